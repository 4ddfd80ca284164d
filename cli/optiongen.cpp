// Writes what the option table (cli/optiontable.h) documents, when the program is built:
//   optiongen man cli|window TEMPLATE OUT   the man page with its OPTIONS section written
//   optiongen bash|zsh|fish OUT             the companion's shell completion
//   optiongen readme-check|readme-write README
//                                           compares (or rewrites) the README's option list

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <cstdio>

#include "check/rowformat.h"
#include "cli/optiontable.h"

namespace {

// A QLatin1String only views the characters, so text must outlive the result; here it is a literal
// or a string of the option tables. Bytes are read as Latin-1, one per character.
QLatin1String L1(const char *text) {
    return QLatin1String(text);
}

// Keeps the order of the table, which thereby sets the order in the man page, the README and the
// completions. The pointers lead into the static table and stay valid for the whole run.
QList<const OptionSpec *> Group(OptionGroup group) {
    QList<const OptionSpec *> entries;
    for (int i = 0; i < kOptionTableSize; ++i) {
        if (kOptionTable[i].group == group)
            entries.append(&kOptionTable[i]);
    }
    return entries;
}

// The companion's options, the watch list's, gen's and zone fetch's included, each name once:
// the completions offer them all, since the watch list's may stand before "watch".
QList<const OptionSpec *> CompanionOptions() {
    QList<const OptionSpec *> entries;
    // Watch and Gen share the names lookalikes, preset and kinds. Watch comes first in the joined
    // list, so its entry, with its help text, is the one kept.
    QStringList names;
    for (const OptionSpec *entry : Group(OptionGroup::Companion) + Group(OptionGroup::Watch) +
                                       Group(OptionGroup::Gen) + Group(OptionGroup::Zone)) {
        if (names.contains(L1(entry->name)))
            continue;
        names.append(L1(entry->name));
        entries.append(entry);
    }
    return entries;
}

QString Dashed(const OptionSpec &entry) {
    return (entry.group == OptionGroup::QtStandard ? L1("-") : L1("--")) + L1(entry.name);
}

// troff may set a plain "-" as a typographic hyphen, while "\-" stays a minus that can be copied
// into a shell: --dns-rate becomes \-\-dns\-rate. Meant for option names and arguments only, since
// the manual texts are troff already.
QString TroffEscaped(QString text) {
    return text.replace(QLatin1Char('-'), L1("\\-"));
}

// The first sentence of an option's help, for the completions' short descriptions.
QString Summary(const OptionSpec &entry) {
    QString text = OptionText(entry, entry.help);
    // "With watch run: also ..." keeps its subcommand, at the end.
    QString subcommand;
    if ((text.startsWith(L1("With watch ")) || text.startsWith(L1("With zone "))) &&
        text.contains(L1(": "))) {
        // "With " is five characters long. In "With watch run: also send ..." the colon stands at
        // 14, so mid(5, 9) gives "watch run" and the summary ends in " (watch run)". The next line
        // drops the prefix, or the cut at ": " below would leave nothing but it.
        subcommand = L1(" (") + text.mid(5, text.indexOf(L1(": ")) - 5) + QLatin1Char(')');
        text = text.mid(text.indexOf(L1(": ")) + 2);
    }
    // Each separator cuts what the earlier ones left, so the text ends at whichever comes first,
    // whatever their order here: "Output format: tsv (the default), csv or json." becomes "Output
    // format". A separator at position 0 is ignored, since cutting there would empty the text.
    for (const char *end : {". ", ": ", "; ", " ("}) {
        const qsizetype at = text.indexOf(L1(end));
        if (at > 0)
            text.truncate(at);
    }
    // A help text of a single sentence has no ". " to cut at and still carries its full stop.
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text + subcommand;
}

// Nothing can be escaped inside single quotes in a POSIX shell, so each quote closes the string,
// adds an escaped quote and opens it again: desktop's becomes 'desktop'\''s'.
QString ShellQuoted(QString text) {
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), L1("'\\''")) + QLatin1Char('\'');
}

