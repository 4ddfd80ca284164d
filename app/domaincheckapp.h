#pragma once

#include <QString>
#include <functional>

class CDomainCheckDlg;

// The application: checks that sockets can be used, then runs the checker window modally until
// it is closed. It reads no arguments and no settings and saves nothing.
class CDomainCheckApp {
public:
    // Seams in front of the socket-layer check and the failure message, which tests replace so
    // that they can fail the check and read the message without blocking in a message box.
    static std::function<bool()> s_socketInit;
    static std::function<void(const QString &text)> s_messageBox;
    // Puts both back to the real check and the real message box.
    static void ResetHooks();

    // True when the process can create a TCP socket.
    static bool SocketInit();
    // A modal message box with one OK button; returns when it is dismissed.
    static void ShowMessage(const QString &text);

    // Runs the program; always false: the application has finished when it returns.
    bool InitInstance();

    // The checker window while it runs, otherwise null.
    CDomainCheckDlg *m_pMainWnd = nullptr;
};
