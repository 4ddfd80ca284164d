#include "app/domaincheckapp.h"

#include <QApplication>
#include <QMessageBox>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ui/dialogunits.h"
#include "ui/domaincheckdlg.h"
#include "ui/resource.h"

std::function<bool()> CDomainCheckApp::s_socketInit = &CDomainCheckApp::SocketInit;
std::function<void(const QString &)> CDomainCheckApp::s_messageBox = &CDomainCheckApp::ShowMessage;

void CDomainCheckApp::ResetHooks() {
    s_socketInit = &CDomainCheckApp::SocketInit;
    s_messageBox = &CDomainCheckApp::ShowMessage;
}

bool CDomainCheckApp::SocketInit() {
    // A socket that is never connected costs nothing and touches no network.
    const int fd = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

void CDomainCheckApp::ShowMessage(const QString &text) {
    // The caption is the program's name, which Qt takes from the executable's file name.
    QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), text,
                    QMessageBox::Ok);
    box.exec();
}

bool CDomainCheckApp::InitInstance() {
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
