// Start-up of the window program to its window shown, and its peak memory, each beside a
// minimal Qt Widgets program that shows one empty dialog, measured in the same run.
//
//   bench_ui_startup [--rounds N]
//
// Each round starts this executable as a child process once per variant, in rotating order: the
// minimal program (an empty QDialog), the same dialog holding one label, and FELDARIN
// (CDomainCheckApp::InitInstance, the program's own start-up). A child reports as soon as its
// dialog's window is exposed, with its peak resident memory so far (VmHWM); the parent times from
// starting the process to that report.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTextStream>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>

#include "app/domaincheckapp.h"
#include "ui/domaincheckdlg.h"

namespace {

long PeakResidentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Reports once the top modal dialog's window is exposed, then ends the dialog.
void ReportWhenShown() {
    auto *poll = new QTimer(qApp);
    poll->setInterval(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        QWidget *dlg = QApplication::activeModalWidget();
        if (!dlg || !dlg->windowHandle() || !dlg->windowHandle()->isExposed())
            return;
        poll->stop();
        std::printf("shown %ld\n", PeakResidentKb());
        std::fflush(stdout);
        dlg->hide();
    });
    poll->start();
}

int RunChild(int argc, char *argv[], const QByteArray &which) {
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    Q_UNUSED(argc);
    ReportWhenShown();
    if (which == "feldarin") {
        CDomainCheckApp theApp;
        theApp.InitInstance();
    } else if (which == "label") {
        QDialog dlg;
        QLabel label(QStringLiteral("FELDARIN"), &dlg);
        dlg.exec();
    } else {
        QDialog dlg;
        dlg.exec();
    }
    return 0;
}

struct Sample {
    double ms;
    long peakKb;
};

bool RunOnce(const QString &self, const QString &which, Sample &sample) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    child.start(self, {QStringLiteral("--child"), which});
    QByteArray out;
    while (!out.contains('\n')) {
        if (!child.waitForReadyRead(10000))
            return false;
        out += child.readAllStandardOutput();
    }
    sample.ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    child.waitForFinished(10000);
    const QList<QByteArray> words = out.trimmed().split(' ');
    if (words.size() != 2 || words.first() != "shown")
        return false;
    sample.peakKb = words.at(1).toLong();
    return true;
}

template <typename T>
T Median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

}  // namespace

int main(int argc, char *argv[]) {
    if (argc == 3 && QByteArray(argv[1]) == "--child")
        return RunChild(argc, argv, QByteArray(argv[2]));

    QCoreApplication app(argc, argv);
    int rounds = 15;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--rounds"));
    if (at >= 0 && at + 1 < args.size())
        rounds = std::max(1, args.at(at + 1).toInt());

    const QString self = QCoreApplication::applicationFilePath();
    // "minimal" is the baseline; "label" adds one line of text, to show what any text costs.
    const QString names[] = {QStringLiteral("minimal"), QStringLiteral("label"),
                             QStringLiteral("feldarin")};
    constexpr int kVariants = 3;
    std::vector<double> ms[kVariants];
    std::vector<long> kb[kVariants];
    Sample warm{};
    for (const QString &name : names)
        RunOnce(self, name, warm);  // fills the page cache for all of them
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < kVariants; ++k) {
            const int which = (round + k) % kVariants;
            Sample sample{};
            if (!RunOnce(self, names[which], sample)) {
                std::fprintf(stderr, "child %s failed\n", qPrintable(names[which]));
                return 1;
            }
            ms[which].push_back(sample.ms);
            kb[which].push_back(sample.peakKb);
        }
    }

    QTextStream out(stdout);
    out << "rounds: " << rounds << ", medians\n";
    out << QStringLiteral("%1 %2 %3 %4 %5\n")
               .arg(QString(), -10)
               .arg(QStringLiteral("start-up ms"), 12)
               .arg(QStringLiteral("x minimal"), 10)
               .arg(QStringLiteral("peak RSS kB"), 12)
               .arg(QStringLiteral("x minimal"), 10);
    const double baseMs = Median(ms[0]);
    const double baseKb = static_cast<double>(Median(kb[0]));
    for (int k = 0; k < kVariants; ++k) {
        const double m = Median(ms[k]);
        const long peak = Median(kb[k]);
        out << QStringLiteral("%1 %2 %3 %4 %5\n")
                   .arg(names[k], -10)
                   .arg(m, 12, 'f', 1)
                   .arg(m / baseMs, 10, 'f', 2)
                   .arg(peak, 12)
                   .arg(static_cast<double>(peak) / baseKb, 10, 'f', 2);
    }
    return 0;
}
