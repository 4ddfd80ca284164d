// The CHECK command end to end, against fake servers standing in for both registries on
// loopback, and the window while a check runs.

#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>

#include "check/domaincheck.h"
#include "rdapfixture.h"
#include "support/blackhole.h"
#include "support/fakerdapserver.h"
#include "support/fakewhoisserver.h"
#include "support/testoverrides.h"
#include "tests/ui/modalwatch.h"
#include "ui/aboutdlg.h"
#include "ui/answerdlg.h"
#include "ui/domaincheckdlg.h"
#include "ui/resultlistmodel.h"
#include "ui/resultlistview.h"

namespace {

using Script = FakeWhoisServer::Script;
using Behaviour = FakeWhoisServer::Behaviour;

// Bit i stands for kBoxes[i], so the two must stay in the same order: COM is 1 << 0 and NE_JP is 1
// << 4. ALL is their sum, 1 + 2 + 4 + 8 + 16 = 31. A mask lets a test set and compare the five
// boxes as one number.
enum Box { COM = 1, NET = 2, JP = 4, CO_JP = 8, NE_JP = 16, ALL = 31 };
const char *const kBoxes[] = {"IDC_COM", "IDC_NET", "IDC_JP", "IDC_CO_JP", "IDC_NE_JP"};

const QByteArray kFree = "No match for domain.\r\n";

// Both registries on loopback; every name is free unless a test scripts it otherwise.
struct Registries {
    FakeWhoisServer comNet;
    FakeWhoisServer jp;
    PlanOverrides servers;
    WhoisConfig config;

    // With a delay, only the default answer is late; a name given its own script by setScriptFor
    // follows that script, and the ones in these tests answer at once. The delay must stay below
    // answerTimeoutMs, or free names would end as timeouts: the longest used is 400 ms against
    // 1000.
    bool Start(int delayMs = 0) {
        if (!comNet.start() || !jp.start())
            return false;
        Script free{delayMs ? Behaviour::DelayThenAnswer : Behaviour::AnswerAndClose, kFree,
                    delayMs};
        comNet.setScript(free);
        jp.setScript(free);
        servers = WhoisOverrides(comNet.endpoint(), jp.endpoint());
        config.answerTimeoutMs = 1000;
        config.connectTimeoutMs = 2000;
        return true;
    }
    // .com/.net's WHOIS server refuses every connection.
    void RefuseComNet() { servers = WhoisOverrides({"127.0.0.1", ClosedPort()}, jp.endpoint()); }
    // Counts connections, not names, so it shows repeated attempts as well as a name that was sent
    // when it should not have been.
    int Connections() const { return comNet.connectionCount() + jp.connectionCount(); }
};

QLineEdit *NameBox(CDomainCheckDlg &dlg) {
    return dlg.findChild<QLineEdit *>(QStringLiteral("IDC_DOMAIN"));
}

QCheckBox *BoxAt(CDomainCheckDlg &dlg, int i) {
    return dlg.findChild<QCheckBox *>(QLatin1String(kBoxes[i]));
}

// Sets all five boxes, the unticked ones too, so the result does not depend on the state the
// dialog started with: COM | NET is 3, which ticks boxes 0 and 1 and clears the other three.
void SetBoxes(CDomainCheckDlg &dlg, int mask) {
    for (int i = 0; i < 5; ++i)
        BoxAt(dlg, i)->setChecked(mask & (1 << i));
}

// The inverse of SetBoxes: after SetBoxes(dlg, 5), boxes 0 and 2 are ticked and this gives 1 | 4 =
// 5.
int Boxes(CDomainCheckDlg &dlg) {
    int mask = 0;
    for (int i = 0; i < 5; ++i)
        mask |= BoxAt(dlg, i)->isChecked() ? 1 << i : 0;
    return mask;
}

// Types the name and clicks CHECK; returns once the command has finished.
void Press(CDomainCheckDlg &dlg, const QString &name) {
    // setText replaces what is in the box. The click runs the command within its handler, whose
    // nested event loop also serves the fake servers on this thread, so the rows are complete when
    // mouseClick returns.
    NameBox(dlg)->setText(name);
    QTest::mouseClick(dlg.m_btnCheck, Qt::LeftButton);
}

// Columns as these tests use them: 0 the number, padded to five places, 2 the name, 3 the verdict,
// 4 the answer. Comparing a whole column checks the number of rows and their order along with the
// text.
QStringList Column(const CDomainCheckDlg &dlg, int column) {
    QStringList cells;
    for (int i = 0; i < dlg.m_modelResult->rowCount(); ++i)
        cells.append(dlg.m_modelResult->cellText(i, column));
    return cells;
}

// Runs action inside the nested loop of the transaction after the first row has come in.
void AfterFirstRow(CDomainCheckDlg &dlg, std::function<void()> action) {
    // The flag is shared because the connected lambda outlives this function and stays connected
    // for the dialog's lifetime; without it the action would run again for each later row and each
    // later command.
    auto done = std::make_shared<bool>(false);
    QObject::connect(&dlg.checker(), &DomainChecker::resultReady, &dlg,
                     [done, action = std::move(action)] {
                         if (*done)
                             return;
                         *done = true;
                         // Put off to the next turn of the event loop, so that the action runs
                         // outside the signal, while the command waits for its second name. The
                         // command therefore needs at least two names, and the tests give the
                         // servers a delay so that the second answer is not in yet.
                         QTimer::singleShot(0, action);
                     });
}

}  // namespace

// Every test builds its own servers first and its dialog after them, so request lists and
// connection counts start empty and the dialog is destroyed before the servers it talks to.
class TestCheckCommand : public QObject {
    Q_OBJECT
private slots:
    void bareNameWithAllSuffixes();
    void namesQueried_data();
    void namesQueried();
    void emptyNameQueriesNothing();
    void numberingRunsOnAcrossPresses();
    void inputDuringCheckIsKept();
    void namesTypedDuringSlowChecks_data();
    void namesTypedDuringSlowChecks();
    void namesEnteredDuringCheck_data();
    void namesEnteredDuringCheck();
    void cutUtf8AnswerShowsJapanese();
    void pastedList_data();
    void pastedList();
    void windowStaysResponsive();
    void aboutBoxDuringCheck();
    void closeDuringCheck_data();
    void closeDuringCheck();
    void rdapFallback_data();
    void rdapFallback();
    void windowRespondsDuringRdapWait();
    void focusReturnsToNameBox_data();
    void focusReturnsToNameBox();
    void answerViewDuringCheck();
    void clearRefusedDuringCheck();
    void copiedRowsAreTheCompanions();
    void rateLimitEndsTheName_data();
    void rateLimitEndsTheName();
};

