// Renders the checker window with a few sample rows to a PNG, for review and for the README:
//   feldarin_screenshot --screenshot OUT.png [--language en|ja]
// Runs on any platform plugin; scripts/screenshot.sh uses the offscreen one.

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QTextStream>
#include <QTimer>

#include "check/checkresult.h"
#include "text/codepage.h"
#include "ui/domaincheckdlg.h"
#include "ui/resultlistview.h"
#include "ui/uilanguage.h"

namespace {

CheckResult SampleRow(const char *domain, int verdict, const QString &answer, QTime time) {
    CheckResult result;
    result.nResult = verdict;
    result.strDomain = QByteArray(domain);
    result.strResponse = Cp932FromUnicode(answer);
    result.stTime = QDateTime(QDate(2005, 5, 20), time);
    return result;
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

    CDomainCheckDlg dlg;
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
        app.quit();
    });
    app.exec();
    return status;
}