// After .TP, troff takes the next line as the tag and what follows as its indented body, so each
// entry must give exactly one tag line before its text.
QString ManEntries(const QList<const OptionSpec *> &entries) {
    QString out;
    for (const OptionSpec *entry : entries) {
        out += L1(".TP\n");
        // .BI alternates bold and italic and joins its arguments without a gap, so the space
        // before the argument's name is put inside the quotes.
        if (entry->takesValue())
            out += L1(".BI ") + TroffEscaped(Dashed(*entry)) + L1(" \" ") +
                   TroffEscaped(L1(entry->argument)) + L1("\"\n");
        else
            out += L1(".B ") + TroffEscaped(Dashed(*entry)) + QLatin1Char('\n');
        // The manual text goes in unescaped: it is troff source whose own lines may begin with
        // requests.
        out += OptionText(*entry, entry->manual) + QLatin1Char('\n');
    }
    return out;
}

// The result starts with the .SH OPTIONS line, because WriteManPage removes the template's, and
// ends with a newline, so that the next section starts on its own line. Any program but "cli" gets
// the window's options.
QString ManOptions(const QString &program) {
    QString out =
        L1(".SH OPTIONS\n"
           ".\\\" Written from the option table, cli/optiontable.h, when the program is "
           "built.\n");
    if (program == L1("cli")) {
        out += ManEntries(Group(OptionGroup::Companion));
        out += L1(".SS \"Options of the watch list\"\n");
        out += ManEntries(Group(OptionGroup::Watch));
        out += L1(".SS \"Options of gen\"\n");
        out += ManEntries(Group(OptionGroup::Gen));
        out += L1(".SS \"Options of zone fetch\"\n");
        out += ManEntries(Group(OptionGroup::Zone));
    } else {
        out += ManEntries(Group(OptionGroup::Window));
        out += L1(".PP\nOf Qt's own options:\n");
        out += ManEntries(Group(OptionGroup::QtStandard));
    }
    return out;
}

// The template's OPTIONS section, up to the next section, replaced with the table's.
bool WriteManPage(const QString &program, const QString &templatePath, QString &page,
                  QString &error) {
    QFile in(templatePath);
    if (!in.open(QIODevice::ReadOnly)) {
        error = templatePath + L1(": ") + in.errorString();
        return false;
    }
    const QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
    // The whole line must match: trailing blanks, or the CR of a CR LF file, would hide the
    // section and end in the error below.
    const qsizetype start = lines.indexOf(L1(".SH OPTIONS"));
    if (start < 0) {
        error = templatePath + L1(": no .SH OPTIONS line");
        return false;
    }
    // Runs to the next section heading, or to the end of the file when OPTIONS is the last
    // section; lines.mid(end) is then empty. Subsections (.SS) in the old section are dropped with
    // it.
    qsizetype end = start + 1;
    while (end < lines.size() && !lines.at(end).startsWith(L1(".SH ")))
        ++end;
    page = lines.mid(0, start).join(QLatin1Char('\n')) + QLatin1Char('\n') + ManOptions(program) +
           lines.mid(end).join(QLatin1Char('\n'));
    return true;
}

QString Words(const char *spaced) {
    return L1(spaced);
}

QString SubcommandNames() {
    QStringList names;
    for (int i = 0; i < kWatchSubcommandCount; ++i)
        names.append(L1(kWatchSubcommands[i].name));
    return names.join(QLatin1Char(' '));
}

