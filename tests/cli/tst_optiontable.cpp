// The option table against the parser it documents: what the table says of each option (that
// it exists, its values, its range, its default) is what the companion does.

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include "check/rowformat.h"
#include "cli/clioptions.h"
#include "cli/optiontable.h"
#include "cli/watchcommand.h"

class TstOptionTable : public QObject {
    Q_OBJECT

private slots:
    void everyValueParses_data();
    void everyValueParses();
    void defaultsAreTheParsers();
    void helpHoldsEveryText();
    void watchCommandSkipsEveryValue();
    void manPagesListEveryOption_data();
    void manPagesListEveryOption();
};

namespace {

QStringList Line(std::initializer_list<QString> arguments) {
    return QStringList{QStringLiteral("feldarin-cli")} + QStringList(arguments);
}

QString Dashed(const OptionSpec &entry) {
    return QStringLiteral("--") + QLatin1String(entry.name);
}

}  // namespace

void TstOptionTable::everyValueParses_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("accepted");
    // For a value the option's own check refused: the start of its message, which shows the
    // parser knew the option and read its value.
    QTest::addColumn<QString>("refusal");

    for (int i = 0; i < kOptionTableSize; ++i) {
        const OptionSpec &entry = kOptionTable[i];
        if (entry.group != OptionGroup::Companion)
            continue;
        const QString option = Dashed(entry);
        const QByteArray name = option.toLatin1();
        switch (entry.value) {
            case OptionValue::None:
                QTest::newRow(name) << Line({option}) << true << QString();
                break;
            case OptionValue::Number:
                QTest::newRow(name + " min")
                    << Line({option, QString::number(entry.min)}) << true << QString();
                QTest::newRow(name + " max")
                    << Line({option, QString::number(entry.max)}) << true << QString();
                QTest::newRow(name + " past max")
                    << Line({option, QString::number(entry.max + 1)}) << false << option + u':';
                if (entry.min > 0)
                    QTest::newRow(name + " below min")
                        << Line({option, QString::number(entry.min - 1)}) << false << option + u':';
                break;
            case OptionValue::Choice:
                for (const QString &value : QString::fromLatin1(entry.choices).split(u' ')) {
                    QTest::newRow(name + ' ' + value.toLatin1())
                        << Line({option + u'=' + value}) << true << QString();
                }
                QTest::newRow(name + " other")
                    << Line({option, QStringLiteral("nope")}) << false << option + u':';
                break;
            case OptionValue::FieldList:
                QTest::newRow(name + " every field")
                    << Line({option, RecordColumnNames().join(u',')}) << true << QString();
                QTest::newRow(name + " other")
                    << Line({option, QStringLiteral("nope")}) << false << option + u':';
                break;
            case OptionValue::File:
            case OptionValue::Text:
                // A value no such option takes: its own check must be the one to refuse it.
                QTest::newRow(name + " its own check")
                    << Line({option, QStringLiteral("/nonexistent/x")}) << false << option + u' ';
                break;
        }
    }
}

void TstOptionTable::everyValueParses() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, accepted);
    QFETCH(QString, refusal);

    CliOptions options;
    QString error;
    const ParseOutcome outcome = ParseCliArguments(arguments, options, error);
    if (accepted) {
        QVERIFY2(outcome != ParseOutcome::UsageError, qPrintable(error));
        return;
    }
    QCOMPARE(outcome, ParseOutcome::UsageError);
    // "--server /nonexistent/x" is refused as "--server: ...", "--tld: ..." and the like.
    QVERIFY2(error.startsWith(refusal) || error.startsWith(refusal.trimmed() + u':'),
             qPrintable(error));
}

void TstOptionTable::defaultsAreTheParsers() {
    CliOptions options;
    QString error;
    QCOMPARE(ParseCliArguments(Line({QStringLiteral("x.com")}), options, error), ParseOutcome::Run);
    const QHash<QString, int> numbers{
        {QStringLiteral("timeout"), options.config.answerTimeoutMs},
        {QStringLiteral("connect-timeout"), options.config.connectTimeoutMs},
        {QStringLiteral("attempts"), options.attempts},
        {QStringLiteral("jobs"), options.jobs},
        {QStringLiteral("interval"), options.intervalMs},
        // Not given: the batch takes the table's default (watch run none).
        {QStringLiteral("max-pause"),
         options.maxPauseSeconds < 0 ? kDefaultMaxPauseSeconds : options.maxPauseSeconds},
        {QStringLiteral("dns-rate"), options.dnsRate},
    };
    int seen = 0;
    for (int i = 0; i < kOptionTableSize; ++i) {
        const OptionSpec &entry = kOptionTable[i];
        if (entry.group != OptionGroup::Companion || entry.value != OptionValue::Number)
            continue;
        QVERIFY2(numbers.contains(QLatin1String(entry.name)), entry.name);
        QCOMPARE(entry.defaultNumber, numbers.value(QLatin1String(entry.name)));
        ++seen;
    }
    QCOMPARE(seen, numbers.size());

    // The choices' defaults, given, leave the options as they are without them.
    CliOptions given;
    QCOMPARE(ParseCliArguments(
                 Line({QStringLiteral("--format"),
                       QLatin1String(FindOption(OptionGroup::Companion, u"format")->defaultText),
                       QStringLiteral("--protocol"),
                       QLatin1String(FindOption(OptionGroup::Companion, u"protocol")->defaultText),
                       QStringLiteral("x.com")}),
                 given, error),
             ParseOutcome::Run);
    QCOMPARE(given.format, options.format);
    QCOMPARE(given.protocol, options.protocol);
}