void TestCheckCommand::bareNameWithAllSuffixes() {
    Registries registries;
    // Only feldarin.net is left to the default script, so it alone is late by 20 ms; the other
    // four answers are scripted and immediate.
    QVERIFY(registries.Start(20));
    registries.comNet.setScriptFor(
        "feldarin.com", Script{Behaviour::AnswerAndClose,
                               "   Domain Name: FELDARIN.COM\r\n   Registrar: Example\r\n"});
    registries.jp.setScriptFor("feldarin.jp", Script{Behaviour::AnswerAndClose, "No match!!\n"});
    registries.jp.setScriptFor("feldarin.co.jp",
                               Script{Behaviour::AnswerAndClose,
                                      "[\x1b$B%I%a%$%sL>\x1b(B] FELDARIN.CO.JP\n"
                                      "[\x1b$BAH\?%L>\x1b(B] \x1b$B3t<02q<R%U%'%k%@%j%s\x1b(B\n"});
    registries.jp.setScriptFor(
        "feldarin.ne.jp",
        Script{Behaviour::AnswerAndClose,
               QStringLiteral("[ドメイン名] FELDARIN.NE.JP\n[状態] 登録済み\n").toUtf8()});

    CDomainCheckDlg dlg(registries.servers, registries.config);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Sampled when each row arrives, that is in the middle of the command, and compared at the
    // end: CHECK disabled and the busy cursor set at all five rows, and both undone afterwards.
    QList<bool> enabledAtRow;
    QList<bool> busyAtRow;
    connect(&dlg.checker(), &DomainChecker::resultReady, &dlg, [&] {
        enabledAtRow.append(dlg.m_btnCheck->isEnabled());
        const QCursor *cursor = QApplication::overrideCursor();
        busyAtRow.append(cursor && cursor->shape() == Qt::BusyCursor);
    });

    Press(dlg, QStringLiteral("feldarin"));

    QCOMPARE(Column(dlg, 0),
             (QStringList{QStringLiteral("    1"), QStringLiteral("    2"), QStringLiteral("    3"),
                          QStringLiteral("    4"), QStringLiteral("    5")}));
    QCOMPARE(Column(dlg, 2),
             (QStringList{QStringLiteral("feldarin.com"), QStringLiteral("feldarin.net"),
                          QStringLiteral("feldarin.jp"), QStringLiteral("feldarin.co.jp"),
                          QStringLiteral("feldarin.ne.jp")}));
    QCOMPARE(Column(dlg, 3), (QStringList{QStringLiteral("MATCH"), QStringLiteral("NO MATCH"),
                                          QStringLiteral("NO MATCH"), QStringLiteral("MATCH"),
                                          QStringLiteral("MATCH")}));
    const QStringList answers = Column(dlg, 4);
    QVERIFY(answers.at(0).startsWith(QStringLiteral("   Domain Name: FELDARIN.COM")));
    // Answers of taken .jp names come as one line, Japanese intact, whether the registry
    // answered in ISO-2022-JP or in UTF-8.
    QCOMPARE(answers.at(3),
             QStringLiteral("[ドメイン名] FELDARIN.CO.JP  [組織名] 株式会社フェルダリン  "));
    QCOMPARE(answers.at(4), QStringLiteral("[ドメイン名] FELDARIN.NE.JP  [状態] 登録済み  "));

    // The two lists prove the routing: .com and .net go to one server, the three .jp kinds to the
    // other, one line with a final line feed for each name and no repeated attempt.
    QCOMPARE(registries.comNet.requests(), (QList<QByteArray>{"feldarin.com\n", "feldarin.net\n"}));
    QCOMPARE(registries.jp.requests(),
             (QList<QByteArray>{"feldarin.jp\n", "feldarin.co.jp\n", "feldarin.ne.jp\n"}));

    QCOMPARE(enabledAtRow, QList<bool>(5, false));
    QCOMPARE(busyAtRow, QList<bool>(5, true));
    QVERIFY(dlg.m_btnCheck->isEnabled());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QVERIFY(NameBox(dlg)->text().isEmpty());
    QCOMPARE(Boxes(dlg), int(ALL));
    QVERIFY(!dlg.IsChecking());
    // The last socket is closed when the command ends.
    QVERIFY(registries.comNet.waitForAllClosed(2000));
    QVERIFY(registries.jp.waitForAllClosed(2000));
}

void TestCheckCommand::namesQueried_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QList<QByteArray>>("comNetRequests");
    QTest::addColumn<QList<QByteArray>>("jpRequests");
    // One verdict serves for all rows of a case; with no rows it is repeated zero times and has no
    // effect.
    QTest::addColumn<QString>("verdict");

    const QString free = QStringLiteral("NO MATCH");
    // A name that already has a known suffix is checked as it is, whatever boxes are ticked.
    QTest::newRow("full .com name, no box ticked")
        << QStringLiteral("example.com") << 0 << QStringList{QStringLiteral("example.com")}
        << QList<QByteArray>{"example.com\n"} << QList<QByteArray>{} << free;
    QTest::newRow("full .co.jp name, only COM ticked")
        << QStringLiteral("example.co.jp") << int(COM)
        << QStringList{QStringLiteral("example.co.jp")} << QList<QByteArray>{}
        << QList<QByteArray>{"example.co.jp\n"} << free;
    // The registry would say "No match" for it, which would read as free.
    QTest::newRow("a suffix alone is a full name with an empty label: ERROR, no connection")
        << QStringLiteral(".net") << int(ALL) << QStringList{QStringLiteral(".net")}
        << QList<QByteArray>{} << QList<QByteArray>{} << QStringLiteral("ERROR");
    QTest::newRow("a name below the second level of .com: ERROR, no connection")
        << QStringLiteral("www.example.com") << int(ALL)
        << QStringList{QStringLiteral("www.example.com")} << QList<QByteArray>{}
        << QList<QByteArray>{} << QStringLiteral("ERROR");
    QTest::newRow("upper-case suffix is a full name, sent as typed")
        << QStringLiteral("EXAMPLE.COM") << int(COM | JP)
        << QStringList{QStringLiteral("EXAMPLE.COM")} << QList<QByteArray>{"EXAMPLE.COM\n"}
        << QList<QByteArray>{} << free;
    QTest::newRow("full-width full name goes to its registry in ASCII")
        << QStringLiteral("ｅｘａｍｐｌｅ．ｊｐ") << int(COM)
        << QStringList{QStringLiteral("ｅｘａｍｐｌｅ．ｊｐ")} << QList<QByteArray>{}
        << QList<QByteArray>{"example.jp\n"} << free;
    QTest::newRow("a trailing space is dropped")
        << QStringLiteral("example.com ") << int(NET) << QStringList{QStringLiteral("example.com")}
        << QList<QByteArray>{"example.com\n"} << QList<QByteArray>{} << free;
    QTest::newRow("blanks around a bare name are dropped before the suffix")
        << QStringLiteral("\u3000example\t ") << int(NET)
        << QStringList{QStringLiteral("example.net")} << QList<QByteArray>{"example.net\n"}
        << QList<QByteArray>{} << free;
    QTest::newRow("a blank inside: ERROR, no connection")
        << QStringLiteral("exa mple") << int(COM) << QStringList{QStringLiteral("exa mple.com")}
        << QList<QByteArray>{} << QList<QByteArray>{} << QStringLiteral("ERROR");
    // The order in the mask expression has no influence: NE_JP | NET | CO_JP is 26, and bits 1, 3
    // and 4 give .net, .co.jp and .ne.jp in box order.
    QTest::newRow("bare name, ticked boxes only, in order")
        << QStringLiteral("example") << int(NE_JP | NET | CO_JP)
        << QStringList{QStringLiteral("example.net"), QStringLiteral("example.co.jp"),
                       QStringLiteral("example.ne.jp")}
        << QList<QByteArray>{"example.net\n"}
        << QList<QByteArray>{"example.co.jp\n", "example.ne.jp\n"} << free;
    QTest::newRow("bare name, no box ticked") << QStringLiteral("example") << 0 << QStringList{}
                                              << QList<QByteArray>{} << QList<QByteArray>{} << free;
    // The row and the request differ on purpose: the user sees the name as typed, while the server
    // gets the xn-- form, which is plain ASCII.
    QTest::newRow("Japanese bare name: the row shows it, the request its ASCII form")
        << QStringLiteral("例え") << int(JP) << QStringList{QStringLiteral("例え.jp")}
        << QList<QByteArray>{} << QList<QByteArray>{"xn--r8jz45g.jp\n"} << free;
    // Code page 932 decides nothing: a name in any script goes out in its IDNA form.
    QTest::newRow("name code page 932 cannot hold: sent in its IDNA form")
        << QStringLiteral("한국") << int(COM | JP)
        << QStringList{QStringLiteral("한국.com"), QStringLiteral("한국.jp")}
        << QList<QByteArray>{QUrl::toAce(QStringLiteral("한국.com")) + '\n'}
        << QList<QByteArray>{QUrl::toAce(QStringLiteral("한국.jp")) + '\n'} << free;
}

