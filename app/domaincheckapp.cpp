#include "app/domaincheckapp.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "ui/dialogunits.h"
#include "ui/domaincheckdlg.h"
#include "ui/resource.h"
#include "ui/uilanguage.h"

std::function<bool()> CDomainCheckApp::s_socketInit = &CDomainCheckApp::SocketInit;
std::function<void(const QString &)> CDomainCheckApp::s_messageBox = &CDomainCheckApp::ShowMessage;

void CDomainCheckApp::ResetHooks() {
    s_socketInit = &CDomainCheckApp::SocketInit;
    s_messageBox = &CDomainCheckApp::ShowMessage;
}

bool CDomainCheckApp::SocketInit() {
    // A socket that is never connected costs nothing and touches no network.
#ifdef Q_OS_WIN
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return false;
    const SOCKET fd = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (fd == INVALID_SOCKET)
        return false;
    ::closesocket(fd);
#else
    const int fd = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (fd < 0)
        return false;
    ::close(fd);
#endif
    return true;
}

void CDomainCheckApp::ShowMessage(const QString &text) {
    // The caption is the program's name, which Qt takes from the executable's file name.
    QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), text,
                    QMessageBox::Ok);
    box.exec();
}

bool CDomainCheckApp::InitInstance() {
    // Before any text is shown, the start-up failure message included.
    InstallTranslations(ChooseUiLanguage(QLocale::system().uiLanguages()));
    if (!s_socketInit()) {
        s_messageBox(LoadResString(IDP_SOCKETS_INIT_FAILED));
        return false;
    }

    // Every window of the program uses the templates' font; making it the application's font
    // as well spares loading a second font that nothing would show.
    QApplication::setFont(DialogUnits::TemplateFont());

    CDomainCheckDlg dlg;
    m_pMainWnd = &dlg;
    dlg.exec();
    m_pMainWnd = nullptr;
    return false;
}
