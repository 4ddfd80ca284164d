// Start-up: the socket-layer check, its failure message, and the window run until closed.

#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "app/domaincheckapp.h"
#include "tests/ui/modalwatch.h"
#include "ui/domaincheckdlg.h"

namespace {

// The failure text is checked in Japanese, whatever the locale the tests run under.
[[maybe_unused]] const bool kJapaneseUi = qputenv("LANGUAGE", "ja");
// The half-width katakana belong to the expected text: QCOMPARE compares character by character,
// so the same words in full-width letters would not match.
const QString kFailureText = QStringLiteral("Windows ｿｹｯﾄの初期化に失敗しました。");

// topLevelWidgets() lists hidden windows too, so false means that no checker window object exists,
// not just that none is on screen.
bool AnyCheckerWindow() {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<CDomainCheckDlg *>(w))
            return true;
    }
    return false;
}

}  // namespace

// InitInstance does not return while its message box or window is open. The tests therefore
// prepare beforehand what will answer it: a static hook in place of the box, or a ModalWatch whose
// callback inspects the open widget and then dismisses it. The command-line rows start the built
// program as a separate process instead.
class TestDomainCheckApp : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and each data row, also when a failed QVERIFY
    // has returned early. The hooks are static and one of them captures locals by reference, so
    // they must not stay set for the next test.
    void cleanup() { CDomainCheckApp::ResetHooks(); }
    void socketsAreAvailable();
    void failedStartupShowsOnlyTheMessage();
    void failureMessageBox();
    void windowRunsUntilClosed_data();
    void windowRunsUntilClosed();
    void commandLine_data();
    void commandLine();
};

void TestDomainCheckApp::socketsAreAvailable() {
    QVERIFY(CDomainCheckApp::SocketInit());
}

void TestDomainCheckApp::failedStartupShowsOnlyTheMessage() {
    QStringList messages;
    // Starts at the failing value, so the check below passes only if the hook has run and found no
    // window.
    bool windowDuringMessage = true;
    CDomainCheckApp::s_socketInit = [] { return false; };
    CDomainCheckApp::s_messageBox = [&](const QString &text) {
        messages.append(text);
        windowDuringMessage = AnyCheckerWindow();
    };

    CDomainCheckApp app;
    // InitInstance also returns false after a normal run, see windowRunsUntilClosed, so the result
    // alone does not show a failed start. The message and the absent window do.
    QVERIFY(!app.InitInstance());
    QCOMPARE(messages, QStringList{kFailureText});
    QVERIFY(!windowDuringMessage);
    QVERIFY(!AnyCheckerWindow());
    QCOMPARE(app.m_pMainWnd, nullptr);
}

// Here s_messageBox is left alone, so the real box opens and has to be clicked away.
void TestDomainCheckApp::failureMessageBox() {
    CDomainCheckApp::s_socketInit = [] { return false; };
    QString text;
    QString title;
    QList<QAbstractButton *> buttons;
    QMessageBox::StandardButton button = QMessageBox::NoButton;
    ModalWatch watch(ModalWatch::Modal<QMessageBox>(), [&](QWidget *w) {
        auto *box = static_cast<QMessageBox *>(w);
        text = box->text();
        title = box->windowTitle();
        // These are pointers into the box, which may be gone once InitInstance returns. Only the
        // size of the list is used after that; the button's role is looked up here.
        buttons = box->buttons();
        if (!buttons.isEmpty())
            button = box->standardButton(buttons.first());
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });

    CDomainCheckApp app;
    QVERIFY(!app.InitInstance());
    QVERIFY(watch.ran());
    QVERIFY(!watch.gaveUp());
    QCOMPARE(text, kFailureText);
    QCOMPARE(title, QCoreApplication::applicationName());
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(button, QMessageBox::Ok);
    QVERIFY(!AnyCheckerWindow());
}

void TestDomainCheckApp::windowRunsUntilClosed_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Esc") << QStringLiteral("esc");
    QTest::newRow("close box") << QStringLiteral("close");
}

void TestDomainCheckApp::windowRunsUntilClosed() {
    QFETCH(QString, how);
    CDomainCheckApp app;
    bool wasMainWindow = false;
    bool wasVisible = false;
    bool focused = true;
    ModalWatch watch(ModalWatch::Modal<CDomainCheckDlg>(), [&](QWidget *w) {
        // Compared while the window is open, because m_pMainWnd is null again after InitInstance.
        wasMainWindow = app.m_pMainWnd == w;
        wasVisible = w->isVisible();
        if (how == QLatin1String("esc")) {
            // The key goes where real typing would go. Without a focus widget it goes to the
            // window, so the run can still end and the failure shows up as focused being false.
            // The close-box row leaves focused at its initial true.
            focused = QTest::qWaitForWindowActive(w) && QApplication::focusWidget();
            QTest::keyClick(focused ? QApplication::focusWidget() : w, Qt::Key_Escape);
        } else {
            // What the window manager sends for the close box.
            QCloseEvent close;
            QApplication::sendEvent(w->windowHandle(), &close);
        }
    });

    QVERIFY(!app.InitInstance());
    QVERIFY(watch.ran());
    QVERIFY(!watch.gaveUp());
    QVERIFY(wasMainWindow);
    QVERIFY(wasVisible);
    QVERIFY(focused);
    QCOMPARE(app.m_pMainWnd, nullptr);
    QVERIFY(!AnyCheckerWindow());  // the window object is gone with InitInstance
}

void TestDomainCheckApp::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");  // -1: the window runs
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    QTest::newRow("--help") << QStringList{"--help"} << 0 << QByteArray("Usage: ") << QByteArray();
    QTest::newRow("--version") << QStringList{"--version"} << 0
                               << QByteArray("feldarin " FELDARIN_VERSION "\n") << QByteArray();
    QTest::newRow("an unknown option")
        << QStringList{"-platform", "offscreen", "--frobnicate"} << 1 << QByteArray()
        << QByteArray("Unknown option 'frobnicate'.");
    // Qt's own options reach Qt: without a display, only -platform offscreen starts the window.
    QTest::newRow("-platform offscreen")
        << QStringList{"-platform", "offscreen", "-reverse"} << -1 << QByteArray() << QByteArray();
}

void TestDomainCheckApp::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these three variables the child cannot inherit a platform or display from the test
    // run; its arguments alone have to supply one.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(FELDARIN_BINARY), arguments);
    QVERIFY(program.waitForStarted());
    if (exitCode < 0) {
        // A program still running after 1.5 seconds counts as showing its window. If it ends
        // sooner, its error output becomes the failure text.
        QVERIFY2(!program.waitForFinished(1500), program.readAllStandardError().constData());
        QCOMPARE(program.state(), QProcess::Running);
        program.kill();
        program.waitForFinished();
        return;
    }
    QVERIFY(program.waitForFinished(10000));
    // Checked before the exit code, which has no meaning after a crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    const QByteArray stdOut = program.readAllStandardOutput();
    const QByteArray stdErr = program.readAllStandardError();
    // An empty expectation for standard output demands silence, otherwise it is a prefix. For
    // standard error it is a substring, so an empty one accepts whatever was written.
    QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.startsWith(out), stdOut.constData());
    QVERIFY2(stdErr.contains(err), stdErr.constData());
    if (arguments.first() == QLatin1String("--help")) {
        for (const char *option : {"--help", "--version", "-style", "-platform", "-reverse"})
            QVERIFY2(stdOut.contains(option), option);
    }
}

QTEST_MAIN(TestDomainCheckApp)
#include "tst_domaincheckapp.moc"