void TestCheckCommand::namesQueried() {
    QFETCH(QString, typed);
    QFETCH(int, boxes);
    QFETCH(QStringList, rows);
    QFETCH(QList<QByteArray>, comNetRequests);
    QFETCH(QList<QByteArray>, jpRequests);
    QFETCH(QString, verdict);

    Registries registries;
    QVERIFY(registries.Start());
    CDomainCheckDlg dlg(registries.servers, registries.config);
    SetBoxes(dlg, boxes);
    Press(dlg, typed);

    QCOMPARE(Column(dlg, 2), rows);
    QCOMPARE(Column(dlg, 3), QStringList(rows.size(), verdict));
    // An empty expected list is a check too: the ERROR cases must be decided without sending a
    // request.
    QCOMPARE(registries.comNet.requests(), comNetRequests);
    QCOMPARE(registries.jp.requests(), jpRequests);
    QVERIFY(NameBox(dlg)->text().isEmpty());
    QVERIFY(dlg.m_btnCheck->isEnabled());
    QCOMPARE(Boxes(dlg), boxes);
}

void TestCheckCommand::emptyNameQueriesNothing() {
    Registries registries;
    QVERIFY(registries.Start());
    CDomainCheckDlg dlg(registries.servers, registries.config);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    SetBoxes(dlg, COM | NET);

    Press(dlg, QString());
    QCOMPARE(dlg.m_modelResult->rowCount(), 0);
    QVERIFY(dlg.m_btnCheck->isEnabled());
    QCOMPARE(Boxes(dlg), COM | NET);
    // Gives the event loop time to deliver a connection that should not exist; without the wait
    // the count could be zero just because nothing had been served yet.
    QTest::qWait(20);
    QCOMPARE(registries.Connections(), 0);

    // The next press works as usual, here through Enter in the name box.
    NameBox(dlg)->setText(QStringLiteral("example"));
    NameBox(dlg)->setFocus();
    QTest::keyClick(NameBox(dlg), Qt::Key_Return);
    QCOMPARE(Column(dlg, 2),
             (QStringList{QStringLiteral("example.com"), QStringLiteral("example.net")}));
}

void TestCheckCommand::numberingRunsOnAcrossPresses() {
    Registries registries;
    QVERIFY(registries.Start());
    CDomainCheckDlg dlg(registries.servers, registries.config);
    SetBoxes(dlg, COM);
    Press(dlg, QStringLiteral("one"));
    SetBoxes(dlg, COM | NET);
    Press(dlg, QStringLiteral("two"));
    Press(dlg, QString());
    Press(dlg, QStringLiteral("three.jp"));
    // 1 goes to one.com, 2 and 3 to two.com and two.net, the empty press takes none, and 4 goes to
    // three.jp, which ignores the COM and NET ticks.
    QCOMPARE(Column(dlg, 0), (QStringList{QStringLiteral("    1"), QStringLiteral("    2"),
                                          QStringLiteral("    3"), QStringLiteral("    4")}));
    QCOMPARE(Column(dlg, 2), (QStringList{QStringLiteral("one.com"), QStringLiteral("two.com"),
                                          QStringLiteral("two.net"), QStringLiteral("three.jp")}));
}

void TestCheckCommand::inputDuringCheckIsKept() {
    Registries registries;
    QVERIFY(registries.Start(30));
    CDomainCheckDlg dlg(registries.servers, registries.config);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    // 31 & ~2 = 29, everything but NET. The clicks below take COM off and put NET on, giving 30,
    // which is ALL & ~COM.
    SetBoxes(dlg, ALL & ~NET);

    QString typedMeanwhile;
    int boxesMeanwhile = -1;
    AfterFirstRow(dlg, [&] {
        // The controls take input while the check goes on; what is typed replaces the checked
        // name instead of running on from it.
        QTest::keyClicks(NameBox(dlg), QStringLiteral("meanwhile"));
        QTest::mouseClick(BoxAt(dlg, 0), Qt::LeftButton);  // COM off
        QTest::mouseClick(BoxAt(dlg, 1), Qt::LeftButton);  // NET on
        // Copied out and compared after the command: a failing QCOMPARE inside the lambda would
        // leave only the lambda.
        typedMeanwhile = NameBox(dlg)->text();
        boxesMeanwhile = Boxes(dlg);
    });
    Press(dlg, QStringLiteral("snap"));

    QCOMPARE(typedMeanwhile, QStringLiteral("meanwhile"));
    QCOMPARE(boxesMeanwhile, int(ALL & ~COM));
    // The running command keeps its snapshot...
    QCOMPARE(Column(dlg, 2),
             (QStringList{QStringLiteral("snap.com"), QStringLiteral("snap.jp"),
                          QStringLiteral("snap.co.jp"), QStringLiteral("snap.ne.jp")}));
    // ...and the input made meanwhile stays for the next one.
    QCOMPARE(NameBox(dlg)->text(), QStringLiteral("meanwhile"));
    QCOMPARE(Boxes(dlg), int(ALL & ~COM));
    QVERIFY(dlg.m_btnCheck->isEnabled());

    // Proves that the kept text and ticks are really used: this second command adds its rows after
    // the first four, so mid(4) holds only its own.
    QTest::keyClick(NameBox(dlg), Qt::Key_Return);
    QCOMPARE(Column(dlg, 2).mid(4),
             (QStringList{QStringLiteral("meanwhile.net"), QStringLiteral("meanwhile.jp"),
                          QStringLiteral("meanwhile.co.jp"), QStringLiteral("meanwhile.ne.jp")}));
    QVERIFY(NameBox(dlg)->text().isEmpty());
}

void TestCheckCommand::namesTypedDuringSlowChecks_data() {
    // One name is five characters and Enter, six keys. At 30 ms that is 180 ms a name: a 400 ms
    // answer outlasts it, a 100 ms answer ends in the middle of the next name. At 40 ms a key, a 5
    // ms answer is over before the next key.
    QTest::addColumn<int>("answerDelayMs");
    QTest::addColumn<int>("keyIntervalMs");
    QTest::addColumn<bool>("clickFirst");

    // A check of one name takes longer than typing the next: each Enter falls inside a check.
    QTest::newRow("every name typed during a check") << 400 << 30 << false;
    // A check ends while the next name is half typed, as in "b" before the end, "ig11" after.
    QTest::newRow("checks end in the middle of names") << 100 << 30 << false;
    QTest::newRow("checks end in the middle of names, the first started with a click")
        << 100 << 30 << true;
    QTest::newRow("checks shorter than a keystroke") << 5 << 40 << false;
}

