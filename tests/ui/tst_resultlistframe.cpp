// The results list keeps its frame line whole at every scale factor: the CMake file runs this
// under QT_SCALE_FACTOR 1, 1.25, 1.5 and 2, and each run grabs the real window and reads the
// device pixels along the list's four edges.

#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <QtMath>

#include "check/checkresult.h"
#include "support/testoverrides.h"
#include "ui/domaincheckdlg.h"
#include "ui/resultlistview.h"
#include "ui/uilanguage.h"

namespace {

PlanOverrides LoopbackOnly() {
    return WhoisOverrides({"127.0.0.1", 9}, {"127.0.0.1", 9});
}

bool Near(QRgb a, QRgb b) {
    constexpr int kTolerance = 8;
    return qAbs(qRed(a) - qRed(b)) <= kTolerance && qAbs(qGreen(a) - qGreen(b)) <= kTolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= kTolerance;
}

// The colour the style draws the list's frame in, taken from the frame drawn at scale 1 on an
// image of its own: the middle of its top line.
QRgb FrameColour(const ResultListView &list) {
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(list.palette().color(QPalette::Window));
    QStyleOptionFrame option;
    option.initFrom(&list);
    option.rect = image.rect();
    option.frameShape = list.frameShape();
    option.lineWidth = list.lineWidth();
    option.midLineWidth = list.midLineWidth();
    option.state |=
        list.frameShadow() == QFrame::Sunken ? QStyle::State_Sunken : QStyle::State_Raised;
    QPainter painter(&image);
    list.style()->drawControl(QStyle::CE_ShapedFrame, &option, &painter, &list);
    painter.end();
    return image.pixel(image.width() / 2, 0);
}

// The first line of frame-coloured pixels from first towards last (row or column indices),
// each pixel of the line from from to to in the other direction; -1 when there is none.
int LineAt(const QImage &image, QRgb colour, bool row, int first, int last, int from, int to) {
    const int step = first <= last ? 1 : -1;
    for (int line = first; line != last + step; line += step) {
        bool whole = true;
        for (int along = from; along <= to && whole; ++along)
            whole = Near(image.pixel(row ? along : line, row ? line : along), colour);
        if (whole)
            return line;
    }
    return -1;
}

}  // namespace

class TestResultListFrame : public QObject {
    Q_OBJECT
private slots:
    void frameLineWhole_data();
    void frameLineWhole();
};

void TestResultListFrame::frameLineWhole_data() {
    QTest::addColumn<int>("rows");
    QTest::newRow("empty list") << 0;
    // Enough rows, and an answer long enough, for both scroll bars and the corner between them.
    QTest::newRow("both scroll bars") << 40;
}

// Each edge of the list has one line of the frame's colour inside the frame's band, and the
// four lines meet: the top and bottom ones run from the left line to the right one and back.
void TestResultListFrame::frameLineWhole() {
    QFETCH(int, rows);
    InstallTranslations(UiLanguage::Japanese);
    CDomainCheckDlg dlg(LoopbackOnly());
    for (int i = 0; i < rows; ++i) {
        CheckResult result;
        result.nResult = RESULT_NO_MATCH;
        result.strDomain = "feldarin" + QByteArray::number(i) + ".com";
        result.strResponse = QByteArray(400, 'x');
        result.strReceived = result.strResponse;
        result.stTime = QDateTime(QDate(2005, 5, 20), QTime(7, 9, 4));
        dlg.AddResultRow(result);
    }
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto *list = dlg.findChild<ResultListView *>(QStringLiteral("IDC_RESULT_LIST"));
    QVERIFY(list);
    list->FlushNewRows();
    QCoreApplication::processEvents();
    if (rows > 0) {
        QVERIFY(list->verticalScrollBar()->isVisible());
        QVERIFY(list->horizontalScrollBar()->isVisible());
    }

    // The run really is at the scale the CMake file asks for.
    const qreal scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                            ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                            : 1.0;
    const QPixmap grab = dlg.grab();
    QCOMPARE(grab.devicePixelRatio(), scale);
    const QImage image = grab.toImage();

    const QRgb colour = FrameColour(*list);
    QVERIFY(!Near(colour, list->palette().color(QPalette::Window).rgb()));
    QVERIFY(!Near(colour, list->palette().color(QPalette::Base).rgb()));

    // The device pixels the list's edges and its frame's band fall on, in the window's grab.
    const QRect geometry = list->geometry();
    const int band = list->frameWidth();
    QVERIFY(band >= 1);
    const qreal leftEdge = geometry.x();
    const qreal topEdge = geometry.y();
    const qreal rightEdge = geometry.x() + geometry.width();
    const qreal bottomEdge = geometry.y() + geometry.height();
    const int outerLeft = qFloor(leftEdge * scale);
    const int innerLeft = qCeil((leftEdge + band) * scale) - 1;
    const int outerTop = qFloor(topEdge * scale);
    const int innerTop = qCeil((topEdge + band) * scale) - 1;
    const int outerRight = qCeil(rightEdge * scale) - 1;
    const int innerRight = qFloor((rightEdge - band) * scale);
    const int outerBottom = qCeil(bottomEdge * scale) - 1;
    const int innerBottom = qFloor((bottomEdge - band) * scale);
    QVERIFY(outerRight < image.width() && outerBottom < image.height());

    // Every side line across the whole inside of the frame's band, outermost first.
    const int left =
        LineAt(image, colour, false, outerLeft, innerLeft, innerTop + 1, innerBottom - 1);
    const int right =
        LineAt(image, colour, false, outerRight, innerRight, innerTop + 1, innerBottom - 1);
    const int top = LineAt(image, colour, true, outerTop, innerTop, innerLeft + 1, innerRight - 1);
    const int bottom =
        LineAt(image, colour, true, outerBottom, innerBottom, innerLeft + 1, innerRight - 1);
    const QString where = QStringLiteral("list at device pixels %1,%2 to %3,%4")
                              .arg(outerLeft)
                              .arg(outerTop)
                              .arg(outerRight)
                              .arg(outerBottom);
    QVERIFY2(left >= 0, qPrintable(QStringLiteral("no left line; ") + where));
    QVERIFY2(right >= 0, qPrintable(QStringLiteral("no right line; ") + where));
    QVERIFY2(top >= 0, qPrintable(QStringLiteral("no top line; ") + where));
    QVERIFY2(bottom >= 0, qPrintable(QStringLiteral("no bottom line; ") + where));

    // The lines meet at the corners.
    QVERIFY2(LineAt(image, colour, true, top, top, left, right) == top, qPrintable(where));
    QVERIFY2(LineAt(image, colour, true, bottom, bottom, left, right) == bottom, qPrintable(where));
    QVERIFY2(LineAt(image, colour, false, left, left, top, bottom) == left, qPrintable(where));
    QVERIFY2(LineAt(image, colour, false, right, right, top, bottom) == right, qPrintable(where));
}

QTEST_MAIN(TestResultListFrame)
#include "tst_resultlistframe.moc"
