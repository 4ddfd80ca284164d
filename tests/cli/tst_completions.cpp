// The companion's shell completions as the build writes them from the option table, loaded
// into bash, zsh and fish and asked to complete.

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Runs the generated completion files in real bash, zsh and fish processes and compares what they
// print with fixed lists. The data function builds the rows: a shell, the path of its completion
// file, a script and the expected lines. The test function starts a new process for the row, with
// a temporary folder as its home, and passes it the script, the file and that folder. Standard
// output is the result, so whatever a script prints has to be in the expected list, in the same
// order.
class TstCompletions : public QObject {
    Q_OBJECT

private slots:
    void complete_data();
    void complete();
};

namespace {

// bash: the file sourced as bash-completion sources it, then the completion function called
// with COMP_WORDS set as bash sets them (it splits "--format=j" into "--format", "=", "j").
const char kBashPrelude[] = R"(source "$1"
t() { COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=(); _feldarin_cli
      ((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}"; }
)";

// zsh: the file found through fpath by compinit, as zsh's completion system loads it; then its
// function run with _arguments replaced by one that prints the specs it is given.
const char kZshPrelude[] = R"(fpath=("${1%/*}" $fpath)
autoload -Uz compinit && compinit -u -d "$2/zcompdump"
print -r -- "registered: $_comps[feldarin-cli]"
_arguments() { print -rl -- "$@" }
)";

// zsh, interactively: a shell on a pseudo-terminal that loads the file through compinit and
// is sent Tab; each check waits until the completion's output shows.
const char kZshInteractive[] = R"(zmodload zsh/zpty
zpty z zsh -f -i
zpty -w z "PS1='> '; fpath=(${1%/*} \$fpath); autoload -Uz compinit; compinit -u -d $2/dump"
zpty -w -n z $'feldarin-cli watch \t'
zpty -r z out '*check the names that are due*' && print subcommands listed
zpty -w -n z $'\C-u\n'
zpty -w -n z $'feldarin-cli --form\t'
zpty -r z out '*--format*'
# The line as completed, printed by the shell itself ("=" is a suffix zsh drops on Enter).
zpty -w -n z $'\C-aprint -r -- \n'
zpty -r z out $'*\nfeldarin-cli --format\r*' && print option completed
zpty -d z
)";

// The line break before the closing quote matters: the row's own command is appended directly
// after this text and has to start on a new line.
const char kFishPrelude[] = R"(source $argv[1]
)";

}  // namespace

void TstCompletions::complete_data() {
    QTest::addColumn<QString>("shell");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("expected");  // whole lines of the output, in order

    const QString bash = QStringLiteral(FELDARIN_COMPLETION_BASH);
    // Joins the prelude and the row's command into one script, so the completion function and t()
    // exist when the command runs.
    const auto b = [&](const char *name, const char *script, const QStringList &expected) {
        QTest::newRow(name) << QStringLiteral("bash") << bash
                            << QLatin1String(kBashPrelude) + QLatin1String(script) << expected;
    };
    // The whole registration is compared, so an -o option added to the complete command would
    // change this line and fail the row.
    b("bash complete -p", "complete -p feldarin-cli",
      {QStringLiteral("complete -F _feldarin_cli feldarin-cli")});
    b("bash option", "t feldarin-cli --for", {QStringLiteral("--format")});
    b("bash options of the watch list too", "t feldarin-cli --no",
      {QStringLiteral("--no-refresh"), QStringLiteral("--note"), QStringLiteral("--notify")});
    // The '' stands for a cursor after a space. t() gets three words, so COMP_CWORD is 2 and
    // points at the empty word, which lets all the values match.
    b("bash --format values", "t feldarin-cli --format ''",
      {QStringLiteral("tsv"), QStringLiteral("csv"), QStringLiteral("json")});
    // Three words, as bash splits them: only "j" is being completed, so the reply is "json"
    // without "--format=".
    b("bash --format=", "t feldarin-cli --format = j", {QStringLiteral("json")});
    b("bash --protocol values", "t feldarin-cli --protocol r", {QStringLiteral("rdap")});
    // Bash doesn't split at a comma, so "expires,reg" is one word and a reply replaces all of it.
    // The replies therefore have to repeat "expires,".
    b("bash --fields after a comma", "t feldarin-cli --fields expires,reg",
      {QStringLiteral("expires,registrar"), QStringLiteral("expires,registrarIanaId")});
    b("bash no value of the user's own", "t feldarin-cli --timeout ''", {});
    b("bash first word", "t feldarin-cli w", {QStringLiteral("watch")});
    b("bash gen", "t feldarin-cli g", {QStringLiteral("gen")});
    b("bash subcommands", "t feldarin-cli watch ''",
      {QStringLiteral("add"), QStringLiteral("remove"), QStringLiteral("list"),
       QStringLiteral("history"), QStringLiteral("run")});
    // The 2 and csv are values and --com takes none, so watch is the first plain word and "r" is
    // matched against its subcommands.
    b("bash subcommand after options and values",
      "t feldarin-cli --jobs 2 --format = csv --com watch r",
      {QStringLiteral("remove"), QStringLiteral("run")});
    b("bash nothing after the subcommand", "t feldarin-cli watch run ''", {});
    // After "--" the "w" is a name to check, so watch must not be offered.
    b("bash names after --", "t feldarin-cli -- w", {});
    b("bash zone's subcommand", "t feldarin-cli zone ''", {QStringLiteral("fetch")});
    b("bash zone fetch's options", "t feldarin-cli zone fetch example.test --ts",
      {QStringLiteral("--tsig-file")});

    const QString zsh = QStringLiteral(FELDARIN_COMPLETION_ZSH);
    // The "registered" line comes from the prelude, outside the pipe, so grep doesn't filter it.
    // The pattern matches prefixes: a new option whose name starts with --com, for example, would
    // add a line here. The help texts are compared in full, so rewording one means changing it
    // here as well.
    QTest::newRow("zsh compinit and specs")
        << QStringLiteral("zsh") << zsh
        << QLatin1String(kZshPrelude) +
               QLatin1String("_feldarin-cli | grep -E '^(--format|--fields|--com|--notify|1:)'")
        << QStringList{QStringLiteral("registered: _feldarin-cli"),
                       QStringLiteral("--com[Try bare names with .com]"),
                       QStringLiteral("--format=[Output format]:format:(tsv csv json)"),
                       QStringLiteral("--fields=[After the six fields of each TSV or CSV row, "
                                      "write these fields of a taken name's record, in the order "
                                      "given]:list:_values -s , field created expires updated "
                                      "registrar registrarIanaId status nameservers dnssec drop"),
                       QStringLiteral("--notify[also send each new event to the desktop's "
                                      "notification service (watch run)]"),
                       QStringLiteral("1:name or command:(gen watch zone)")};

    // This script is complete in itself and takes no prelude. A line is printed only once its
    // pattern has matched the terminal's output.
    QTest::newRow("zsh interactive")
        << QStringLiteral("zsh") << zsh << QString::fromLatin1(kZshInteractive)
        << QStringList{QStringLiteral("subcommands listed"), QStringLiteral("option completed")};

    const QString fish = QStringLiteral(FELDARIN_COMPLETION_FISH);
    const auto f = [&](const char *name, const char *script, const QStringList &expected) {
        QTest::newRow(name) << QStringLiteral("fish") << fish
                            << QLatin1String(kFishPrelude) + QLatin1String(script) << expected;
    };
    // Fish prints a candidate, a tab and its description; this row keeps the description, while
    // the later ones strip it.
    f("fish option", "complete -C 'feldarin-cli --for'",
      {QStringLiteral("--format\tOutput format")});
    // The values are expected in alphabetical order, not in the tsv, csv, json order of the bash
    // row. "string replace" exits with 0 only if it replaced something, so at least one candidate
    // must have a description for the exit code check to pass.
    f("fish --format values", "complete -C 'feldarin-cli --format ' | string replace -r '\\t.*' ''",
      {QStringLiteral("csv"), QStringLiteral("json"), QStringLiteral("tsv")});
    // Fish treats "--fields=expires,na" as one token, so the candidate comes back with the option
    // and the earlier field in front.
    f("fish --fields after a comma",
      "complete -C 'feldarin-cli --fields=expires,na' | string replace -r '\\t.*' ''",
      {QStringLiteral("--fields=expires,nameservers")});
    f("fish subcommands", "complete -C 'feldarin-cli watch ' | string replace -r '\\t.*' ''",
      {QStringLiteral("add"), QStringLiteral("history"), QStringLiteral("list"),
       QStringLiteral("remove"), QStringLiteral("run")});
    f("fish zone's subcommand", "complete -C 'feldarin-cli zone ' | string replace -r '\\t.*' ''",
      {QStringLiteral("fetch")});
}

void TstCompletions::complete() {
    QFETCH(QString, shell);
    QFETCH(QString, file);
    QFETCH(QString, script);
    QFETCH(QStringList, expected);

    const QString program = QStandardPaths::findExecutable(shell);
    // A missing shell fails the row where CI is set, so a broken setup can't pass unnoticed there;
    // elsewhere the row is skipped.
    if (program.isEmpty()) {
        if (qEnvironmentVariableIsSet("CI"))
            QFAIL(qPrintable(shell + QStringLiteral(" is missing (scripts/deps.sh installs it)")));
        QSKIP("the shell is not installed here");
    }
    QVERIFY2(QFile::exists(file), qPrintable(file));
    // Declared before the process, so it is destroyed after it and the folder outlasts the shell
    // that writes to it.
    QTemporaryDir home;
    QVERIFY(home.isValid());

    QProcess process;
    // Starts from the system's environment to keep PATH, which the zsh row needs to find grep.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No user's configuration: fish and zsh keep their state under HOME and XDG folders.
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    process.setProcessEnvironment(env);
    QStringList arguments;
    if (shell == QLatin1String("bash"))
        arguments = {QStringLiteral("--norc"), QStringLiteral("--noprofile")};
    else if (shell == QLatin1String("zsh"))
        arguments = {QStringLiteral("-f")};
    else
        arguments = {QStringLiteral("--no-config")};
    // Each shell takes the script, then its arguments: the completion file and a scratch folder.
    arguments << QStringLiteral("-c") << script;
    // With -c, bash and zsh take the first argument after the script as $0, which makes the file
    // $1 and the folder $2. Fish has no such slot: the file is already $argv[1], and an extra word
    // would shift it.
    if (shell != QLatin1String("fish"))
        arguments << shell;  // $0
    arguments << file << home.path();
    process.start(program, arguments);
    // False after 30 seconds, or if the shell could not be started.
    QVERIFY(process.waitForFinished(30000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // Even a warning fails the row. Checking this before the exit code puts the shell's own
    // message in the failure.
    QVERIFY2(err.isEmpty(), qPrintable(err));
    QCOMPARE(process.exitCode(), 0);
    QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    // Output that ends in a line break leaves an empty last piece: "json\n" splits into "json" and
    // "". Empty output splits into one empty string, so removing it gives the empty list that the
    // rows without candidates expect. Only one piece is removed, so an extra blank line still
    // fails.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QCOMPARE(lines, expected);
}

QTEST_GUILESS_MAIN(TstCompletions)
#include "tst_completions.moc"
