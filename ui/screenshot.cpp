// Renders the checker window with a few sample rows, long names among them, to a PNG, and the
// watch-list dialog of a sample list to another, for review and for the README:
//   feldarin_screenshot --screenshot OUT.png [--watch-screenshot WATCH.png] [--language en|ja]
// Runs on any platform plugin; scripts/screenshot.sh uses the offscreen one. The sample list
// lives in a temporary folder; nothing is checked over the network.

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QTreeView>

#include "check/checkresult.h"
#include "text/codepage.h"
#include "ui/domaincheckdlg.h"
#include "ui/resultlistview.h"
#include "ui/uilanguage.h"
#include "ui/watchlistdlg.h"
#include "ui/watchscheduler.h"
#include "watch/watchstore.h"

namespace {

CheckResult SampleRow(const char *domain, int verdict, const QString &answer, QTime time) {
    CheckResult result;
    result.nResult = verdict;
    result.strDomain = QByteArray(domain);
    result.strResponse = Cp932FromUnicode(answer);
    result.strReceived = answer.toUtf8();
    result.stTime = QDateTime(QDate(2005, 5, 20), time);
    return result;
}

// A sample watch list: each name checked twice, two days apart, the second time with a change.
bool WriteSampleWatchList(const QString &path) {
    WatchStore store;
    if (!store.open(path))
        return false;
    const QDateTime first = QDateTime::currentDateTimeUtc().addDays(-3);
    const QList<QByteArray> names = {"example.com", "a-rather-long-shop-name-to-watch.com",
                                     "example.co.jp", "feldarin.net"};
    QList<WatchAddition> additions;
    for (const QByteArray &name : names)
        additions.append(
            WatchAddition{QString::fromLatin1(name), name, std::nullopt, std::nullopt});
    if (!store.add(additions, first))
        return false;
    for (int round = 0; round < 2; ++round) {
        const QDateTime time = first.addDays(2 * round).addSecs(3600 * 7 + 60 * 13);
        for (const WatchClaim &claim : store.claim(time, 100, WatchStore::Claiming::All)) {
            WatchCheck check;
            check.time = time;
            const bool freed = round == 1 && claim.requestAscii == "feldarin.net";
            check.nResult = freed ? RESULT_NO_MATCH : RESULT_MATCH;
            if (!freed) {
                check.fields.expires = QStringLiteral("2027-08-13T04:00:00Z");
                check.fields.status = {QStringLiteral("clientTransferProhibited")};
                if (round == 1 && claim.requestAscii == "example.com")
                    check.fields.status.append(QStringLiteral("clientDeleteProhibited"));
                check.fields.registrar = QStringLiteral("Example Registrar, Inc.");
            }
            if (!store.record(claim, check, time))
                return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--screenshot"));
    if (at < 0 || at + 1 >= args.size()) {
        QTextStream(stderr)
            << "usage: feldarin_screenshot --screenshot OUT.png [--language en|ja]\n";
        return 2;
    }
    const QString out = args.at(at + 1);
    // The window's language: as the user's locale says, or the one asked for.
    const qsizetype language = args.indexOf(QStringLiteral("--language"));
    const QStringList languages = language >= 0 && language + 1 < args.size()
                                      ? QStringList{args.at(language + 1)}
                                      : QLocale::system().uiLanguages();
    InstallTranslations(ChooseUiLanguage(languages));
    const qsizetype watchAt = args.indexOf(QStringLiteral("--watch-screenshot"));
    const QString watchOut =
        watchAt >= 0 && watchAt + 1 < args.size() ? args.at(watchAt + 1) : QString();

    // Built-in servers, but no watch list of the user's: the sample one, if any.
    CDomainCheckDlg dlg{PlanOverrides()};
    QTemporaryDir folder;
    if (!watchOut.isEmpty()) {
        const QString path = folder.filePath(QStringLiteral("watch.sqlite"));
        if (!folder.isValid() || !WriteSampleWatchList(path) || !dlg.OpenWatchList(path)) {
            QTextStream(stderr) << "cannot write the sample watch list\n";
            return 1;
        }
        dlg.watchScheduler()->setHeld(true);
    }
    dlg.AddResultRow(SampleRow("example.com", RESULT_MATCH,
                               QStringLiteral("   Domain Name: EXAMPLE.COM\r\n   Registry Domain "
                                              "ID: 2336799_DOMAIN_COM-VRSN\r\n"),
                               QTime(14, 3, 7)));
    dlg.AddResultRow(SampleRow("example.net", RESULT_NO_MATCH,
                               QStringLiteral("No match for \"EXAMPLE.NET\".\r\n"),
                               QTime(14, 3, 8)));
    dlg.AddResultRow(SampleRow("example.jp", RESULT_TIMEOUT, QString(), QTime(14, 3, 12)));
    dlg.AddResultRow(SampleRow(
        "example.co.jp", RESULT_MATCH,
        QStringLiteral("[ドメイン名]                EXAMPLE.CO.JP  [組織名]                    "
                       "株式会社フェルダリン"),
        QTime(14, 3, 13)));
    dlg.AddResultRow(SampleRow("example.ne.jp", RESULT_NO_MATCH, QStringLiteral("No match!!"),
                               QTime(14, 3, 14)));
    // Long names, told apart by what the column shows of them.
    dlg.AddResultRow(SampleRow("taken280.com", RESULT_MATCH,
                               QStringLiteral("   Domain Name: TAKEN280.COM\r\n"),
                               QTime(14, 3, 15)));
    dlg.AddResultRow(SampleRow("taken283.com", RESULT_MATCH,
                               QStringLiteral("   Domain Name: TAKEN283.COM\r\n"),
                               QTime(14, 3, 16)));
    dlg.AddResultRow(
        SampleRow("a-rather-long-shop-name-to-watch.com", RESULT_NO_MATCH,
                  QStringLiteral("No match for \"A-RATHER-LONG-SHOP-NAME-TO-WATCH.COM\"."
                                 "\r\n"),
                  QTime(14, 3, 18)));
    auto *edit = dlg.findChild<QLineEdit *>(QStringLiteral("IDC_DOMAIN"));
    edit->setText(QStringLiteral("feldarin"));
    dlg.show();

    int status = 1;
    QTimer::singleShot(0, &dlg, [&] {
        // A pass of the event loop lays out the list before it is grabbed; the name box shows
        // its caret rather than the selection that focusing it made.
        edit->deselect();
        dlg.m_listResult->FlushNewRows();
        const QImage image = dlg.grab().toImage();
        status = image.save(out) ? 0 : 1;
        if (status != 0)
            QTextStream(stderr) << "cannot write " << out << "\n";
        if (status == 0 && !watchOut.isEmpty()) {
            CWatchListDlg *watch = dlg.OnWatchList();
            watch->m_listNames->setCurrentIndex(watch->m_listNames->model()->index(0, 0));
            QCoreApplication::processEvents();
            status = watch->grab().toImage().save(watchOut) ? 0 : 1;
            if (status != 0)
                QTextStream(stderr) << "cannot write " << watchOut << "\n";
        }
        QCoreApplication::exit(0);
    });
    app.exec();
    return status;
}