// Names typed one after another at a steady pace, each followed by Enter, into whatever has
// the keyboard focus, as a person types them while the server answers late.
void TestCheckCommand::namesTypedDuringSlowChecks() {
    QFETCH(int, answerDelayMs);
    QFETCH(int, keyIntervalMs);
    QFETCH(bool, clickFirst);

    Registries registries;
    QVERIFY(registries.Start(answerDelayMs));
    CDomainCheckDlg dlg(registries.servers, registries.config);
    SetBoxes(dlg, COM);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));

    const QString keys = QStringLiteral("big10\rbig11\rbig12\r");
    qsizetype next = 0;
    if (clickFirst) {
        NameBox(dlg)->setText(QStringLiteral("big10"));
        // The first name is already in the box and is started by a click, so typing begins after
        // its Enter, at index 6 with big11.
        next = keys.indexOf(QLatin1Char('\r')) + 1;
    }
    QStringList focusElsewhere;
    QTimer typist;
    typist.setInterval(keyIntervalMs);
    connect(&typist, &QTimer::timeout, &dlg, [&] {
        if (next == 0 && clickFirst)
            return;
        if (next >= keys.size()) {
            typist.stop();
            return;
        }
        // Keys go to whatever has the focus, as real ones do, instead of straight to the name box;
        // a lost focus is noted here and would also lose letters.
        QWidget *focus = QApplication::focusWidget();
        if (focus != NameBox(dlg))
            focusElsewhere.append(focus ? focus->objectName() : QStringLiteral("nothing"));
        QWidget *target = focus ? focus : &dlg;
        const QChar key = keys.at(next++);
        if (key == QLatin1Char('\r')) {
            // From a timer of its own: a timer is not served again while its handler runs,
            // and the check Enter may start runs inside it until it ends.
            QTimer::singleShot(0, target, [target] { QTest::keyClick(target, Qt::Key_Return); });
        } else
            QTest::keyClicks(target, QString(key));
    });
    typist.start();
    // Posted, so that the click happens once the event loop below runs and the typist has been
    // started; its command then runs inside that handler.
    if (clickFirst) {
        QTimer::singleShot(0, &dlg, [&] { QTest::mouseClick(dlg.m_btnCheck, Qt::LeftButton); });
    }

    // The string may be used up while a check still runs, and a check may end while keys remain,
    // so both conditions are needed.
    QTRY_VERIFY_WITH_TIMEOUT(!typist.isActive() && !dlg.IsChecking(), 20000);
    QTest::qWait(50);  // no check is left to start

    QCOMPARE(Column(dlg, 2), (QStringList{QStringLiteral("big10.com"), QStringLiteral("big11.com"),
                                          QStringLiteral("big12.com")}));
    QCOMPARE(registries.comNet.requests(),
             (QList<QByteArray>{"big10.com\n", "big11.com\n", "big12.com\n"}));
    QCOMPARE(Column(dlg, 3), QStringList(3, QStringLiteral("NO MATCH")));
    // No key may have found the focus outside the name box, even during the check started by the
    // click on CHECK.
    QCOMPARE(focusElsewhere, QStringList());
    QVERIFY(NameBox(dlg)->text().isEmpty());
    QVERIFY(dlg.m_btnCheck->isEnabled());
}

// A name entered with Enter during a check is checked after it with the ticks it was entered
// with; a close request drops the names not yet begun.
void TestCheckCommand::namesEnteredDuringCheck_data() {
    QTest::addColumn<bool>("closeMeanwhile");
    QTest::newRow("checked in turn") << false;
    QTest::newRow("a close request drops them") << true;
}

void TestCheckCommand::namesEnteredDuringCheck() {
    QFETCH(bool, closeMeanwhile);
    Registries registries;
    QVERIFY(registries.Start(30));
    CDomainCheckDlg dlg(registries.servers, registries.config);
    SetBoxes(dlg, COM | NET);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));

    QStringList boxTexts;
    // Entered names take the ticks of the moment of Enter: NET goes off and JP comes on before
    // second is entered, so it is checked as .com and .jp. third.net has its own suffix and needs
    // no ticks. COM goes off after both, which must not change second.
    AfterFirstRow(dlg, [&] {
        QTest::keyClicks(NameBox(dlg), QStringLiteral("second"));
        QTest::mouseClick(BoxAt(dlg, 1), Qt::LeftButton);  // NET off
        QTest::mouseClick(BoxAt(dlg, 2), Qt::LeftButton);  // JP on
        QTest::keyClick(NameBox(dlg), Qt::Key_Return);
        boxTexts.append(NameBox(dlg)->text());
        QTest::keyClicks(NameBox(dlg), QStringLiteral("third.net"));
        QTest::keyClick(NameBox(dlg), Qt::Key_Return);
        boxTexts.append(NameBox(dlg)->text());
        QTest::keyClick(NameBox(dlg), Qt::Key_Return);     // an empty box enters nothing
        QTest::mouseClick(BoxAt(dlg, 0), Qt::LeftButton);  // COM off, after both were entered
        QTest::keyClicks(NameBox(dlg), QStringLiteral("fourth"));  // typed, not entered
        if (closeMeanwhile) {
            // close() only asks here: the check goes on, and the question box is there to be
            // answered straight after the call.
            dlg.close();
            // The first row was neither saved nor copied: the window asks, and is told to go.
            QVERIFY(dlg.closeQuestion());
            QTest::mouseClick(dlg.closeQuestion()->button(QMessageBox::Discard), Qt::LeftButton);
        }
    });
    // -1 stands for a dialog that has not finished, which is the expected end where no close was
    // asked for; Rejected is 0, so the two cannot be confused.
    int result = -1;
    connect(&dlg, &QDialog::finished, &dlg, [&](int r) { result = r; });
    Press(dlg, QStringLiteral("first"));

    QCOMPARE(boxTexts, (QStringList{QString(), QString()}));
    // Even after the close request, the name being checked is completed with both suffixes; only
    // the entered names waiting behind it are dropped.
    QStringList rows{QStringLiteral("first.com"), QStringLiteral("first.net")};
    if (!closeMeanwhile)
        rows << QStringLiteral("second.com") << QStringLiteral("second.jp")
             << QStringLiteral("third.net");
    QCOMPARE(Column(dlg, 2), rows);
    // One connection for each row: the dropped names were not sent either.
    QCOMPARE(registries.Connections(), rows.size());
    QVERIFY(!dlg.IsChecking());
    QCOMPARE(result, closeMeanwhile ? int(QDialog::Rejected) : -1);
    // What was typed and ticked last stays.
    QCOMPARE(NameBox(dlg)->text(), QStringLiteral("fourth"));
    // From COM | NET, NET went off, JP came on and COM went off, which leaves JP alone.
    QCOMPARE(Boxes(dlg), int(JP));
}

// A .jp record in UTF-8 that lost its last byte on the way, as the size cap or a dropped
// connection leaves it: the list and the answer view still show its Japanese.
void TestCheckCommand::cutUtf8AnswerShowsJapanese() {
    Registries registries;
    QVERIFY(registries.Start());
    QByteArray record = QStringLiteral(
                            u"Domain Information: [ドメイン情報]\n"
                            u"[Domain Name]                   CUT.JP\n"
                            u"[登録者名]                      株式会社例")
                            .toUtf8();
    // Takes 8b from e4 be 8b, the last character, so two of its three bytes are left.
    record.chop(1);
    registries.jp.setScriptFor("cut.jp", Script{Behaviour::AnswerAndClose, record});
    CDomainCheckDlg dlg(registries.servers, registries.config);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    Press(dlg, QStringLiteral("cut.jp"));

    QCOMPARE(Column(dlg, 3), QStringList{QStringLiteral("MATCH")});
    // Flattened to one line as the list holds a taken .jp-family name; '?' for the cut one.
    QCOMPARE(Column(dlg, 4).first(),
             QStringLiteral(
                 u"Domain Information: [ドメイン情報]  [Domain Name] CUT.JP  [登録者名]株式会社?"));
    // The view marks the cut character with U+FFFD where the list shows '?', in line with what the
    // text tests expect of DecodeAnswer and RecodeUtf8Response. It also keeps the line ends and
    // padding that the list folds away.
    QPointer<CAnswerDlg> view = dlg.OnShowAnswer(0);
    QVERIFY(view);
    const auto *answer = view->findChild<QPlainTextEdit *>(QStringLiteral("answer"));
    QVERIFY(answer);
    QVERIFY2(answer->toPlainText().endsWith(
                 QStringLiteral(u"[登録者名]                      株式会社\uFFFD")),
             qPrintable(answer->toPlainText()));
    QVERIFY(
        answer->toPlainText().startsWith(QStringLiteral(u"Domain Information: [ドメイン情報]\n")));
    view->close();
}