// Builds the script from four collections: every option for words starting with "-", the options
// that take a value for skipping those values, the options whose value cannot be guessed, and the
// case branches that complete the other values.
QString BashCompletion() {
    QStringList all;
    QStringList withValue;
    QStringList ownValue;
    QString cases;
    for (const OptionSpec *entry : CompanionOptions()) {
        all.append(Dashed(*entry));
        if (!entry->takesValue())
            continue;
        withValue.append(Dashed(*entry));
        QString action;
        switch (entry->value) {
            case OptionValue::Choice:
                // compgen -W prints the choices that begin with the word typed so far, one to a
                // line, and mapfile stores each line as one candidate.
                action = L1("mapfile -t COMPREPLY < <(compgen -W ") +
                         ShellQuoted(Words(entry->choices)) + L1(" -- \"$cur\")");
                break;
            case OptionValue::FieldList:
                // Only the piece after the last comma is completed. With cur "a,b,ex", done is
                // "a,b,", compgen matches "ex" against the column names and -P puts "a,b," back
                // before each match. nospace keeps the cursor at the word, so that another comma
                // can follow.
                action = L1("local done=\n"
                            "            [[ $cur == *,* ]] && done=${cur%,*},\n"
                            "            mapfile -t COMPREPLY < <(compgen -P \"$done\" -W ") +
                         ShellQuoted(RecordColumnNames().join(QLatin1Char(' '))) +
                         L1(" -- \"${cur##*,}\")\n"
                            "            compopt -o nospace 2>/dev/null");
                break;
            case OptionValue::File:
                // With -o filenames, bash treats the candidates as paths: it quotes special
                // characters and adds a slash to directories.
                action =
                    L1("compopt -o filenames 2>/dev/null\n"
                       "            mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")");
                break;
            default:
                // The continue belongs to the for loop, not to the switch: it skips the branch
                // written below, and these options share one branch after the loop.
                ownValue.append(Dashed(*entry));  // a value of the user's own
                continue;
        }
        cases += L1("        ") + Dashed(*entry) + L1(")\n            ") + action +
                 L1("\n            return\n            ;;\n");
    }
    // That shared branch returns with COMPREPLY empty, so neither options nor subcommands are
    // offered as the value. Without any such option it is left out, since a case branch needs a
    // pattern.
    if (!ownValue.isEmpty())
        cases += L1("        ") + ownValue.join(QLatin1Char('|')) +
                 L1(")\n            return\n            ;;\n");
    // The script first settles the value of the option before the cursor, and only then looks for
    // command words. That scan must step over values: in "--format = json watch" it adds one for
    // the "=", one for "json", and the loop's own step lands on "watch". Without this "json" would
    // be taken for the command.
    return L1("# bash completion for feldarin-cli, written from its option table.\n"
              "_feldarin_cli() {\n"
              "    local cur=${COMP_WORDS[COMP_CWORD]} prev=\n"
              "    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
              "    # bash splits --format=json at the '='.\n"
              "    if [[ $cur == = ]]; then\n"
              "        cur=\n"
              "    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then\n"
              "        prev=${COMP_WORDS[COMP_CWORD - 2]}\n"
              "    fi\n"
              "    COMPREPLY=()\n"
              "    case $prev in\n") +
           cases +
           L1("    esac\n"
              "    # The first two words that are neither options nor their values.\n"
              "    local i word command= subcommand=\n"
              "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
              "        word=${COMP_WORDS[i]}\n"
              "        [[ $word == -- ]] && return\n"
              "        case $word in\n"
              "            ") +
           withValue.join(QLatin1Char('|')) +
           L1(")\n"
              "                [[ ${COMP_WORDS[i + 1]} == = ]] && ((i++))\n"
              "                ((i++))\n"
              "                ;;\n"
              "            -*) ;;\n"
              "            *)\n"
              "                if [[ -z $command ]]; then\n"
              "                    command=$word\n"
              "                elif [[ -z $subcommand ]]; then\n"
              "                    subcommand=$word\n"
              "                fi\n"
              "                ;;\n"
              "        esac\n"
              "    done\n"
              "    if [[ $cur == -* ]]; then\n"
              "        mapfile -t COMPREPLY < <(compgen -W ") +
           ShellQuoted(all.join(QLatin1Char(' '))) +
           L1(" -- \"$cur\")\n"
              "    elif [[ -z $command ]]; then\n"
              "        mapfile -t COMPREPLY < <(compgen -W 'gen watch zone' -- \"$cur\")\n"
              "    elif [[ $command == zone && -z $subcommand ]]; then\n"
              "        mapfile -t COMPREPLY < <(compgen -W fetch -- \"$cur\")\n"
              "    elif [[ $command == watch && -z $subcommand ]]; then\n"
              "        mapfile -t COMPREPLY < <(compgen -W ") +
           ShellQuoted(SubcommandNames()) +
           L1(" -- \"$cur\")\n"
              "    fi\n"
              "}\n"
              "complete -F _feldarin_cli feldarin-cli\n");
}