// --help lists every option of the companion, its watch list, gen and zone fetch with the
// table's text, its placeholders filled in.
void TstOptionTable::helpHoldsEveryText() {
    const QString help = CliHelpText().simplified();
    for (int i = 0; i < kOptionTableSize; ++i) {
        const OptionSpec &entry = kOptionTable[i];
        if (entry.group != OptionGroup::Companion && entry.group != OptionGroup::Watch &&
            entry.group != OptionGroup::Gen && entry.group != OptionGroup::Zone)
            continue;
        const QString text = OptionText(entry, entry.help).simplified();
        QVERIFY2(!text.contains(u'{') || QLatin1String(entry.name) == QLatin1String("rdap"),
                 qPrintable(text));
        QVERIFY2(help.contains(Dashed(entry) +
                               (entry.takesValue()
                                    ? QStringLiteral(" <%1>").arg(QLatin1String(entry.argument))
                                    : QString())),
                 entry.name);
        QVERIFY2(help.contains(text), qPrintable(text));
    }
}

// Of a command line the batch's parser refuses, the watch command is found past every option
// that takes a value.
void TstOptionTable::watchCommandSkipsEveryValue() {
    for (int i = 0; i < kOptionTableSize; ++i) {
        const OptionSpec &entry = kOptionTable[i];
        if (entry.group != OptionGroup::Companion || !entry.takesValue())
            continue;
        // "watch" as the value: taken as the option's, the command line is a batch.
        QVERIFY2(!IsWatchCommand(Line(
                     {Dashed(entry), QStringLiteral("watch"), QStringLiteral("--bad-option")})),
                 entry.name);
        QVERIFY2(
            IsWatchCommand(Line({Dashed(entry), QStringLiteral("nope"), QStringLiteral("watch"),
                                 QStringLiteral("list"), QStringLiteral("--bad-option")})),
            entry.name);
    }
}

void TstOptionTable::manPagesListEveryOption_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("window");
    QTest::newRow("feldarin-cli.1") << QStringLiteral(FELDARIN_MAN_CLI) << false;
    QTest::newRow("feldarin.1") << QStringLiteral(FELDARIN_MAN_WINDOW) << true;
}

// The man pages as the build writes them render without a warning from man and groff (as
// lintian asks), and their OPTIONS section names each option of the table, in its order.
void TstOptionTable::manPagesListEveryOption() {
    QFETCH(QString, page);
    QFETCH(bool, window);
    const QList<OptionGroup> groups =
        window ? QList<OptionGroup>{OptionGroup::Window, OptionGroup::QtStandard}
               : QList<OptionGroup>{OptionGroup::Companion, OptionGroup::Watch, OptionGroup::Gen,
                                    OptionGroup::Zone};
    const QString man = QStandardPaths::findExecutable(QStringLiteral("man"));
    if (man.isEmpty()) {
        if (qEnvironmentVariableIsSet("CI"))
            QFAIL("man is missing");
        QSKIP("no man here");
    }
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("200"));
    process.setProcessEnvironment(env);
    process.start(man, {QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("UTF-8"),
                        QStringLiteral("-l"), QStringLiteral("-Tutf8"), page});
    QVERIFY(process.waitForFinished(30000));
    const QByteArray warnings = process.readAllStandardError();
    QVERIFY2(warnings.isEmpty(), warnings.constData());
    QCOMPARE(process.exitCode(), 0);
    QString text = QString::fromUtf8(process.readAllStandardOutput());
    // Bold and underlined text comes with backspaces: keep the letters only.
    text.remove(QRegularExpression(QStringLiteral(".\\x08")));
    const qsizetype start = text.indexOf(QStringLiteral("\nOPTIONS\n"));
    QVERIFY(start >= 0);
    qsizetype at = start;
    for (int i = 0; i < kOptionTableSize; ++i) {
        const OptionSpec &entry = kOptionTable[i];
        if (!groups.contains(entry.group))
            continue;
        QString head = (entry.group == OptionGroup::QtStandard ? QStringLiteral("\n       -")
                                                               : QStringLiteral("\n       --")) +
                       QLatin1String(entry.name);
        if (entry.takesValue())
            head += u' ' + QLatin1String(entry.argument);
        const qsizetype found = text.indexOf(head, at);
        QVERIFY2(found > at, qPrintable(head));
        at = found;
    }
}

QTEST_GUILESS_MAIN(TstOptionTable)
#include "tst_optiontable.moc"