void TestCheckCommand::pastedList_data() {
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QList<QByteArray>>("comNetRequests");
    QTest::addColumn<QList<QByteArray>>("jpRequests");

    // beta is bare and gets the ticks, here COM and NET, so it gives two rows; the names with a
    // suffix give one each and the blank line none.
    QTest::newRow("three names, CR LF, a blank line among them")
        << QStringLiteral("alpha.com\r\nbeta\r\n\r\ngamma.jp\r\n")
        << QStringList{QStringLiteral("alpha.com"), QStringLiteral("beta.com"),
                       QStringLiteral("beta.net"), QStringLiteral("gamma.jp")}
        << QList<QByteArray>{"alpha.com\n", "beta.com\n", "beta.net\n"}
        << QList<QByteArray>{"gamma.jp\n"};
    QTest::newRow("three names, LF, no last line end")
        << QStringLiteral("one.jp\ntwo.co.jp\nthree.net")
        << QStringList{QStringLiteral("one.jp"), QStringLiteral("two.co.jp"),
                       QStringLiteral("three.net")}
        << QList<QByteArray>{"three.net\n"} << QList<QByteArray>{"one.jp\n", "two.co.jp\n"};
    QTest::newRow("one full name with its line end")
        << QStringLiteral("takenx.com\r\n") << QStringList{QStringLiteral("takenx.com")}
        << QList<QByteArray>{"takenx.com\n"} << QList<QByteArray>{};
}

// A list pasted into the name box: one CHECK checks each line's name in turn.
void TestCheckCommand::pastedList() {
    QFETCH(QString, pasted);
    QFETCH(QStringList, rows);
    QFETCH(QList<QByteArray>, comNetRequests);
    QFETCH(QList<QByteArray>, jpRequests);

    Registries registries;
    QVERIFY(registries.Start());
    CDomainCheckDlg dlg(registries.servers, registries.config);
    SetBoxes(dlg, COM | NET);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));

    // Goes through the clipboard and Ctrl+V because setText would skip the box's own paste
    // handling; the comparison after the key shows that the line ends get that far.
    QApplication::clipboard()->setText(pasted);
    NameBox(dlg)->setFocus();
    QTest::keyClick(NameBox(dlg), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(NameBox(dlg)->text(), pasted);  // the box holds the line ends as pasted
    QTest::keyClick(NameBox(dlg), Qt::Key_Return);

    QCOMPARE(Column(dlg, 2), rows);
    QCOMPARE(Column(dlg, 3), QStringList(rows.size(), QStringLiteral("NO MATCH")));
    // Four blanks and one digit fit while there are fewer than ten rows; the last number equals
    // the row count, so no number was spent on the blank line.
    QCOMPARE(Column(dlg, 0).last(), QStringLiteral("    %1").arg(rows.size()));
    QCOMPARE(registries.comNet.requests(), comNetRequests);
    QCOMPARE(registries.jp.requests(), jpRequests);
    QVERIFY(NameBox(dlg)->text().isEmpty());
}

void TestCheckCommand::windowStaysResponsive() {
    Registries registries;
    // Each answer takes far longer than a frame (16 ms), after which a new row is painted,
    // even on a busy machine.
    QVERIFY(registries.Start(150));
    CDomainCheckDlg dlg(registries.servers, registries.config);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));

    int ticks = 0;
    QTimer timer;
    timer.setInterval(5);
    // Ticks show that the event loop runs: about thirty 5 ms ticks fit in a 150 ms wait.
    connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start();

    // Counts the list's repaints; each new row asks for one.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() == QEvent::Paint)
                ++paints;
            // Watching only: false passes the event on, and the list still paints itself.
            return false;
        }
    } counter;
    // An item view paints on its viewport, so the filter has to sit there and not on the list.
    dlg.m_listResult->viewport()->installEventFilter(&counter);

    QList<int> ticksAtRow;
    QList<int> paintsAtRow;
    connect(&dlg.checker(), &DomainChecker::resultReady, &dlg, [&] {
        ticksAtRow.append(ticks);
        paintsAtRow.append(counter.paints);
    });
    Press(dlg, QStringLiteral("busy"));

    QCOMPARE(ticksAtRow.size(), 5);
    // Starts at the second row, since each step compares with the row before. Only growth is asked
    // for, not a count, so the test does not depend on how many ticks or repaints a machine
    // manages.
    for (int i = 1; i < 5; ++i) {
        QVERIFY2(ticksAtRow.at(i) > ticksAtRow.at(i - 1), qPrintable(QString::number(i)));
        // The row added before this wait was painted during it.
        QVERIFY2(paintsAtRow.at(i) > paintsAtRow.at(i - 1), qPrintable(QString::number(i)));
    }
}

void TestCheckCommand::aboutBoxDuringCheck() {
    Registries registries;
    QVERIFY(registries.Start(30));
    CDomainCheckDlg dlg(registries.servers, registries.config);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));

    bool checkingWhileOpen = false;
    int rowsWhileOpen = -1;
    // Held outside the lambda because the watch is read again at the end of the test, after the
    // lambda has returned.
    std::unique_ptr<ModalWatch> watch;
    AfterFirstRow(dlg, [&] {
        watch = std::make_unique<ModalWatch>(ModalWatch::Modal<CAboutDlg>(), [&](QWidget *box) {
            checkingWhileOpen = dlg.IsChecking() && !dlg.m_btnCheck->isEnabled();
            // The transaction's socket events are still served while the box is open.
            QTest::qWait(100);
            // 100 ms is more than three times the 30 ms delay, so the second answer has had time
            // to arrive; the row count must still be 1.
            rowsWhileOpen = dlg.m_modelResult->rowCount();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        // The watch has to exist before this key: the About box runs its own event loop inside
        // keyClick, and nothing after this line runs until the box is closed.
        QTest::keyClick(&dlg, Qt::Key_A, Qt::AltModifier);
    });
    Press(dlg, QStringLiteral("about"));

    QVERIFY(watch && watch->ran());
    QVERIFY(!watch->gaveUp());
    QVERIFY(checkingWhileOpen);
    QCOMPARE(rowsWhileOpen, 1);  // the check waits until the box is closed
    QCOMPARE(dlg.m_modelResult->rowCount(), 5);
    QCOMPARE(Column(dlg, 3), QStringList(5, QStringLiteral("NO MATCH")));
}

void TestCheckCommand::closeDuringCheck_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("answer");  // to the question; "copied": none is asked
    QTest::newRow("window manager's close, Quit") << QStringLiteral("wm") << QStringLiteral("quit");
    QTest::newRow("close box, Quit") << QStringLiteral("close") << QStringLiteral("quit");
    QTest::newRow("Esc, Quit") << QStringLiteral("esc") << QStringLiteral("quit");
    QTest::newRow("Esc, Cancel") << QStringLiteral("esc") << QStringLiteral("cancel");
    QTest::newRow("Esc, Save") << QStringLiteral("esc") << QStringLiteral("save");
    QTest::newRow("Esc, the row copied") << QStringLiteral("esc") << QStringLiteral("copied");
}

