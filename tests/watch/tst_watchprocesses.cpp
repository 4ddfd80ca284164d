#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

#include "watch/watchstore.h"
#include "watchfiles.h"
#include "watchsteps.h"

// Other processes writing to the same watch list: at once, and killed in the middle.

namespace {

constexpr int kWaitMs = 60000;

// A watchwriter child whose lines are read as they come.
class Writer {
public:
    explicit Writer(const QStringList &arguments) {
        m_process.setProgram(QStringLiteral(WATCHWRITER_PATH));
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
    }
    ~Writer() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kWaitMs);
        }
    }
    // Waits until `count` whole lines have come; false when the process ended or time ran out.
    bool waitForLines(int count) {
        QElapsedTimer timer;
        timer.start();
        while (m_out.count('\n') < count) {
            if (timer.elapsed() > kWaitMs)
                return false;
            if (!m_process.waitForReadyRead(1000) && m_process.state() == QProcess::NotRunning) {
                m_out += m_process.readAllStandardOutput();
                return m_out.count('\n') >= count;
            }
            m_out += m_process.readAllStandardOutput();
        }
        return true;
    }
    void go() {
        m_process.write("go\n");
        m_process.waitForBytesWritten(kWaitMs);  // now, not when this child is next waited for
    }
    void kill() {
        m_process.kill();  // SIGKILL where there are signals: no handler, no clean-up
        m_process.waitForFinished(kWaitMs);
        m_out += m_process.readAllStandardOutput();
    }
    bool finishedCleanly() {
        const bool done = m_process.waitForFinished(kWaitMs);
        m_out += m_process.readAllStandardOutput();
        return done && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    // The whole lines printed, "ready" left out.
    QList<QByteArray> lines() const {
        QList<QByteArray> all = m_out.left(m_out.lastIndexOf('\n') + 1).split('\n');
        all.removeLast();
        all.removeAll("ready");
        return all;
    }

private:
    QProcess m_process;
    QByteArray m_out;
};

qint64 Count(const QString &path, const QString &sql) {
    return QueryValue(path, sql).toLongLong();
}

}  // namespace

class TestWatchProcesses : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_dir.isValid()); }
    void twoAddAtOnce();
    void manyStartOnMissingList();
    void twoRunAtOnce();
    void killedWhileWriting_data();
    void killedWhileWriting();

private:
    QTemporaryDir m_dir;
    int m_files = 0;
    QString freshPath() { return m_dir.filePath(QStringLiteral("watch-%1.sqlite").arg(++m_files)); }
};

void TestWatchProcesses::twoAddAtOnce() {
    const QString path = freshPath();
    const int each = 300;
    Writer a({QStringLiteral("add"), path, QStringLiteral("a"), QString::number(each)});
    Writer b({QStringLiteral("add"), path, QStringLiteral("b"), QString::number(each)});
    QVERIFY(a.waitForLines(1));
    QVERIFY(b.waitForLines(1));
    a.go();
    b.go();
    QVERIFY(a.finishedCleanly());
    QVERIFY(b.finishedCleanly());
    QCOMPARE(a.lines().size(), each);
    QCOMPARE(b.lines().size(), each);

    WatchStore store;
    QVERIFY2(store.open(path), qPrintable(store.errorString()));
    QSet<QByteArray> names;
    for (const WatchedName &name : store.list())
        names.insert(name.requestAscii);
    QCOMPARE(names.size(), 2 * each);
    for (const QByteArray &name : a.lines() + b.lines())
        QVERIFY2(names.contains(name), name.constData());
}

// Processes that start at the same moment on a list not made yet (the window and a timer's
// run, say): one makes it, the others find it whole, and none is refused or loses a name.
void TestWatchProcesses::manyStartOnMissingList() {
    const int processes = 6;
    const int each = 3;
    for (int round = 0; round < 8; ++round) {
        const QString path = freshPath();
        std::vector<std::unique_ptr<Writer>> writers;
        for (int p = 0; p < processes; ++p)
            writers.push_back(std::make_unique<Writer>(QStringList{
                QStringLiteral("add"), path, QStringLiteral("p%1").arg(p), QString::number(each)}));
        // Each opens the list as it starts, then prints "ready".
        for (auto &writer : writers)
            QVERIFY(writer->waitForLines(1));
        for (auto &writer : writers)
            writer->go();
        for (auto &writer : writers)
            QVERIFY(writer->finishedCleanly());
        WatchStore store;
        QVERIFY2(store.open(path), qPrintable(store.errorString()));
        QCOMPARE(store.list().size(), processes * each);
    }
}

