#include <QApplication>

#include "app/domaincheckapp.h"

CDomainCheckApp theApp;

int main(int argc, char *argv[]) {
    // The command line changes nothing, not even Qt's own options: only the program's name
    // reaches QApplication.
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    // Lets desktops match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.feldarin.Feldarin"));
    theApp.InitInstance();
    return 0;
}
