#include <QApplication>
#include <QCommandLineParser>
#include <cstring>

#include "app/domaincheckapp.h"

CDomainCheckApp theApp;

namespace {

// --help and --version are answered without a window system, so that they work on a console
// with no display; everything else needs the window's.
bool AsksOnlyForText(int argc, char *argv[]) {
    for (int i = 1; i < argc; ++i) {
        for (const char *option : {"-h", "--help", "-?", "--help-all", "-v", "--version"}) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}

// Answers --help and --version on standard output, or in a message box on Windows, where the
// window has no console, and refuses an unknown option the same way; both end the process.
void ProcessCommandLine(const QCoreApplication &app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Tells whether domain names are registered, in a window.\n"
        "Qt's own options are taken too, among them -style STYLE, -platform PLATFORM and\n"
        "-reverse (right-to-left layout)."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);
}

}  // namespace

int main(int argc, char *argv[]) {
    if (AsksOnlyForText(argc, argv)) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationVersion(QStringLiteral(FELDARIN_VERSION));
        ProcessCommandLine(app);
        return 0;
    }
    // Qt takes its own options (-style, -platform, -reverse, ...) from the command line.
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(FELDARIN_VERSION));
    // Lets desktops match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.feldarin.Feldarin"));
    // Names on the command line are not checked: the window starts empty.
    ProcessCommandLine(app);
    theApp.InitInstance();
    return 0;
}