// Text inside the brackets of an _arguments entry.
QString ZshDescription(QString text) {
    // Backslashes go first; done later, this would double the ones the two bracket replacements
    // add.
    text.replace(QLatin1Char('\\'), L1("\\\\"));
    text.replace(QLatin1Char('['), L1("\\["));
    text.replace(QLatin1Char(']'), L1("\\]"));
    return text;
}

// Each option becomes one _arguments entry, such as --format=[Output format]:format:(tsv csv
// json): name, description, message, action. The "=" after the name lets the value follow either
// in the same word or as the next one.
QString ZshCompletion() {
    QString entries;
    for (const OptionSpec *entry : CompanionOptions()) {
        QString item = Dashed(*entry);
        if (entry->takesValue())
            item += QLatin1Char('=');
        item += QLatin1Char('[') + ZshDescription(Summary(*entry)) + QLatin1Char(']');
        if (entry->takesValue()) {
            // Colons separate the parts of an entry, so one in the argument's name is escaped:
            // HOST[:PORT] becomes host[\:port].
            item += QLatin1Char(':') +
                    QString(L1(entry->argument)).toLower().replace(QLatin1Char(':'), L1("\\:")) +
                    QLatin1Char(':');
            switch (entry->value) {
                case OptionValue::Choice:
                    item += QLatin1Char('(') + L1(entry->choices) + QLatin1Char(')');
                    break;
                case OptionValue::FieldList:
                    // _values -s , completes a comma-separated list and offers the names not yet
                    // in it.
                    item += L1("_values -s , field ") + RecordColumnNames().join(QLatin1Char(' '));
                    break;
                case OptionValue::File:
                    item += L1("_files");
                    break;
                default:
                    // An action of a single space tells _arguments that a value is needed but has
                    // no candidates; zsh then shows the message alone.
                    item += QLatin1Char(' ');
                    break;
            }
        }
        // Shell quoting comes last, around the finished entry, because _arguments sees the text,
        // with its own escapes, only after the shell has removed the quotes.
        entries += L1("    ") + ShellQuoted(item) + L1(" \\\n");
    }
    QString subcommands;
    for (int i = 0; i < kWatchSubcommandCount; ++i)
        subcommands += L1(" ") + ShellQuoted(L1(kWatchSubcommands[i].name) + QLatin1Char(':') +
                                             L1(kWatchSubcommands[i].summary));
    // Each subcommand was added with a space before it, hence mid(1). The array is local to the
    // function, where the action of the second word hands it to _describe by name.
    return L1("#compdef feldarin-cli\n"
              "# zsh completion for feldarin-cli, written from its option table.\n"
              "_feldarin-cli() {\n"
              "  local -a subcommands=(") +
           subcommands.mid(1) +
           L1(")\n"
              "  _arguments -S \\\n") +
           entries +
           L1("    '1:name or command:(gen watch zone)' \\\n"
              "    '2:name or subcommand:{ if [[ ${line[1]} == watch ]]; then _describe "
              "subcommand subcommands; elif [[ ${line[1]} == zone ]]; then compadd fetch; fi }' "
              "\\\n"
              "    '*:name: '\n"
              "}\n"
              "_feldarin-cli \"$@\"\n");
}