// Two runs over the same due names: each name is checked once, by one of them.
void TestWatchProcesses::twoRunAtOnce() {
    const QString path = freshPath();
    const int count = 200;
    {
        WatchStore store;
        QVERIFY(store.open(path));
        QList<WatchAddition> names;
        for (int i = 0; i < count; ++i) {
            const QByteArray name = "due-" + QByteArray::number(i) + ".com";
            names.append(
                WatchAddition{QString::fromLatin1(name), name, std::nullopt, std::nullopt});
        }
        QVERIFY(store.add(names, WatchT0()));
    }
    Writer a({QStringLiteral("run"), path});
    Writer b({QStringLiteral("run"), path});
    QVERIFY(a.waitForLines(1));
    QVERIFY(b.waitForLines(1));
    a.go();
    b.go();
    QVERIFY(a.finishedCleanly());
    QVERIFY(b.finishedCleanly());
    const QList<QByteArray> checked = a.lines() + b.lines();
    QCOMPARE(checked.size(), count);
    QCOMPARE(QSet<QByteArray>(checked.begin(), checked.end()).size(), count);

    WatchStore store;
    QVERIFY(store.open(path));
    for (const WatchedName &name : store.list()) {
        QCOMPARE(store.history(name.requestAscii).size(), 1);
        QCOMPARE(name.nextDue, WatchT0().addSecs(kWatchDefaultIntervalSeconds));
    }
    // The writers time out now and then: those names wait for a settled check's baseline.
    const qint64 settled =
        Count(path, QStringLiteral("SELECT count(*) FROM checks WHERE verdict = 200"));
    QVERIFY(settled > count / 2);
    QCOMPARE(Count(path, QStringLiteral("SELECT count(*) FROM events WHERE kind = 'first'")),
             settled);
}

void TestWatchProcesses::killedWhileWriting_data() {
    QTest::addColumn<int>("after");
    QTest::newRow("at the first checks") << 1;
    QTest::newRow("after some") << 40;
    QTest::newRow("after many") << 300;
}

// A writer killed between any two instructions leaves a file whose every check is whole, with
// every check it had reported committed. Several writers in turn are killed on one file, each
// at a moment of its own.
void TestWatchProcesses::killedWhileWriting() {
#ifdef Q_OS_WIN
    QSKIP("TerminateProcess is no SIGKILL; the kill is tested where there are signals");
#endif
    QFETCH(int, after);
    const QString path = freshPath();
    const int names = 50;
    const int rounds = 8;
    qint64 checks = 0;
    for (int round = 0; round < rounds; ++round) {
        Writer writer(
            {QStringLiteral("churn"), path, QString::number(names), QString::number(checks)});
        QVERIFY(writer.waitForLines(1));
        writer.go();
        QVERIFY(writer.waitForLines(1 + after + round));
        writer.kill();
        const qint64 reported = writer.lines().size();
        QVERIFY(reported >= after);

        {
            WatchStore store;
            QVERIFY2(store.open(path), qPrintable(store.errorString()));
            QCOMPARE(store.list().size(), names);
        }
        QCOMPARE(QueryValue(path, QStringLiteral("PRAGMA integrity_check")).toString(),
                 QStringLiteral("ok"));
        const qint64 written = Count(path, QStringLiteral("SELECT count(*) FROM checks")) - checks;
        // Every check reported was committed; at most the one in hand when it died is more.
        QVERIFY2(written == reported || written == reported + 1,
                 qPrintable(QStringLiteral("%1 checks, %2 reported").arg(written).arg(reported)));
        checks += written;
        // A name's check, its next due time and its remembered state were written together.
        QCOMPARE(Count(path, QStringLiteral(
                                 "SELECT count(*) FROM names n JOIN checks c ON c.id ="
                                 " n.last_check WHERE n.next_due != c.time + n.interval * 1000")),
                 0);
        QCOMPARE(
            Count(path, QStringLiteral("SELECT count(*) FROM names n WHERE n.last_check IS NOT"
                                       " (SELECT max(id) FROM checks c WHERE c.name_id = n.id)")),
            0);
        QCOMPARE(Count(path, QStringLiteral("SELECT count(*) FROM names WHERE st_baseline = 1")),
                 Count(path, QStringLiteral("SELECT count(*) FROM events WHERE kind = 'first'")));
        QCOMPARE(Count(path, QStringLiteral("SELECT count(*) FROM events e WHERE NOT EXISTS"
                                            " (SELECT 1 FROM checks c WHERE c.id = e.check_id)")),
                 0);
        QCOMPARE(Count(path, QStringLiteral("SELECT count(*) FROM checks c WHERE c.answer_id IS NOT"
                                            " NULL AND NOT EXISTS (SELECT 1 FROM answers a WHERE"
                                            " a.id = c.answer_id)")),
                 0);
    }

    // The claim the writer held runs out; then the list goes on as before.
    WatchStore store;
    QVERIFY(store.open(path));
    const QDateTime later = WatchT0().addYears(1);
    const QList<WatchClaim> claims = store.claim(later, names, WatchStore::Claiming::All);
    QCOMPARE(claims.size(), names);
    for (const WatchClaim &claim : claims) {
        WatchCheck check;
        check.time = later;
        check.nResult = RESULT_NO_MATCH;
        QVERIFY2(store.record(claim, check, later), qPrintable(store.errorString()));
    }
}

QTEST_GUILESS_MAIN(TestWatchProcesses)
#include "tst_watchprocesses.moc"
