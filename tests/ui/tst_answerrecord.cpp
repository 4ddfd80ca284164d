// What a taken name's record says, as the window shows it: the field block of the answer view
// above the answer, and the expiry in the verdict cell's tooltip. The real window checks names
// against fake WHOIS servers on loopback, offscreen, in Japanese (the CMake file sets
// LANGUAGE=ja); one case reads the English translation.

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>

#include "support/fakewhoisserver.h"
#include "support/testoverrides.h"
#include "ui/answerdlg.h"
#include "ui/domaincheckdlg.h"
#include "ui/resultlistmodel.h"
#include "ui/uilanguage.h"

namespace {

using Script = FakeWhoisServer::Script;
using Behaviour = FakeWhoisServer::Behaviour;

// The .jp registry's Japanese layout in UTF-8, expiring thirty days from today.
QByteArray JpRecord(QDate expires) {
    // The expiry goes in with slashes, as the record's other dates are written, while the view is
    // expected to show it with dashes, so the fixture covers that conversion. The second name
    // server is in upper case for a like reason: the rows expect it in lower case.
    return (QString::fromUtf16(
                u"[ JPRS database provides information on network administration. ]\n"
                u"Domain Information: [ドメイン情報]\n"
                u"[ドメイン名]                    FELDARIN.JP\n"
                u"[登録者名]                      株式会社フェルダリン\n"
                u"[ネームサーバ]                  ns1.feldarin.jp\n"
                u"[ネームサーバ]                  NS2.FELDARIN.JP\n"
                u"[登録年月日]                    2001/02/03\n"
                u"[有効期限]                      ") +
            expires.toString(QStringLiteral("yyyy/MM/dd")) +
            QString::fromUtf16(u"\n[状態]                          Active\n"
                               u"[最終更新]                      2025/03/01 01:05:02 (JST)\n"))
        .toUtf8();
}

// A .com record on hold, expired 40 days ago and never renewed: its drop window (35 to 80 days
// after the expiry) is open today. A window that has passed gives no forecast.
QDate HeldExpiry() {
    // Forty days lies inside 35 to 80: the window opened five days ago and closes forty days from
    // now.
    return QDate::currentDate().addDays(-40);
}

QString HeldExpiryText() {
    // The full timestamp as the record gives it; the view and the tooltip are expected to repeat
    // it unchanged.
    return HeldExpiry().toString(Qt::ISODate) + QStringLiteral("T04:00:00Z");
}

QString HeldDropText(const QString &pattern) {
    // Works out the window apart from the program's own code, as expiry plus 35 and plus 80 days.
    // pattern needs both %1 and %2, which lets the Japanese and the English test pass their own
    // wording.
    return pattern.arg(HeldExpiry().addDays(35).toString(Qt::ISODate),
                       HeldExpiry().addDays(80).toString(Qt::ISODate));
}

// The serverHold status is what the expected DNS row rests on, and the links after the two status
// words must not show up in the status row.
const QByteArray kHeldCom =
    "   Domain Name: HELD.COM\r\n"
    "   Updated Date: 2020-01-10T05:06:07Z\r\n"
    "   Creation Date: 1995-08-14T04:00:00Z\r\n"
    "   Registry Expiry Date: " +
    HeldExpiryText().toLatin1() +
    "\r\n"
    "   Registrar: Example Registrar, Inc.\r\n"
    "   Registrar IANA ID: 376\r\n"
    "   Domain Status: serverHold https://icann.org/epp#serverHold\r\n"
    "   Domain Status: clientTransferProhibited https://icann.org/epp#clientTransferProhibited\r\n"
    "   Name Server: NS1.EXAMPLE.NET\r\n"
    "   DNSSEC: unsigned\r\n";

// The two fake servers with the settings that lead a dialog to them. The servers have to stay
// alive while a dialog checks names, so the object is kept as a member of the test class.
struct Registries {
    FakeWhoisServer comNet;
    FakeWhoisServer jp;
    PlanOverrides servers;
    WhoisConfig config;

