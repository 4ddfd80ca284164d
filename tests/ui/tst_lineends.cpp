// One list of names, with each line end, through the three ways a list comes in: pasted into
// the real window, piped to the companion's standard input, and piped to `watch add`. Each
// gives the same names.

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "support/fakewhoisserver.h"
#include "support/testoverrides.h"
#include "ui/domaincheckdlg.h"
#include "ui/resultlistmodel.h"

namespace {

constexpr int kProcessTimeoutMs = 30000;

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run RunCli(const QStringList &arguments, const QByteArray &input) {
    QProcess process;
    process.start(QStringLiteral(FELDARIN_CLI_PATH), arguments);
    Run run;
    if (!process.waitForStarted(kProcessTimeoutMs))
        return run;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(kProcessTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The first cell of each TSV row.
QStringList FirstCells(const QByteArray &tsv) {
    QStringList cells;
    for (const QByteArray &row : tsv.split('\n')) {
        if (!row.isEmpty())
            cells.append(QString::fromUtf8(row.left(row.indexOf('\t'))));
    }
    return cells;
}

}  // namespace

class TestLineEnds : public QObject {
    Q_OBJECT
private slots:
    void sameNamesEverywhere_data();
    void sameNamesEverywhere();
};

void TestLineEnds::sameNamesEverywhere_data() {
    QTest::addColumn<QString>("list");

    // Three names, a blank line and blanks around a name, each line ended alike.
    const auto list = [](const QString &end) {
        return QStringLiteral("alpha.com") + end + QStringLiteral("beta.net") + end + end +
               QStringLiteral(" gamma.jp\t") + end;
    };
    QTest::newRow("LF") << list(QStringLiteral("\n"));
    QTest::newRow("CR LF") << list(QStringLiteral("\r\n"));
    QTest::newRow("lone CR") << list(QStringLiteral("\r"));
    QTest::newRow("NEL") << list(QStringLiteral(u"\u0085"));
    QTest::newRow("U+2028") << list(QStringLiteral(u"\u2028"));
    QTest::newRow("U+2029") << list(QStringLiteral(u"\u2029"));
    QTest::newRow("LF CR") << list(QStringLiteral("\n\r"));
    QTest::newRow("all in one list")
        << QStringLiteral(u"alpha.com\rbeta.net\u2028\u0085 gamma.jp\t\u2029\r\n");
}

void TestLineEnds::sameNamesEverywhere() {
    QFETCH(QString, list);
    const QStringList names{QStringLiteral("alpha.com"), QStringLiteral("beta.net"),
                            QStringLiteral("gamma.jp")};
    const QByteArray utf8 = list.toUtf8();

    // Pasted into the window's name box and checked, against fake servers of both registries.
    FakeWhoisServer comNet;
    FakeWhoisServer jp;
    QVERIFY(comNet.start());
    QVERIFY(jp.start());
    const FakeWhoisServer::Script free{FakeWhoisServer::Behaviour::AnswerAndClose,
                                       "No match for domain.\r\n"};
    comNet.setScript(free);
    jp.setScript(free);
    CDomainCheckDlg dlg(WhoisOverrides(comNet.endpoint(), jp.endpoint()));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    auto *const box = dlg.findChild<QLineEdit *>(QStringLiteral("IDC_DOMAIN"));
    QVERIFY(box);
    QApplication::clipboard()->setText(list);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(box->text(), list);  // the box keeps the line ends as pasted
    QTest::keyClick(box, Qt::Key_Return);
    QStringList pasted;
    for (int i = 0; i < dlg.m_modelResult->rowCount(); ++i)
        pasted.append(dlg.m_modelResult->cellText(i, 2));
    QCOMPARE(pasted, names);
    QCOMPARE(comNet.requests(), (QList<QByteArray>{"alpha.com\n", "beta.net\n"}));
    QCOMPARE(jp.requests(), QList<QByteArray>{"gamma.jp\n"});

    // Standard input of a batch, planned: each name's row, in order.
    const Run batch =
        RunCli({QStringLiteral("--plan"), QStringLiteral("--format"), QStringLiteral("tsv")}, utf8);
    QCOMPARE(batch.exitCode, 0);
    QCOMPARE(FirstCells(batch.out), names);

    // Standard input of `watch add`, on a list of the test's own.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("watch.sqlite"));
    const Run add = RunCli(
        {QStringLiteral("watch"), QStringLiteral("add"), QStringLiteral("--watch-db"), db}, utf8);
    QVERIFY2(add.exitCode == 0, add.err.constData());
    const Run watched =
        RunCli({QStringLiteral("watch"), QStringLiteral("list"), QStringLiteral("--watch-db"), db,
                QStringLiteral("--format"), QStringLiteral("tsv")},
               {});
    QCOMPARE(watched.exitCode, 0);
    QCOMPARE(FirstCells(watched.out), names);  // the list is in the names' order
}

QTEST_MAIN(TestLineEnds)
#include "tst_lineends.moc"