void TestCheckCommand::closeDuringCheck() {
    QFETCH(QString, how);
    QFETCH(QString, answer);
    Registries registries;
    QVERIFY(registries.Start(30));
    CDomainCheckDlg dlg(registries.servers, registries.config);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("closing.tsv"));

    // The starting values are failing ones, so a run in which the handlers were not called cannot
    // pass by chance.
    bool visibleAfterRequest = false;
    bool visibleAfterAnswer = false;
    QString question;
    int rowsAtEnd = -1;
    bool checkingAtEnd = true;
    // Taken at the moment the dialog finishes, which shows whether closing waited for the last
    // name.
    connect(&dlg, &QDialog::finished, &dlg, [&] {
        rowsAtEnd = dlg.m_modelResult->rowCount();
        checkingAtEnd = dlg.IsChecking();
    });
    AfterFirstRow(dlg, [&] {
        // With the row copied there is nothing left to lose, so no question follows and the
        // request alone ends the run after the check.
        if (answer == QLatin1String("copied")) {
            dlg.m_listResult->selectAll();
            dlg.OnCopyRows();
        }
        if (how == QLatin1String("wm")) {
            // Sent to the QWindow, as the platform would deliver it, which goes another way into
            // the dialog than close() on the widget.
            QCloseEvent close;
            QApplication::sendEvent(dlg.windowHandle(), &close);
        } else if (how == QLatin1String("close")) {
            dlg.close();
        } else {
            QTest::keyClick(NameBox(dlg), Qt::Key_Escape);
        }
        visibleAfterRequest = dlg.isVisible();
        // The question comes at once, while the check goes on, and names the rows it would
        // lose; rows copied lose nothing and are not asked about.
        QMessageBox *box = dlg.closeQuestion();
        // The test macros return from the lambda alone; the test function goes on, and Qt Test
        // still counts the failure.
        QCOMPARE(box != nullptr, answer != QLatin1String("copied"));
        visibleAfterAnswer = dlg.isVisible();
        if (!box)
            return;
        QVERIFY(box->isVisible());
        question = box->text();
        // Quit is the Discard button, and an answer that is neither quit nor cancel falls to Save;
        // copied has already returned above.
        const auto button = answer == QLatin1String("quit")     ? QMessageBox::Discard
                            : answer == QLatin1String("cancel") ? QMessageBox::Cancel
                                                                : QMessageBox::Save;
        QTest::mouseClick(box->button(button), Qt::LeftButton);
        visibleAfterAnswer = dlg.isVisible();
    });
    std::unique_ptr<ModalWatch> save;
    // Set up before exec() so that its timer is running when the save dialog opens, with 20 s to
    // wait since that dialog appears only after the five names are done.
    if (answer == QLatin1String("save")) {
        // Once every name is done, the save dialog, with every row.
        save = std::make_unique<ModalWatch>(
            ModalWatch::Modal<QFileDialog>(),
            [&](QWidget *w) {
                QCOMPARE(dlg.m_modelResult->rowCount(), 5);
                QVERIFY(!dlg.IsChecking());
                auto *dialog = static_cast<QFileDialog *>(w);
                dialog->selectFile(path);
                // QFileDialog declares accept() protected; through QDialog it is public, and the
                // virtual call still runs the file dialog's version.
                static_cast<QDialog *>(dialog)->accept();
            },
            20000);
    }
    // Queued for the loop of exec() below: the command must run inside the modal run, as it would
    // for a user.
    QTimer::singleShot(0, &dlg, [&] {
        NameBox(dlg)->setFocus();
        Press(dlg, QStringLiteral("closing"));
        // Kept open: the test ends its run.
        if (answer == QLatin1String("cancel")) {
            QVERIFY(dlg.isVisible());
            QCOMPARE(dlg.m_modelResult->rowCount(), 5);
            // Cancel leaves the window open, so hide() ends exec() once the five rows are in, and
            // exec() then returns Rejected as it does after a close.
            dlg.hide();
        }
    });

    // As the program runs it: the modal run ends, and the program with it, only after the
    // command has checked every name.
    const int result = dlg.exec();

    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(visibleAfterRequest);
    QVERIFY(!dlg.isVisible());
    if (answer != QLatin1String("copied"))
        QCOMPARE(question,
                 QStringLiteral("保存もｺﾋﾟｰもしていない行が 1 行あります。閉じるとなくなります。"));
    // The checks below are about a dialog that closed by request, which a cancelled one did not.
    if (answer == QLatin1String("cancel"))
        return;
    QVERIFY(visibleAfterAnswer);
    // Five rows although the request came after the first: an accepted close lets the running
    // command finish.
    QCOMPARE(rowsAtEnd, 5);
    QVERIFY(!checkingAtEnd);
    if (answer == QLatin1String("save")) {
        QVERIFY(save->ran());
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The file must hold what FormatRows gives for the five rows, byte for byte, so saving
        // adds nothing of its own.
        QCOMPARE(saved.readAll(), dlg.FormatRows(OutputFormat::Tsv, {0, 1, 2, 3, 4}));
    }
}

void TestCheckCommand::rdapFallback_data() {
    QTest::addColumn<bool>("whoisRefused");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("answer");  // what the answer column holds
    QTest::addColumn<int>("rdapRequests");

#if FELDARIN_RDAP_FALLBACK
    QTest::newRow("WHOIS refused: RDAP answers with the record")
        << true << QStringLiteral("MATCH") << QStringLiteral("Domain Name: EXAMPLE.COM") << 1;
#else
    QTest::newRow("WHOIS refused, fallback built out: ERROR, RDAP unasked")
        << true << QStringLiteral("ERROR") << QString() << 0;
#endif
    QTest::newRow("WHOIS answers: RDAP unasked")
        << false << QStringLiteral("NO MATCH") << QStringLiteral("No match for domain.") << 0;
}

void TestCheckCommand::rdapFallback() {
    QFETCH(bool, whoisRefused);
    QFETCH(QString, verdict);
    QFETCH(QString, answer);
    QFETCH(int, rdapRequests);

    Registries registries;
    QVERIFY(registries.Start());
    // Has to come before servers is copied below, because RefuseComNet replaces registries.servers
    // as a whole.
    if (whoisRefused)
        registries.RefuseComNet();
    FakeRdapServer rdap;
    QVERIFY(rdap.startPlain());
    FakeRdapServer::Reply record;
    record.body = RdapRecord();
    rdap.setDefaultReply(record);
    PlanOverrides servers = registries.servers;
    // RDAP servers are given for both suffixes in both cases, so zero requests means that the
    // program did not ask, not that it had nowhere to ask.
    servers.rdap.append({QStringLiteral("com"), rdap.url("/com/v1/")});
    servers.rdap.append({QStringLiteral("net"), rdap.url("/net/v1/")});

    CDomainCheckDlg dlg(servers, registries.config);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    Press(dlg, QStringLiteral("example.com"));

    QCOMPARE(Column(dlg, 3), QStringList{verdict});
    // value(0) gives an empty string if there is no row, so nothing is read out of range. An empty
    // expected answer is contained in every string and sets no condition.
    QVERIFY2(Column(dlg, 4).value(0).contains(answer), qPrintable(Column(dlg, 4).value(0)));
    QCOMPARE(rdap.requests().size(), rdapRequests);
}