    // Fails if either server cannot start; initTestCase then fails and Qt Test runs none of the
    // tests.
    bool Start() {
        if (!comNet.start() || !jp.start())
            return false;
        // The answer for a name without a script of its own, which is how free.com comes out as NO
        // MATCH. The scripts for held.com and feldarin.jp take precedence over it.
        const Script free{Behaviour::AnswerAndClose, "No match for \"FREE.COM\".\r\n"};
        comNet.setScript(free);
        jp.setScript(free);
        comNet.setScriptFor("held.com", Script{Behaviour::AnswerAndClose, kHeldCom});
        jp.setScriptFor("feldarin.jp", Script{Behaviour::AnswerAndClose,
                                              JpRecord(QDate::currentDate().addDays(30))});
        servers = WhoisOverrides(comNet.endpoint(), jp.endpoint());
        config.answerTimeoutMs = 2000;
        config.connectTimeoutMs = 2000;
        return true;
    }
};

// Types the name and clicks CHECK; returns once the command has finished.
void Press(CDomainCheckDlg &dlg, const QString &name) {
    dlg.findChild<QLineEdit *>(QStringLiteral("IDC_DOMAIN"))->setText(name);
    QTest::mouseClick(dlg.m_btnCheck, Qt::LeftButton);
}

// The field block as the view shows it: each row's label and value, top to bottom.
QStringList FieldRows(const CAnswerDlg &view) {
    QStringList rows;
    const auto *form = view.findChild<QFormLayout *>();
    // Returns a telling row instead of an empty list, so that a missing block shows in the failure
    // message.
    if (!form)
        return {QStringLiteral("no field block")};
    for (int i = 0; i < form->rowCount(); ++i) {
        // itemAt gives null where a row lacks that role, and the item may hold something other
        // than a label; either way a "?" takes the place, which keeps the row count right and
        // makes the comparison fail visibly.
        const auto *label =
            qobject_cast<QLabel *>(form->itemAt(i, QFormLayout::LabelRole)
                                       ? form->itemAt(i, QFormLayout::LabelRole)->widget()
                                       : nullptr);
        const auto *value =
            qobject_cast<QLabel *>(form->itemAt(i, QFormLayout::FieldRole)
                                       ? form->itemAt(i, QFormLayout::FieldRole)->widget()
                                       : nullptr);
        rows.append((label ? label->text() : QStringLiteral("?")) + QStringLiteral(": ") +
                    (value ? value->text() : QStringLiteral("?")));
    }
    return rows;
}

}  // namespace

class TestAnswerRecord : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fieldBlock_data();
    void fieldBlock();
    void expiryText_data();
    void expiryText();
    void inEnglish();

private:
    Registries m_registries;
};

void TestAnswerRecord::initTestCase() {
    // The expected rows are in Japanese, so the run stops here if the environment does not lead to
    // that language.
    QCOMPARE(ChooseUiLanguage(QLocale::system().uiLanguages()), UiLanguage::Japanese);
    InstallTranslations(UiLanguage::Japanese);
    QVERIFY(m_registries.Start());
}

// Only the fields the record gives, in the view's order; a forecast only for a gTLD, marked as
// an estimate; a hold said in words; nothing for a free name.
void TestAnswerRecord::fieldBlock_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("verdictTip");  // empty: none

    const QString jpExpires = QDate::currentDate().addDays(30).toString(Qt::ISODate);
    // The record's two name servers share one row, separated by a line feed and in the record's
    // order, while its notice, organisation name and last update give no row.
    QTest::newRow(".jp in Japanese, thirty days to go")
        << QStringLiteral("feldarin.jp")
        << QStringList{QStringLiteral("ドメイン: feldarin.jp"),
                       QStringLiteral("結果: MATCH"),
                       QStringLiteral("有効期限: %1 (あと30日)").arg(jpExpires),
                       QStringLiteral("登録日: 2001-02-03"),
                       QStringLiteral("ｽﾃｰﾀｽ: active"),
                       QStringLiteral("ﾈｰﾑｻｰﾊﾞｰ: ns1.feldarin.jp\nns2.feldarin.jp")}
        << QStringLiteral("有効期限 %1").arg(jpExpires);
    // Comes to 40, counted by daysTo so that it follows HeldExpiry if that changes.
    const qint64 ago = HeldExpiry().daysTo(QDate::currentDate());
    QTest::newRow(".com on hold, expired: every field and an estimate")
        << QStringLiteral("held.com")
        << QStringList{QStringLiteral("ドメイン: held.com"),
                       QStringLiteral("結果: MATCH"),
                       QStringLiteral("有効期限: %1 (%2日前に期限切れ)")
                           .arg(HeldExpiryText())
                           .arg(ago),
                       QStringLiteral("登録日: 1995-08-14T04:00:00Z"),
                       QStringLiteral("ﾚｼﾞｽﾄﾗ: Example Registrar, Inc. (IANA ID 376)"),
                       QStringLiteral("ｽﾃｰﾀｽ: serverHold, clientTransferProhibited"),
                       QStringLiteral("DNS: 登録済みですが、DNSには載っていません (serverHold)"),
                       QStringLiteral("ﾈｰﾑｻｰﾊﾞｰ: ns1.example.net"),
                       QStringLiteral("DNSSEC: 署名なし"),
                       HeldDropText(QStringLiteral("削除の見込み: %1〜%2 (推定)"))}
        << QStringLiteral("有効期限 %1").arg(HeldExpiryText());
    QTest::newRow("a free name: no field of a record")
        << QStringLiteral("free.com")
        << QStringList{QStringLiteral("ドメイン: free.com"), QStringLiteral("結果: NO MATCH")}
        << QString();
}

