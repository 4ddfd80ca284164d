// A second process for the watch list's tests: it writes to a list while the test (or another
// writer) does. Every line it prints is written only after the change it names is committed.
//
//   watchwriter add PATH PREFIX COUNT      adds PREFIX-0.com ... one name per transaction
//   watchwriter run PATH                   checks every name due at the test clock's origin,
//                                          a few claimed at a time, printing each name
//   watchwriter churn PATH NAMES FIRST     checks NAMES names over and over until killed,
//                                          printing the number of each check written, from
//                                          FIRST (a minute of the test clock each)
// Each waits for a line on standard input after printing "ready", so that two start at once.

#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <cstdio>

#include "watch/watchstore.h"
#include "watchsteps.h"

namespace {

void Say(const QByteArray &line) {
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int Fail(const WatchStore &store) {
    std::fprintf(stderr, "%s\n", qPrintable(store.errorString()));
    return 1;
}

void WaitForGo() {
    Say("ready");
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        std::exit(3);
}

WatchCheck CheckAt(const QDateTime &now, qint64 i) {
    WatchCheck check;
    check.time = now;
    check.nResult = i % 7 == 6 ? RESULT_TIMEOUT : RESULT_MATCH;
    // The expiry moves now and then, so that events are written too.
    check.fields.expires = WatchT0().addDays(30 + (i / 50) * 365).toString(Qt::ISODate);
    check.fields.registrar = QStringLiteral("Registrar %1").arg(i / 80);
    check.received = "answer " + QByteArray::number(i % 5) + QByteArray(2000, 'x');
    return check;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const QString mode = args[1];
    WatchStore store;
    if (!store.open(args[2]))
        return Fail(store);

    if (mode == QLatin1String("add") && args.size() == 5) {
        const int count = args[4].toInt();
        WaitForGo();
        for (int i = 0; i < count; ++i) {
            const QByteArray name = args[3].toLatin1() + '-' + QByteArray::number(i) + ".com";
            if (!store.add(
                    {WatchAddition{QString::fromLatin1(name), name, std::nullopt, std::nullopt}},
                    WatchT0()))
                return Fail(store);
            Say(name);
        }
        return 0;
    }
    if (mode == QLatin1String("run") && args.size() == 3) {
        WaitForGo();
        const QDateTime now = WatchT0();
        qint64 i = 0;
        for (;;) {
            // A few names at a time, held for a while as a real check holds them.
            const QList<WatchClaim> claims = store.claim(now, 5);
            if (claims.isEmpty())
                return store.errorString().isEmpty() ? 0 : Fail(store);
            QThread::msleep(3);
            for (const WatchClaim &claim : claims) {
                if (!store.record(claim, CheckAt(now, i++), now))
                    return Fail(store);
                Say(claim.requestAscii);
            }
        }
    }
    if (mode == QLatin1String("churn") && args.size() == 5) {
        QList<WatchAddition> names;
        for (int i = 0; i < args[3].toInt(); ++i) {
            const QByteArray name = "churn-" + QByteArray::number(i) + ".com";
            names.append(
                WatchAddition{QString::fromLatin1(name), name, std::nullopt, std::nullopt});
        }
        if (!store.add(names, WatchT0()))
            return Fail(store);
        WaitForGo();
        // Bounded, so that a test that never kills it still ends.
        const qint64 first = args[4].toLongLong();
        for (qint64 i = first; i < first + 200000; ++i) {
            const QDateTime now = WatchT0().addSecs(60 * i);
            const QList<WatchClaim> claims = store.claim(now, 1, WatchStore::Claiming::All);
            if (claims.isEmpty() || !store.record(claims[0], CheckAt(now, i), now))
                return Fail(store);
            Say(QByteArray::number(i));
        }
        return 0;
    }
    return 2;
}
