#include "ui/resource.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QPixmap>

// rcc names the initialiser after the .qrc file; a static library must call it itself.
static void InitResources() {
    static const bool done = [] {
        Q_INIT_RESOURCE(feldarin);
        return true;
    }();
    Q_UNUSED(done);
}

QString LoadResString(int id) {
    switch (id) {
        case IDS_ABOUTBOX:
            return QCoreApplication::translate("Resource", "FELDARIN のﾊﾞｰｼﾞｮﾝ情報(&A)...");
        case IDP_SOCKETS_INIT_FAILED:
            return QCoreApplication::translate("Resource", "Windows ｿｹｯﾄの初期化に失敗しました。");
        default:
            return QString();
    }
}

QIcon LoadResIcon(int id) {
    if (id != IDR_MAINFRAME)
        return QIcon();
    InitResources();
    // The window and the About box need no more than 48 pixels; the 256-pixel rendering is for
    // the desktop's icon theme, and decoding it would only slow the start.
    QIcon icon;
    for (const int size : {16, 32, 48}) {
        // Told the format and not to guess, Qt decodes with its built-in PNG reader instead of
        // loading every image-format plugin to ask which one knows the data.
        QImageReader reader(QStringLiteral(":/icons/feldarin-%1.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    return icon;
}