void TestAnswerRecord::fieldBlock() {
    QFETCH(QString, name);
    QFETCH(QStringList, rows);
    QFETCH(QString, verdictTip);

    CDomainCheckDlg dlg(m_registries.servers, m_registries.config);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    Press(dlg, name);
    QCOMPARE(dlg.m_modelResult->rowCount(), 1);
    QCOMPARE(dlg.m_modelResult->columnCount(), 5);  // the list keeps its five columns

    QPointer<CAnswerDlg> view = dlg.OnShowAnswer(0);
    QVERIFY(view);
    QVERIFY(QTest::qWaitForWindowExposed(view));
    QCOMPARE(FieldRows(*view), rows);
    // Above the answer, every value whole.
    const auto *answer = view->answerView();
    // Geometry means something only once the window is laid out, hence the wait for exposure
    // above. A label must end above the answer's top edge and be at least as wide as its minimum
    // size hint, or its text could be clipped.
    for (const QLabel *value : view->findChildren<QLabel *>()) {
        QVERIFY2(value->geometry().bottom() < answer->geometry().top(), qPrintable(value->text()));
        QVERIFY2(value->width() >= value->minimumSizeHint().width(), qPrintable(value->text()));
    }
    // The answers spell the name in capitals, so the case is ignored.
    QVERIFY(answer->toPlainText().contains(name, Qt::CaseInsensitive));

    // The tooltip is compared as plain text after its markup is taken out. A missing tooltip is an
    // invalid QVariant, which becomes an empty string and matches the empty verdictTip of the free
    // name.
    const QVariant tip = dlg.m_modelResult->index(0, 3).data(Qt::ToolTipRole);
    QCOMPARE(QTextDocumentFragment::fromHtml(tip.toString()).toPlainText(), verdictTip);
    view->close();
}

// How far the expiry is, counted in the registry's own calendar date.
void TestAnswerRecord::expiryText_data() {
    QTest::addColumn<QString>("expires");
    QTest::addColumn<QString>("text");

    QTest::newRow("a date, tomorrow")
        << QStringLiteral("2026-05-21") << QStringLiteral("2026-05-21 (あと1日)");
    QTest::newRow("today") << QStringLiteral("2026-05-20T23:59:59Z")
                           << QStringLiteral("2026-05-20T23:59:59Z (今日まで)");
    QTest::newRow("a year on") << QStringLiteral("2027-05-20")
                               << QStringLiteral("2027-05-20 (あと365日)");
    // In UTC this moment is 06:00 on 18 May, which would count as two days before 20 May; taking
    // the date as written, 17 May, gives three.
    QTest::newRow("three days ago, in the registry's offset")
        << QStringLiteral("2026-05-17T23:00:00-07:00")
        << QStringLiteral("2026-05-17T23:00:00-07:00 (3日前に期限切れ)");
    QTest::newRow("no date: as it stands") << QStringLiteral("soon") << QStringLiteral("soon");
}

void TestAnswerRecord::expiryText() {
    QFETCH(QString, expires);
    QFETCH(QString, text);
    // A fixed today keeps the day counts in the table valid on whatever day the test runs.
    QCOMPARE(CAnswerDlg::ExpiryText(expires, QDate(2026, 5, 20)), text);
}

// The English translation has every text of the block.
void TestAnswerRecord::inEnglish() {
    // Installed before the dialog exists, so that its texts and the view's are made in English.
    InstallTranslations(UiLanguage::English);
    CDomainCheckDlg dlg(m_registries.servers, m_registries.config);
    Press(dlg, QStringLiteral("held.com"));
    QPointer<CAnswerDlg> view = dlg.OnShowAnswer(0);
    QVERIFY(view);
    const QStringList rows = FieldRows(*view);
    const QString oneDay = CAnswerDlg::ExpiryText(QStringLiteral("2026-05-21"), QDate(2026, 5, 20));
    // Puts Japanese back before the comparisons, since a failing QCOMPARE leaves the function at
    // once and would skip a restore placed after it.
    InstallTranslations(UiLanguage::Japanese);
    QCOMPARE(oneDay, QStringLiteral("2026-05-21 (in 1 day)"));
    const qint64 ago = HeldExpiry().daysTo(QDate::currentDate());
    // Skips the first two rows, the name and the verdict. The rest must come in the same order as
    // the Japanese rows for this record, with the day count again 40.
    QCOMPARE(
        rows.mid(2),
        (QStringList{
            QStringLiteral("Expires: %1 (expired %2 days ago)").arg(HeldExpiryText()).arg(ago),
            QStringLiteral("Created: 1995-08-14T04:00:00Z"),
            QStringLiteral("Registrar: Example Registrar, Inc. (IANA ID 376)"),
            QStringLiteral("Status: serverHold, clientTransferProhibited"),
            QStringLiteral("DNS: Taken, but not in the DNS (serverHold)"),
            QStringLiteral("Name servers: ns1.example.net"), QStringLiteral("DNSSEC: Unsigned"),
            HeldDropText(QStringLiteral("May drop: %1 to %2 (estimate)"))}));
    view->close();
}

QTEST_MAIN(TestAnswerRecord)
#include "tst_answerrecord.moc"