// The first complete line turns file names off for the whole command, so an option that takes a
// file must turn them on again for itself with -F. The lines are independent of each other, one
// for each candidate or option.
QString FishCompletion() {
    QString out =
        L1("# fish completion for feldarin-cli, written from its option table.\n"
           "complete -c feldarin-cli -f\n"
           "complete -c feldarin-cli -n __fish_use_subcommand -a watch -d 'the watch "
           "list'\n"
           "complete -c feldarin-cli -n __fish_use_subcommand -a gen -d 'candidate names'\n"
           "complete -c feldarin-cli -n __fish_use_subcommand -a zone -d 'zone files'\n"
           "complete -c feldarin-cli -n '__fish_seen_subcommand_from zone; and not "
           "__fish_seen_subcommand_from fetch' -a fetch -d 'transfer a zone by AXFR'\n");
    const QString subcommands = SubcommandNames();
    // Each subcommand is offered once "watch" is on the line and as long as none of the
    // subcommands is, hence the full list of names in every condition.
    for (int i = 0; i < kWatchSubcommandCount; ++i)
        out += L1("complete -c feldarin-cli -n ") +
               ShellQuoted(L1("__fish_seen_subcommand_from watch; and not "
                              "__fish_seen_subcommand_from ") +
                           subcommands) +
               L1(" -a ") + L1(kWatchSubcommands[i].name) + L1(" -d ") +
               ShellQuoted(L1(kWatchSubcommands[i].summary)) + QLatin1Char('\n');
    for (const OptionSpec *entry : CompanionOptions()) {
        out += L1("complete -c feldarin-cli -l ") + L1(entry->name);
        switch (entry->value) {
            case OptionValue::None:
                break;
            case OptionValue::Choice:
                out += L1(" -x -a ") + ShellQuoted(L1(entry->choices));
                break;
            case OptionValue::FieldList:
                // __fish_complete_list runs the quoted command for its candidates and completes
                // the item after the last comma. string split puts each column name on its own
                // line, as fish expects candidates.
                out += L1(" -x -a ") +
                       ShellQuoted(L1("(__fish_complete_list , \"string split ' ' ") +
                                   RecordColumnNames().join(QLatin1Char(' ')) + L1("\")"));
                break;
            case OptionValue::File:
                // -r demands a value and -F allows file names in spite of the command-wide -f; -x,
                // used for the other values, demands one without offering files.
                out += L1(" -r -F");
                break;
            default:
                out += L1(" -x");
                break;
        }
        out += L1(" -d ") + ShellQuoted(Summary(*entry)) + QLatin1Char('\n');
    }
    return out;
}

// Both markers are searched for literally in the README. After a change here the README's own
// markers must be changed by hand, since Readme gives up when it cannot find them.
constexpr char kReadmeBegin[] =
    "<!-- The option list, written from cli/optiontable.h: cmake --build --preset default "
    "--target readme-options -->";
constexpr char kReadmeEnd[] = "<!-- End of the option list -->";

QString ReadmeEntries(OptionGroup group) {
    QString out;
    for (const OptionSpec *entry : Group(group)) {
        out += L1("- `") + Dashed(*entry);
        if (entry->takesValue())
            out += QLatin1Char(' ') + L1(entry->argument);
        out += L1("`: ") + OptionText(*entry, entry->help) + QLatin1Char('\n');
    }
    return out;
}

// The text includes both markers, as does the span Readme compares and replaces, so a rewritten
// README can be found and checked again.
QString ReadmeOptions() {
    return L1(kReadmeBegin) + L1("\n\nThe options of `feldarin-cli`:\n\n") +
           ReadmeEntries(OptionGroup::Companion) +
           L1("\nThose of its watch list (they may stand before or after `watch`):\n\n") +
           ReadmeEntries(OptionGroup::Watch) +
           L1("\nThose of `feldarin-cli gen`, besides the suffix options and `--format`:\n\n") +
           ReadmeEntries(OptionGroup::Gen) + L1("\nThose of `feldarin-cli zone fetch`:\n\n") +
           ReadmeEntries(OptionGroup::Zone) + QLatin1Char('\n') + L1(kReadmeEnd);
}

