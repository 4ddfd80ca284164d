// What rows with 1 MiB answers cost the window: memory per row, and the time to scroll and
// repaint the list once it holds a thousand of them.
//
//   bench_ui_rows [--rows N] [--frames N] [--accessible] [--umlauts]
//
// Each row is handed to the window as a check of a taken .com name hands it over: a record of
// 1 MiB as received (its domain line, then "Name Server:" lines to the end), the same text once
// more as the list text (two buffers, as the checker builds them), and the record's fields read
// from it (ReadRecordFields). Every answer differs from the others, so that nothing is shared
// between rows. With --umlauts the names are .de names and every line of their UTF-8 answers
// holds umlauts, so that no answer is ASCII; the list text is then the code page 932
// re-encoding a check makes of it. Memory is the heap in use (glibc's mallinfo2: arena and mmapped
// blocks) and the resident set, each before the rows and after them, once the records handed over
// are gone.
//
// A frame is one step of scrolling (a row, a page, or a row with the list scrolled sideways to
// the answers' far end) followed by a synchronous repaint of everything the list shows, or a
// repaint of the whole window; the figures are the median, the 95th percentile and the worst
// over the frames.

#include <malloc.h>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTest>
#include <QTextStream>
#include <algorithm>
#include <vector>

#include "check/checkresult.h"
#include "check/checkrules.h"
#include "text/codepage.h"
#include "ui/domaincheckdlg.h"
#include "ui/resultlistview.h"

namespace {

constexpr qsizetype kAnswerBytes = 1 << 20;

bool g_umlauts = false;

CheckResult TakenRow(int i) {
    const QByteArray tld = g_umlauts ? "de" : "com";
    CheckResult result;
    result.nResult = RESULT_MATCH;
    result.nAttempts = 1;
    result.strDomain = "taken-" + QByteArray::number(i) + '.' + tld;
    result.stTime = QDateTime::currentDateTime();
    QByteArray answer =
        "   Domain Name: TAKEN-" + QByteArray::number(i) + '.' + tld.toUpper() + "\r\n";
    answer.reserve(kAnswerBytes);
    // A name server of its own on every line: the record lists each of them.
    const QByteArray host =
        ".TAKEN-" + QByteArray::number(i) +
        (g_umlauts ? QStringLiteral(u".MÜLLER-STRAẞE.DE").toUtf8() : QByteArray(".NET")) + "\r\n";
    for (int n = 0;; ++n) {
        const QByteArray line = "   Name Server: NS" + QByteArray::number(n) + host;
        if (answer.size() + line.size() > kAnswerBytes)
            break;
        answer += line;
    }
    answer += QByteArray(kAnswerBytes - answer.size(), 'x');
    result.strReceived = answer;
    result.strResponse = g_umlauts ? RecodeUtf8Response(answer, QString::fromLatin1(tld))
                                   : QByteArray(answer.constData(), answer.size());
    // The record's fields, read from the answer as a check reads them.
    LookupOutcome outcome;
    outcome.nResult = RESULT_MATCH;
    outcome.received = answer;
    result.record = ReadRecordFields(outcome, AnswerSource::Whois, QString::fromLatin1(tld),
                                     !g_umlauts, result.stTime.date());
    return result;
}

double HeapBytes() {
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

double ResidentBytes() {
    malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * 4096 : 0;
}

struct Frames {
    std::vector<double> ms;
    double Percentile(double p) {
        std::sort(ms.begin(), ms.end());
        return ms.empty() ? 0 : ms.at(static_cast<size_t>(p * static_cast<double>(ms.size() - 1)));
    }
    double Worst() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

template <typename Step>
Frames Time(int frames, QWidget *painted, Step step) {
    Frames result;
    QElapsedTimer clock;
    for (int i = 0; i < frames; ++i) {
        clock.start();
        step(i);
        painted->repaint();
        result.ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    return result;
}

QString Arg(const QStringList &args, const char *name, const QString &fallback) {
    const qsizetype at = args.indexOf(QLatin1String(name));
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

}  // namespace

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = std::max(1, Arg(app.arguments(), "--rows", QStringLiteral("1000")).toInt());
    const int frames = std::max(1, Arg(app.arguments(), "--frames", QStringLiteral("200")).toInt());
    QTextStream out(stdout);
    g_umlauts = app.arguments().contains(QStringLiteral("--umlauts"));

    PlanOverrides servers;  // nothing is checked; the rows are handed in
    servers.servers.append({QString::fromLatin1(kComNetOverrideKey), "127.0.0.1", 9});
    servers.servers.append({QStringLiteral("jp"), "127.0.0.1", 9});
    CDomainCheckDlg dlg(servers);
    // --accessible: as with a screen reader running, the list's table interface built and
    // every change told to it.
    if (app.arguments().contains(QStringLiteral("--accessible"))) {
        QAccessible::setActive(true);
        if (!QAccessible::queryAccessibleInterface(dlg.m_listResult))
            qFatal("no accessible interface");
    }
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg))
        qFatal("window not shown");
    dlg.AddResultRow(TakenRow(-1));  // the first row's one-off costs are not a row's
    QTest::qWait(50);

    const double heapBefore = HeapBytes();
    const double residentBefore = ResidentBytes();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < rows; ++i)
        dlg.AddResultRow(TakenRow(i));
    const double addMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    QTest::qWait(50);
    const double heapPerRow = (HeapBytes() - heapBefore) / rows;
    const double residentPerRow = (ResidentBytes() - residentBefore) / rows;

    out << "rows: " << rows << " with 1 MiB answers (" << kAnswerBytes << " bytes)\n";
    out << QStringLiteral("heap per row          %1 MB\n").arg(heapPerRow / 1e6, 0, 'f', 3);
    out << QStringLiteral("resident per row      %1 MB\n").arg(residentPerRow / 1e6, 0, 'f', 3);
    out << QStringLiteral("adding a row          %1 ms (building the answers included)\n")
               .arg(addMs / rows, 0, 'f', 3);

    QWidget *viewport = dlg.m_listResult->viewport();
    QScrollBar *vertical = dlg.m_listResult->verticalScrollBar();
    QScrollBar *horizontal = dlg.m_listResult->horizontalScrollBar();
    const auto report = [&out](const char *what, Frames f) {
        out << QStringLiteral("%1 median %2 ms, p95 %3 ms, worst %4 ms\n")
                   .arg(QLatin1String(what), -32)
                   .arg(f.Percentile(0.5), 6, 'f', 2)
                   .arg(f.Percentile(0.95), 6, 'f', 2)
                   .arg(f.Worst(), 6, 'f', 2);
    };
    vertical->setValue(0);
    report("scroll a row, repaint list", Time(frames, viewport, [&](int) {
               vertical->triggerAction(QAbstractSlider::SliderSingleStepAdd);
           }));
    report("scroll a page, repaint list", Time(frames, viewport, [&](int i) {
               vertical->triggerAction(i % 8 < 4 ? QAbstractSlider::SliderPageStepAdd
                                                 : QAbstractSlider::SliderPageStepSub);
           }));
    horizontal->setValue(horizontal->maximum());
    report("answers' far end, scroll a row", Time(frames, viewport, [&](int) {
               vertical->triggerAction(QAbstractSlider::SliderSingleStepSub);
           }));
    horizontal->setValue(0);
    report("repaint the whole window", Time(frames, &dlg, [](int) {}));
    return 0;
}