void TestCheckCommand::windowRespondsDuringRdapWait() {
#if !FELDARIN_RDAP_FALLBACK
    // Without the fallback a refused connection ends as ERROR and no RDAP wait takes place, so
    // there is nothing to measure.
    QSKIP("built without the RDAP fallback");
#endif
    Registries registries;
    QVERIFY(registries.Start());
    registries.RefuseComNet();
    FakeRdapServer rdap;
    QVERIFY(rdap.startPlain());
    FakeRdapServer::Reply silent;
    // The server takes the request but sends nothing, so the look-up runs into its 500 ms limit.
    silent.silent = true;
    rdap.setDefaultReply(silent);
    PlanOverrides servers = registries.servers;
    servers.rdap.append({QStringLiteral("com"), rdap.url("/com/v1/")});
    // Short limits passed as the dialog's third argument keep the wait to about half a second; at
    // 20 ms a tick, some 25 ticks fit in it.
    RdapConfig limits;
    limits.connectTimeoutMs = 500;
    limits.answerTimeoutMs = 500;

    CDomainCheckDlg dlg(servers, registries.config, limits);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Events keep coming while the look-up waits: the timer runs, and sees a check going on.
    int ticksDuringLookUp = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, &dlg, [&] {
        // Counted from the moment the server has the request, so ticks during the refused WHOIS
        // attempts do not count.
        if (!rdap.requests().isEmpty() && dlg.IsChecking())
            ++ticksDuringLookUp;
    });
    ticker.start(20);
    Press(dlg, QStringLiteral("example.com"));

    QVERIFY2(ticksDuringLookUp > 0, "no event was dispatched during the RDAP wait");
    // An RDAP answer not complete in time is TIMEOUT, as a WHOIS one is.
    QCOMPARE(Column(dlg, 3), QStringList{QStringLiteral("TIMEOUT")});
    QCOMPARE(rdap.requests().size(), 1);
}

void TestCheckCommand::focusReturnsToNameBox_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("click on CHECK") << QStringLiteral("click");
    QTest::newRow("click on CHECK, list focused before") << QStringLiteral("list");
    QTest::newRow("Enter in the name box") << QStringLiteral("enter");
    QTest::newRow("Enter in the list, on a row") << QStringLiteral("enter in list");
}

void TestCheckCommand::focusReturnsToNameBox() {
    QFETCH(QString, how);
    Registries registries;
    QVERIFY(registries.Start());
    CDomainCheckDlg dlg(registries.servers, registries.config);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    SetBoxes(dlg, COM);

    NameBox(dlg)->setText(QStringLiteral("focus"));
    if (how == QLatin1String("enter in list")) {
        // A row to stand on; Enter keeps its meaning there too: it is CHECK, not the view.
        CheckResult row;
        row.nResult = RESULT_NO_MATCH;
        row.strDomain = "earlier.com";
        row.stTime = QDateTime::currentDateTime();
        // Puts a row in without a check, so the list has something to select and no server is
        // asked for earlier.com.
        dlg.AddResultRow(row);
        dlg.m_listResult->setFocus();
        dlg.m_listResult->setCurrentIndex(dlg.m_modelResult->index(0, 0));
        QTest::keyClick(dlg.m_listResult, Qt::Key_Return);
        QCOMPARE(dlg.findChildren<CAnswerDlg *>().size(), 0);
        QCOMPARE(Column(dlg, 2),
                 (QStringList{QStringLiteral("earlier.com"), QStringLiteral("focus.com")}));
        QTRY_COMPARE(QApplication::focusWidget(), NameBox(dlg));
        return;
    }
    if (how == QLatin1String("enter")) {
        NameBox(dlg)->setFocus();
        QTest::keyClick(NameBox(dlg), Qt::Key_Return);
    } else {
        // Here the list holds the focus before the click, and the name box must still get it at
        // the end.
        if (how == QLatin1String("list"))
            dlg.m_listResult->setFocus();
        QTest::mouseClick(dlg.m_btnCheck, Qt::LeftButton);
    }
    QCOMPARE(Column(dlg, 2), QStringList{QStringLiteral("focus.com")});
    // Waits, because the focus may be moved after the command has returned; a plain comparison
    // could come too early.
    QTRY_COMPARE(QApplication::focusWidget(), NameBox(dlg));

    // The next name can be typed at once.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("next"));
    QCOMPARE(NameBox(dlg)->text(), QStringLiteral("next"));
}

void TestCheckCommand::answerViewDuringCheck() {
    Registries registries;
    QVERIFY(registries.Start(30));
    const QByteArray record = "   Domain Name: VIEWING.COM\r\n   Registrar: Example\r\n";
    registries.comNet.setScriptFor("viewing.com", Script{Behaviour::AnswerAndClose, record});
    CDomainCheckDlg dlg(registries.servers, registries.config);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));

    QPointer<CAnswerDlg> view;
    bool checkingWhenOpen = false;
    int rowsWhenOpen = -1;
    int rowsWhileOpen = 0;
    // Counts rows that arrive with the view open: five rows less the one that was there at the
    // double click give 4.
    connect(&dlg.checker(), &DomainChecker::resultReady, &dlg, [&] {
        if (view && view->isVisible())
            ++rowsWhileOpen;
    });
    AfterFirstRow(dlg, [&] {
        // A double click on the first row, as the window system delivers it.
        dlg.m_listResult->FlushNewRows();
        QWidget *viewport = dlg.m_listResult->viewport();
        // Aims at the middle of the name cell, in viewport coordinates, where the list takes its
        // mouse events.
        const QPoint spot = dlg.m_listResult->visualRect(dlg.m_modelResult->index(0, 2)).center();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, spot);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, spot);
        const QList<CAnswerDlg *> views = dlg.findChildren<CAnswerDlg *>();
        view = views.isEmpty() ? nullptr : views.first();
        // Read right after the double click: still checking with one row means that opening the
        // view did not hold up the caller.
        checkingWhenOpen = dlg.IsChecking();
        rowsWhenOpen = dlg.m_modelResult->rowCount();
    });
    Press(dlg, QStringLiteral("viewing"));

    // The double click returned at once, and the check went on to its end beside the view.
    QVERIFY(view);
    QVERIFY(checkingWhenOpen);
    QCOMPARE(rowsWhenOpen, 1);
    QCOMPARE(rowsWhileOpen, 4);
    QCOMPARE(dlg.m_modelResult->rowCount(), 5);
    QVERIFY(!dlg.IsChecking());
    QVERIFY(view->isVisible());
    QCOMPARE(view->findChild<QLabel *>(QStringLiteral("domain"))->text(),
             QStringLiteral("viewing.com"));
    // The record's CR LF line ends come out as line feeds in the text box.
    QCOMPARE(view->answerView()->toPlainText(),
             QStringLiteral("   Domain Name: VIEWING.COM\n   Registrar: Example\n"));
    view->close();
    // The view is deleted after it closes, later in the event loop, so the null pointer is waited
    // for.
    QTRY_VERIFY(!view);
}