bool WriteFile(const QString &path, const QString &text) {
    QFile out(path);
    // QFile buffers, so a full disk may show only at flush; the byte count is compared with the
    // UTF-8 size, not the number of characters. Opening truncates, so a failed write leaves the
    // old content lost.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(text.toUtf8()) != text.toUtf8().size() || !out.flush()) {
        std::fprintf(stderr, "optiongen: %s: %s\n", qPrintable(path),
                     qPrintable(out.errorString()));
        return false;
    }
    return true;
}

// Returns the program's exit status: 0 when the list matches or has been written, 1 for a failed
// read or write, missing markers, or a mismatch in check mode.
int Readme(const QString &path, bool write) {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "optiongen: %s: %s\n", qPrintable(path), qPrintable(in.errorString()));
        return 1;
    }
    const QString text = QString::fromUtf8(in.readAll());
    // Closed here because WriteFile may open the same path again below.
    in.close();
    const qsizetype begin = text.indexOf(L1(kReadmeBegin));
    const qsizetype end = text.indexOf(L1(kReadmeEnd));
    // The second test also catches a missing end marker: end is then -1, below any begin that was
    // found.
    if (begin < 0 || end < begin) {
        std::fprintf(stderr, "optiongen: %s has no option list between\n%s\nand\n%s\n",
                     qPrintable(path), kReadmeBegin, kReadmeEnd);
        return 1;
    }
    // indexOf gives the start of the end marker, so its length is added to take it in.
    const QString current = text.mid(begin, end + qsizetype(qstrlen(kReadmeEnd)) - begin);
    const QString wanted = ReadmeOptions();
    // Leaves an up-to-date README untouched in write mode too, so its modification time does not
    // change.
    if (current == wanted)
        return 0;
    if (write)
        return WriteFile(path, text.left(begin) + wanted + text.mid(begin + current.size())) ? 0
                                                                                             : 1;
    // The report compares by membership, not by position: a line that only moved is in both lists
    // and is not printed, though the check still fails.
    const QStringList have = current.split(QLatin1Char('\n'));
    const QStringList want = wanted.split(QLatin1Char('\n'));
    std::fprintf(stderr,
                 "optiongen: the option list of %s is not the option table's; "
                 "`cmake --build --preset default --target readme-options` writes it.\n",
                 qPrintable(path));
    for (const QString &line : want) {
        if (!have.contains(line))
            std::fprintf(stderr, "  missing: %s\n", qPrintable(line));
    }
    for (const QString &line : have) {
        if (!want.contains(line))
            std::fprintf(stderr, "  not in the table: %s\n", qPrintable(line));
    }
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // value(0) gives an empty string when no argument was passed, where at(0) would be out of
    // range; the run then falls through to the usage text.
    const QString mode = args.value(0);
    // The count includes the mode itself: man, the program, the template and the output.
    if (mode == L1("man") && args.size() == 4) {
        QString page;
        QString error;
        if (!WriteManPage(args.at(1), args.at(2), page, error)) {
            std::fprintf(stderr, "optiongen: %s\n", qPrintable(error));
            return 1;
        }
        return WriteFile(args.at(3), page) ? 0 : 1;
    }
    if (args.size() == 2 && mode == L1("bash"))
        return WriteFile(args.at(1), BashCompletion()) ? 0 : 1;
    if (args.size() == 2 && mode == L1("zsh"))
        return WriteFile(args.at(1), ZshCompletion()) ? 0 : 1;
    if (args.size() == 2 && mode == L1("fish"))
        return WriteFile(args.at(1), FishCompletion()) ? 0 : 1;
    if (args.size() == 2 && (mode == L1("readme-check") || mode == L1("readme-write")))
        return Readme(args.at(1), mode == L1("readme-write"));
    // An unknown mode and a wrong number of arguments both end here with status 2, apart from the
    // 1 of a run that failed.
    std::fprintf(stderr,
                 "usage: optiongen man cli|window TEMPLATE OUT | bash|zsh|fish OUT | "
                 "readme-check|readme-write README\n");
    return 2;
}
