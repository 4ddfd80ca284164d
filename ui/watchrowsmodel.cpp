#include "ui/watchrowsmodel.h"

#include "check/rowtext.h"

QString WatchLocalTimeText(const QDateTime &utc) {
    return utc.isValid() ? utc.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm"))
                         : QString();
}

QString WatchVerdictText(int nResult) {
    return QString::fromLatin1(VerdictText(nResult));
}

QFont WatchMarkFont() {
    // Only the weight is set: the delegate resolves it against the view's font.
    QFont font;
    font.setBold(true);
    return font;
}

QString WatchMarkText() {
    return QStringLiteral("● ");
}