void TestCheckCommand::clearRefusedDuringCheck() {
    Registries registries;
    QVERIFY(registries.Start(30));
    CDomainCheckDlg dlg(registries.servers, registries.config);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    SetBoxes(dlg, COM | NET);
    Press(dlg, QStringLiteral("before"));

    // The clear item as a right click on the list shows it.
    const auto clearItem = [&dlg]() -> QAction * {
        // Looked up again at each use by its object name; the result is null if the list has no
        // such action.
        for (QAction *action : dlg.m_listResult->actions()) {
            if (action->objectName() == QLatin1String("IDM_CLEAR_LIST"))
                return action;
        }
        return nullptr;
    };
    QVERIFY(clearItem());
    int rowsAfterRefusal = -1;
    bool enabledDuringCheck = true;
    AfterFirstRow(dlg, [&] {
        enabledDuringCheck = clearItem()->isEnabled();
        // trigger() does nothing on a disabled action, so the handler is called directly as well:
        // it must refuse by itself and not rely on the item being greyed.
        clearItem()->trigger();
        dlg.OnClearList();
        rowsAfterRefusal = dlg.m_modelResult->rowCount();
    });
    Press(dlg, QStringLiteral("during"));

    QVERIFY(!enabledDuringCheck);
    // Two rows from before and the first of during; a clear would have left fewer.
    QCOMPARE(rowsAfterRefusal, 3);
    QCOMPARE(Column(dlg, 0), (QStringList{QStringLiteral("    1"), QStringLiteral("    2"),
                                          QStringLiteral("    3"), QStringLiteral("    4")}));

    // After the check the list clears, and numbering starts again as in a fresh window.
    QVERIFY(clearItem()->isEnabled());
    clearItem()->trigger();
    QCOMPARE(dlg.m_modelResult->rowCount(), 0);
    // The item is off for an empty list too, not just during a check.
    QVERIFY(!clearItem()->isEnabled());
    Press(dlg, QStringLiteral("after"));
    QCOMPARE(Column(dlg, 0), (QStringList{QStringLiteral("    1"), QStringLiteral("    2")}));
    QCOMPARE(Column(dlg, 2),
             (QStringList{QStringLiteral("after.com"), QStringLiteral("after.net")}));
}

void TestCheckCommand::copiedRowsAreTheCompanions() {
    Registries registries;
    QVERIFY(registries.Start());
    // The quotes and the tab in this answer could upset a tab-separated row if they went through
    // as they are, so both programs must treat them alike.
    registries.comNet.setScriptFor(
        "feldarin.com",
        Script{Behaviour::AnswerAndClose,
               "   Domain Name: FELDARIN.COM\r\n   Registrar: \"Example, Inc.\"\tX\r\n"});
    registries.comNet.setScriptFor(
        "feldarin.net", Script{Behaviour::AnswerAndClose, "Query rate limit exceeded\r\n"});
    // Holds two characters outside the BMP, which code page 932 cannot represent; finding them in
    // the copy shows that the copied text was not squeezed through it.
    registries.jp.setScriptFor(
        "feldarin.jp",
        Script{Behaviour::AnswerAndClose,
               QStringLiteral("Domain Information: [ドメイン情報]\n[Domain Name]     FELDARIN.JP\n"
                              "[登録者名]        𠮷野 😀\n")
                   .toUtf8()});

    // The window: check every suffix, then Ctrl+A and Ctrl+C in the list.
    CDomainCheckDlg dlg(registries.servers, registries.config);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    Press(dlg, QStringLiteral("feldarin"));
    QCOMPARE(dlg.m_modelResult->rowCount(), 5);
    // Cleared first, so that text left from an earlier copy cannot pass for this one.
    QApplication::clipboard()->clear();
    dlg.m_listResult->setFocus();
    QTest::keyClick(dlg.m_listResult, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(dlg.m_listResult, Qt::Key_C, Qt::ControlModifier);
    const QString copied = QApplication::clipboard()->text();

    // The companion, against the same servers, for the same names. The window gives up on a
    // name at its first rate-limit answer; one attempt spares the companion its pauses
    // before the retries that would end the same way.
    QProcess cli;
    const QString comNet = QString::number(registries.comNet.port());
    const QString jp = QString::number(registries.jp.port());
    // Both programs are pointed at the same ports and given the same bare name, which the
    // companion is expected to check with the same five suffixes unasked.
    cli.start(QStringLiteral(FELDARIN_CLI_PATH),
              {QStringLiteral("--server"), QStringLiteral("com-net=127.0.0.1:") + comNet,
               QStringLiteral("--server"), QStringLiteral("jp=127.0.0.1:") + jp,
               QStringLiteral("--attempts"), QStringLiteral("1"), QStringLiteral("feldarin")});
    // The fake servers answer only while this thread's event loop runs.
    QVERIFY(QTest::qWaitFor([&] { return cli.state() == QProcess::NotRunning; }, 60000));
    const QString written = QString::fromUtf8(cli.readAllStandardOutput());

    // Row for row the same, but for the time each check ended.
    const auto withoutTimes = [](const QString &rows) {
        QStringList lines = rows.split(u'\n');
        for (QString &line : lines) {
            QStringList fields = line.split(u'\t');
            // A line without a tab has no time field, like the empty one after the last row; it is
            // left alone, since fields[1] would not exist.
            if (fields.size() > 1)
                fields[1] = QStringLiteral("hh:mm:ss");
            line = fields.join(u'\t');
        }
        return lines;
    };
    QCOMPARE(withoutTimes(copied).size(), 6);  // five rows and the empty rest after the last
    QCOMPARE(withoutTimes(copied), withoutTimes(written));
    QVERIFY(copied.contains(QStringLiteral("𠮷野 😀")));
    // The rate-limited feldarin.net is an ERROR row, and the field after its verdict stays empty.
    QVERIFY(copied.contains(QStringLiteral("\tERROR\t\t")));
}

// The window keeps its quick attempts, but an answer that said "rate limited" ends the name:
// six attempts in a row on a registry that asked for less would get the user blocked. Other
// answers that are not records are still tried six times.
void TestCheckCommand::rateLimitEndsTheName_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("attempts");  // of each row
    QTest::addColumn<int>("connections");

    const QByteArray notice = "Query rate limit exceeded. Please try again later.\r\n";
    // The reason carries the kind of failure first and then the notice itself without its line
    // end.
    const QString limited =
        QStringLiteral("rate limited: Query rate limit exceeded. Please try again later.");
    QTest::newRow("a rate-limit notice: one attempt, not six")
        << QStringLiteral("limited.com") << notice << QStringList{QStringLiteral("limited.com")}
        << limited << 1 << 1;
    // Two names at one attempt each make two connections; the limit met by the first does not stop
    // the second.
    QTest::newRow("each name of a bare name asked once, the next at once")
        << QStringLiteral("limited") << notice
        << QStringList{QStringLiteral("limited.com"), QStringLiteral("limited.net")} << limited << 1
        << 2;
    // The contrast to the rows above: one name at six attempts, six connections.
    QTest::newRow("an outage notice is still tried six times")
        << QStringLiteral("down.com") << QByteArray("Service temporarily unavailable.\r\n")
        << QStringList{QStringLiteral("down.com")}
        << QStringLiteral("not a record: Service temporarily unavailable.") << 6 << 6;
}

void TestCheckCommand::rateLimitEndsTheName() {
    QFETCH(QString, typed);
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, rows);
    QFETCH(QString, reason);
    QFETCH(int, attempts);
    QFETCH(int, connections);

    Registries registries;
    QVERIFY(registries.Start());
    // Replaces the free default on the .com/.net server, so each attempt of each name gets this
    // answer.
    registries.comNet.setScript(Script{Behaviour::AnswerAndClose, answer});
    CDomainCheckDlg dlg(registries.servers, registries.config);
    SetBoxes(dlg, COM | NET);
    Press(dlg, typed);

    QCOMPARE(Column(dlg, 2), rows);
    QCOMPARE(Column(dlg, 3), QStringList(rows.size(), QStringLiteral("ERROR")));
    for (int i = 0; i < dlg.m_modelResult->rowCount(); ++i) {
        // nAttempts is the program's own count and connectionCount() the server's; checking both
        // shows that the attempts reported are the ones made.
        QCOMPARE(dlg.m_modelResult->result(i).strReason, reason);
        QCOMPARE(dlg.m_modelResult->result(i).nAttempts, attempts);
    }
    QCOMPARE(registries.comNet.connectionCount(), connections);
    QVERIFY(dlg.m_btnCheck->isEnabled());
}

QTEST_MAIN(TestCheckCommand)
#include "tst_checkcommand.moc"
