/*
 * Drives the watch list store against real SQLite files in a temporary folder and checks both what
 * the store answers and what the files then hold. The usual path is open, add or addGroup, claim,
 * then record with the claim it got, after which find, history, answer and events show the result.
 * Times are passed in as values counted from WatchT0(), so leases and due times run out without
 * waiting. Between stores the tests read or alter the file by its path, and most close the store
 * first so that the bytes compared are the whole list. Other tests damage a list, make it an older
 * one or put it in a read-only folder, then expect an exact error kind and an untouched file. Two
 * stores open on one path play two processes.
 */
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "watch/movenoreplace.h"
#include "watch/watchstore.h"
#include "watchfiles.h"
#include "watchsequences.h"

// QTest::addColumn and QFETCH carry values through QMetaType, which these enums are registered for
// here. The macro specialises a Qt template, so it has to stand at global scope, outside the
// unnamed namespace below.
Q_DECLARE_METATYPE(WatchStore::OpenError)
Q_DECLARE_METATYPE(WatchStore::Dropped)
Q_DECLARE_METATYPE(WatchStore::Error::Kind)

using ErrorKind = WatchStore::Error::Kind;

namespace {

// The typed form and the request form get the same text, so this suits plain ASCII names. An
// interval or note left as nullopt means "not given": a new name then gets the default interval
// and an empty note, while a name added again keeps the values it had.
WatchAddition Name(const char *request, std::optional<qint64> interval = std::nullopt,
                   std::optional<QString> note = std::nullopt) {
    return WatchAddition{QString::fromLatin1(request), QByteArray(request), interval, note};
}

// Two results of this function differ in their time and received bytes alone. Recording a second
// one after the first therefore brings no event, which several tests count on. Tests that need a
// free name set nResult to RESULT_NO_MATCH and clear the fields. Left empty, received stands for a
// check that brought no answer to keep.
WatchCheck TakenCheck(const QDateTime &time, const QByteArray &received = {}) {
    WatchCheck check;
    check.time = time;
    check.nResult = RESULT_MATCH;
    check.fields.expires = QStringLiteral("2027-08-13T04:00:00Z");
    check.fields.status = {QStringLiteral("clienttransferprohibited"), QStringLiteral("ok")};
    check.fields.nameservers = {QStringLiteral("a.ns.example"), QStringLiteral("b.ns.example")};
    check.fields.registrar = QStringLiteral("Registrar A");
    check.fields.dnssec = false;
    check.received = received;
    return check;
}

// A table name cannot be a bound value in SQL, so it is put into the text with arg; the callers
// pass literals. The count covers the rows of all names together, so a test with two names must
// expect the sum.
qint64 Count(const QString &path, const char *table) {
    return QueryValue(path, QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table)))
        .toLongLong();
}

// The schema of version 1 as the first builds wrote it (before the index names_scheduled and
// the reason codes), with one name and two checks: an ERROR kept as English text, then a MATCH.
bool WriteVersionOneList(const QString &path) {
    // Check times are milliseconds since the epoch, while the interval of 3600 is in seconds. In
    // the names row one arg(t0) fills both places of %1, added and next_due, so the name is due at
    // WatchT0(). Its last_check of 2 is the id of the newer check, not a time, and must agree with
    // the ids inserted below.
    const qint64 t0 = WatchT0().toMSecsSinceEpoch();
    return ExecuteAll(
        path,
        {QStringLiteral(
             "CREATE TABLE names(id INTEGER PRIMARY KEY, request TEXT NOT NULL UNIQUE COLLATE"
             " NOCASE, typed TEXT NOT NULL, added INTEGER NOT NULL, interval INTEGER NOT NULL,"
             " next_due INTEGER NOT NULL, note TEXT NOT NULL DEFAULT '', claim_until INTEGER,"
             " claim_token INTEGER, last_check INTEGER, st_baseline INTEGER NOT NULL DEFAULT 0,"
             " st_verdict INTEGER NOT NULL DEFAULT 0, st_status TEXT NOT NULL DEFAULT '',"
             " st_expires TEXT NOT NULL DEFAULT '', st_registrar TEXT NOT NULL DEFAULT '',"
             " st_registrar_id TEXT NOT NULL DEFAULT '', st_expiry_marks INTEGER NOT NULL"
             " DEFAULT 0, st_failures INTEGER NOT NULL DEFAULT 0, st_unreachable INTEGER NOT NULL"
             " DEFAULT 0)"),
         QStringLiteral("CREATE INDEX names_due ON names(next_due)"),
         QStringLiteral("CREATE TABLE answers(id INTEGER PRIMARY KEY, name_id INTEGER NOT NULL"
                        " REFERENCES names(id) ON DELETE CASCADE, received BLOB NOT NULL)"),
         QStringLiteral("CREATE INDEX answers_name ON answers(name_id, id)"),
         QStringLiteral(
             "CREATE TABLE checks(id INTEGER PRIMARY KEY, name_id INTEGER NOT NULL REFERENCES"
             " names(id) ON DELETE CASCADE, time INTEGER NOT NULL, verdict INTEGER NOT NULL,"
             " reason TEXT NOT NULL, source TEXT NOT NULL, created TEXT NOT NULL, expires TEXT"
             " NOT NULL, updated TEXT NOT NULL, registrar TEXT NOT NULL, registrar_id TEXT NOT"
             " NULL, status TEXT NOT NULL, nameservers TEXT NOT NULL, dnssec INTEGER, drop_from"
             " TEXT, drop_to TEXT, drop_source TEXT, answer_id INTEGER REFERENCES answers(id)"
             " ON DELETE SET NULL)"),
         QStringLiteral("CREATE INDEX checks_name ON checks(name_id, id)"),
         QStringLiteral("CREATE INDEX checks_answer ON checks(answer_id)"),
         QStringLiteral(
             "CREATE TABLE events(id INTEGER PRIMARY KEY, name_id INTEGER NOT NULL REFERENCES"
             " names(id) ON DELETE CASCADE, check_id INTEGER NOT NULL, time INTEGER NOT NULL,"
             " kind TEXT NOT NULL, old_value TEXT NOT NULL, new_value TEXT NOT NULL, verdict"
             " INTEGER NOT NULL, drop_from TEXT, drop_to TEXT, drop_source TEXT, shown INTEGER"
             " NOT NULL DEFAULT 0)"),
         QStringLiteral("CREATE INDEX events_time ON events(time)"),
         QStringLiteral("CREATE INDEX events_name ON events(name_id)"),
         QStringLiteral("INSERT INTO names(id, request, typed, added, interval, next_due,"
                        " last_check) VALUES(1, 'a.com', 'a.com', %1, 3600, %1, 2)")
             .arg(t0),
         QStringLiteral("INSERT INTO checks(id, name_id, time, verdict, reason, source, created,"
                        " expires, updated, registrar, registrar_id, status, nameservers)"
                        " VALUES(1, 1, %1, %2, 'connect timed out after 10 s', 'whois', '', '',"
                        " '', '', '', '', '')")
             .arg(t0)
             .arg(RESULT_ERROR),
         QStringLiteral("INSERT INTO checks(id, name_id, time, verdict, reason, source, created,"
                        " expires, updated, registrar, registrar_id, status, nameservers)"
                        " VALUES(2, 1, %1, %2, '', 'whois', '', '2027-08-13', '', 'Registrar A',"
                        " '', 'ok', '')")
             .arg(t0 + 60000)
             .arg(RESULT_MATCH),
         QStringLiteral("PRAGMA application_id=%1").arg(kWatchApplicationId),
         QStringLiteral("PRAGMA user_version=1")});
}

// The two checks of WriteVersionOneList, oldest last, as they were kept.
bool VersionOneChecksIntact(const QList<WatchHistoryEntry> &history) {
    // History runs newest first, so the two old checks are counted from the end. With the old list
    // alone they are entries 1 and 0; once a new check is recorded in front they are entries 2 and
    // 1, and the same test still holds. A shorter history returns false before at() could go out
    // of range.
    if (history.size() < 2)
        return false;
    const WatchCheck &failed = history.at(history.size() - 1).check;
    const WatchCheck &taken = history.at(history.size() - 2).check;
    // A null errorReason is part of being intact: the English sentence kept by the old list must
    // come back as text and not be turned into a reason code.
    return failed.nResult == RESULT_ERROR &&
           failed.reason == QLatin1String("connect timed out after 10 s") &&
           failed.errorReason.isNull() && taken.nResult == RESULT_MATCH && taken.reason.isEmpty() &&
           taken.errorReason.isNull() && taken.fields.expires == QLatin1String("2027-08-13") &&
           taken.fields.registrar == QLatin1String("Registrar A");
}

// A list of this schema made one of schema 2: its names lose their groups, as a list kept by
// the builds before groups.
QStringList ToVersionTwo() {
    // The order counts. SQLite refuses to drop a column that an index uses, so the index goes
    // before the columns. The version number comes last and makes the store treat the file as
    // schema 2.
    return {QStringLiteral("DROP INDEX names_group"),
            QStringLiteral("ALTER TABLE names DROP COLUMN group_name"),
            QStringLiteral("ALTER TABLE names DROP COLUMN group_kind"),
            QStringLiteral("PRAGMA user_version=2")};
}

WatchGroupMember Member(const char *request, const char *kind) {
    return WatchGroupMember{Name(request), QLatin1String(kind)};
}

// The order of the list is kept, so a comparison with the expected names checks the store's
// sorting as well as its contents.
QStringList Requests(const QList<WatchedName> &names) {
    QStringList requests;
    for (const WatchedName &name : names)
        requests.append(QString::fromLatin1(name.requestAscii));
    return requests;
}

// A list of this schema made an older one: its checks lose their reason codes, as a list kept
// by the first builds.
QStringList ToVersionOne() {
    // Only the reason columns go; the group columns and the indexes of this schema stay. The
    // result carries version 1's number without its exact layout, which is enough for lists that
    // are to be refused before they are migrated. A test of the migration itself starts from
    // WriteVersionOneList.
    return {QStringLiteral("ALTER TABLE checks DROP COLUMN reason_code"),
            QStringLiteral("ALTER TABLE checks DROP COLUMN reason_args"),
            QStringLiteral("PRAGMA user_version=1")};
}

}  // namespace

// Qt Test calls the private slots on one object, so the folder and the counter are shared by all
// tests and their data rows. A test stays apart from the others by taking its own path. A slot
// whose name ends in _data fills the table for the slot named without that ending, and its column
// names must match the QFETCH names there.
class TestWatchStore : public QObject {
    Q_OBJECT

private slots:
    void init();
    void creates_data();
    void creates();
    void refuses_data();
    void refuses();
    void errorsBelongToOneCall();
    void errorKinds_data();
    void errorKinds();
    void readOnlyFolder_data();
    void readOnlyFolder();
    void damagedHistoryRefusedAtFirstWrite_data();
    void damagedHistoryRefusedAtFirstWrite();
    void fileCheckedApart();
    void versionOneListMigrated();
    void versionTwoListMigrated();
    void groupsAddedListedRemoved();
    void groupAddIsOneTransaction();
    void groupMemberEvents_data();
    void groupMemberEvents();
    void reasonColumns_data();
    void reasonColumns();
    void moveNeverReplaces();
    void addListFind();
    void remove();
    void dueTimes();
    void claimsAreExclusive();
    void renewedLeaseHolds();
    void checkCutShort();
    void clockThatRanAhead_data();
    void clockThatRanAhead();
    void heldNamesTold();
    void recordAfterRemove_data();
    void recordAfterRemove();
    void historyKeptAndPruned();
    void answersKeptWhenDifferent();
    void eventsOnceAcrossRuns_data();
    void eventsOnceAcrossRuns();
    void storedEvents();
    void namesAreData();
    void defaultPathIsTheWindows();

private:
    QString freshPath();
    bool openFresh(WatchStore &store);

    // Removed with everything in it when the test object is destroyed, so single tests need not
    // delete their lists.
    QTemporaryDir m_dir;
    // Counts up over the whole run and is not reset by init, so no two calls of freshPath give the
    // same name, not even in different rows of one test.
    int m_files = 0;
};

// Qt Test calls this before each test function and each data row, and does not run the function
// when it fails. An unusable temporary folder is thus reported here and not as a puzzling failure
// to open a list.
void TestWatchStore::init() {
    QVERIFY(m_dir.isValid());
}

// Names a file and creates nothing; the first call gives watch-1.sqlite. Each call moves the
// counter on, so a test that needs the path twice must keep it in a variable.
QString TestWatchStore::freshPath() {
    return m_dir.filePath(QStringLiteral("watch-%1.sqlite").arg(++m_files));
}

// QVERIFY expands to a plain return, which a function returning bool cannot use. The store's own
// error text is therefore printed as a warning and the caller wraps the result in QVERIFY, which
// stops the right test.
bool TestWatchStore::openFresh(WatchStore &store) {
    if (store.open(freshPath()))
        return true;
    qWarning("%s", qPrintable(store.errorString()));
    return false;
}

// Paths are relative to the shared folder. The first row needs two folders made, new and sub. In
// the last row an unescaped # would end the path of a URI after "odd ", and %20 would turn into a
// space, so the store would look at another file than the one asked for.
void TestWatchStore::creates_data() {
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("makeEmpty");
    QTest::newRow("missing file in a missing folder")
        << QStringLiteral("new/sub/watch.sqlite") << false;
    QTest::newRow("empty file") << QStringLiteral("empty.sqlite") << true;
    // The read-only look goes through a URI: characters a URI gives a meaning stay the path's.
    QTest::newRow("a name with URI characters")
        << QStringLiteral("odd #?%20&x=1 ノ.sqlite") << false;
}

void TestWatchStore::creates() {
    QFETCH(QString, relative);
    QFETCH(bool, makeEmpty);
    const QString path = m_dir.filePath(relative);
    if (makeEmpty)
        QVERIFY(WriteFileBytes(path, QByteArray()));
    {
        // The block closes the store before the folder is listed. In WAL mode SQLite keeps -wal
        // and -shm files while a list is open and removes them when the last connection closes
        // cleanly.
        WatchStore store;
        QVERIFY2(store.open(path), qPrintable(store.errorString()));
        QCOMPARE(store.openError(), WatchStore::OpenError::None);
        QVERIFY2(store.add({Name("example.com")}, WatchT0()), qPrintable(store.errorString()));
        // Asked while the store is still open, through the path: WAL mode is written in the file's
        // header, so a second connection sees it too.
        QCOMPARE(QueryValue(path, QStringLiteral("PRAGMA journal_mode")).toString(),
                 QStringLiteral("wal"));
    }
    QCOMPARE(QueryValue(path, QStringLiteral("PRAGMA application_id")).toLongLong(),
             qint64(kWatchApplicationId));
    QCOMPARE(QueryValue(path, QStringLiteral("PRAGMA user_version")).toInt(), kWatchSchemaVersion);
    // Nothing of its making is left beside it.
    const QString name = QFileInfo(path).fileName();
    // The pattern is the file's name with a star, so a leftover such as watch.sqlite-wal would
    // show up as a second entry. Hidden files are included. In the row with URI characters the ?
    // of the name acts as a wildcard for any one character, which matches the ? itself.
    QCOMPARE(QDir(QFileInfo(path).absolutePath())
                 .entryList(QStringList{name + QLatin1Char('*')}, QDir::Files | QDir::Hidden),
             QStringList{name});
    // Opened again, it is the same list.
    WatchStore again;
    // One name after the second opening shows that the list was recognised by its id and version
    // and not made anew over the first.
    QVERIFY2(again.open(path), qPrintable(again.errorString()));
    QCOMPARE(again.list().size(), 1);
}

// Two levels of error are checked. OpenError is the coarse outcome and ErrorKind the exact cause:
// NotSqlite and OtherProgram both give NotOurs, while CutShort, BadHeader and Damaged all give
// Corrupt. The reason column is a piece of the message, not the whole of it.
void TestWatchStore::refuses_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<WatchStore::OpenError>("error");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<ErrorKind>("errorKind");

    QTest::newRow("a text file") << QStringLiteral("text") << WatchStore::OpenError::NotOurs
                                 << QStringLiteral("not an SQLite database")
                                 << ErrorKind::NotSqlite;
    QTest::newRow("another program's database")
        << QStringLiteral("foreign") << WatchStore::OpenError::NotOurs
        << QStringLiteral("another program") << ErrorKind::OtherProgram;
    // Its one table is called names, just as a table of the watch list is. The table's name proves
    // nothing to the store: without the application id the file counts as another program's.
    QTest::newRow("a database without an id")
        << QStringLiteral("anonymous") << WatchStore::OpenError::NotOurs
        << QStringLiteral("another program") << ErrorKind::OtherProgram;
    // Opening a WAL database in the ordinary way can create -wal and -shm files beside it. This
    // row, with the side file check at the end of the test, makes sure that merely looking at a
    // foreign database leaves none.
    QTest::newRow("another program's database in WAL mode")
        << QStringLiteral("foreign-wal") << WatchStore::OpenError::NotOurs
        << QStringLiteral("another program") << ErrorKind::OtherProgram;
    QTest::newRow("a newer watch list") << QStringLiteral("newer") << WatchStore::OpenError::Newer
                                        << QStringLiteral("newer FELDARIN") << ErrorKind::Newer;
    QTest::newRow("a watch list cut short")
        << QStringLiteral("truncated") << WatchStore::OpenError::Corrupt
        << QStringLiteral("cut short") << ErrorKind::CutShort;
    QTest::newRow("a header alone") << QStringLiteral("header") << WatchStore::OpenError::Corrupt
                                    << QStringLiteral("cut short") << ErrorKind::CutShort;
    QTest::newRow("a damaged header")
        << QStringLiteral("bad-header") << WatchStore::OpenError::Corrupt
        << QStringLiteral("header is damaged") << ErrorKind::BadHeader;
    QTest::newRow("damaged pages") << QStringLiteral("bad-pages") << WatchStore::OpenError::Corrupt
                                   << QStringLiteral("damaged") << ErrorKind::Damaged;
    // Refused before it is brought to this schema.
    QTest::newRow("damaged pages of a version-1 list")
        << QStringLiteral("bad-pages-v1") << WatchStore::OpenError::Corrupt
        << QStringLiteral("damaged") << ErrorKind::Damaged;
    QTest::newRow("a version-1 list cut short")
        << QStringLiteral("truncated-v1") << WatchStore::OpenError::Corrupt
        << QStringLiteral("cut short") << ErrorKind::CutShort;
}

void TestWatchStore::refuses() {
    QFETCH(QString, kind);
    QFETCH(WatchStore::OpenError, error);
    QFETCH(QString, reason);
    QFETCH(ErrorKind, errorKind);

    const QString path = freshPath();
    // A real watch list with a few pages, for the kinds that damage one.
    const auto makeOurs = [&] {
        // The store lives inside the lambda, so it is closed when makeOurs returns. The damage
        // done afterwards then hits a single complete file, with no part of the list still in a
        // -wal file.
        WatchStore store;
        QVERIFY2(store.open(path), qPrintable(store.errorString()));
        QList<WatchAddition> names;
        for (int i = 0; i < 300; ++i)
            names.append(Name(QByteArray("name-" + QByteArray::number(i) + ".com").constData()));
        QVERIFY(store.add(names, WatchT0()));
    };
    if (kind == QLatin1String("text")) {
        QVERIFY(WriteFileBytes(path, "example.com\nexample.jp\n"));
    } else if (kind == QLatin1String("foreign")) {
        QVERIFY(ExecuteAll(path, {QStringLiteral("CREATE TABLE notes(body TEXT)"),
                                  QStringLiteral("INSERT INTO notes VALUES('mine')"),
                                  QStringLiteral("PRAGMA application_id=1234")}));
    } else if (kind == QLatin1String("anonymous")) {
        QVERIFY(ExecuteAll(path, {QStringLiteral("CREATE TABLE names(x)")}));
    } else if (kind == QLatin1String("foreign-wal")) {
        QVERIFY(ExecuteAll(path, {QStringLiteral("PRAGMA journal_mode=WAL"),
                                  QStringLiteral("CREATE TABLE notes(body TEXT)")}));
    } else if (kind == QLatin1String("newer")) {
        // One above this schema is the smallest version that must be refused as newer. A larger
        // step would miss a comparison that is off by one.
        makeOurs();
        QVERIFY(ExecuteAll(
            path, {QStringLiteral("PRAGMA user_version=%1").arg(kWatchSchemaVersion + 1)}));
    } else {
        makeOurs();
        // The suffix asks for the same damage on an older list. The list is first turned into
        // version 1, then chop(3) cuts off "-v1", so bad-pages-v1 goes on as bad-pages and
        // truncated-v1 as truncated. This has to happen before the comparisons of kind below, or
        // each such row would fall through to the last branch.
        if (kind.endsWith(QLatin1String("-v1"))) {
            QVERIFY(ExecuteAll(path, ToVersionOne()));
            QCOMPARE(QueryValue(path, QStringLiteral("PRAGMA user_version")).toInt(), 1);
            kind.chop(3);
        }
        QByteArray bytes = FileBytes(path);
        // More than 32768 bytes are needed for the damage below to mean anything. With nine pages
        // of 4096 bytes the file has 36864: the bad-pages branch overwrites 28672 bytes from
        // offset 4096, pages 2 to 8, and leaves the first and last pages whole. The 300 names
        // added by makeOurs are there to reach this size.
        QVERIFY(bytes.size() > 8 * 4096);
        // Half the file no longer holds the number of pages its header counts, and 60 bytes are
        // less than SQLite's header of 100. Overwriting pages keeps the length as it was, so that
        // branch is found as damage and not as a file cut short.
        if (kind == QLatin1String("truncated"))
            bytes.truncate(bytes.size() / 2);
        else if (kind == QLatin1String("header"))
            bytes.truncate(60);
        else if (kind == QLatin1String("bad-header"))
            bytes[16] = 0, bytes[17] = 3;  // a page size that is no power of two
        else
            bytes.replace(4096, bytes.size() - 8192, QByteArray(bytes.size() - 8192, '\xa5'));
        QVERIFY(WriteFileBytes(path, bytes));
    }
    // Checked before the bytes are taken: were a -wal file still there, the main file would not be
    // the whole list, and the comparison at the end would prove little.
    QCOMPARE(SideFiles(path), QStringList());
    const QByteArray before = FileBytes(path);
    QVERIFY(!before.isEmpty());

    // The second attempt must meet the same refusal as the first. A refusal that repaired, emptied
    // or half created something would show here as a different error, or below as changed bytes.
    for (int attempt = 0; attempt < 2; ++attempt) {
        WatchStore store;
        QVERIFY(!store.open(path));
        QVERIFY(!store.isOpen());
        QCOMPARE(store.openError(), error);
        QVERIFY2(store.errorString().contains(reason), qPrintable(store.errorString()));
        QVERIFY2(store.errorString().contains(QDir::toNativeSeparators(path)),
                 qPrintable(store.errorString()));
        QVERIFY2(store.errorString().contains(QLatin1String("left as it is")),
                 qPrintable(store.errorString()));
        QCOMPARE(store.error().kind, errorKind);
        QCOMPARE(store.refusal().kind, errorKind);
        // Damage means exactly the Corrupt rows. A foreign or newer file is refused as well, but
        // it is not damaged.
        QCOMPARE(store.error().isDamage(), error == WatchStore::OpenError::Corrupt);
        // Every later call fails with the refusal.
        QVERIFY(!store.add({Name("example.com")}, WatchT0()));
        // After a refusal a write reports the refusal's own kind and text, not the NotOpen error
        // that a store never opened gives. A front end can thus show the real cause whichever call
        // it makes next.
        QCOMPARE(store.error().kind, errorKind);
        QCOMPARE(store.errorString(), store.refusal().text);
    }
    // Compared once both stores of the loop are destroyed, so a write made while closing would be
    // seen as well.
    QCOMPARE(FileBytes(path), before);
    QCOMPARE(SideFiles(path), QStringList());
}

// A failure belongs to the call that met it: the good calls after it report none, in the
// store as in the companion's and the window's messages built on it.
void TestWatchStore::errorsBelongToOneCall() {
    WatchStore store;
    QVERIFY(openFresh(store));
    QVERIFY(store.add({Name("a.com")}, WatchT0()));
    // A full disk: the file may not grow past the pages it has.
    QVERIFY(ExecuteOnOpenList(QStringLiteral("PRAGMA max_page_count=1")));
    // SQLite does not lower max_page_count below the present size, so a limit of 1 freezes the
    // file at the pages it has. The notes alone are 200 times 100 characters, 20000 in all, more
    // than the free room in those pages can take. The limit belongs to one connection, which is
    // why it is set through the open list and not by path.
    QList<WatchAddition> many;
    for (int i = 0; i < 200; ++i)
        many.append(Name(QByteArray("name-" + QByteArray::number(i) + ".com").constData(),
                         std::nullopt, QString(100, QLatin1Char('n'))));
    QVERIFY(!store.add(many, WatchT0()));
    QCOMPARE(store.error().kind, ErrorKind::DiskFull);
    QVERIFY(!store.errorString().isEmpty());

    // The limit is raised again on the same connection, so the next add has room. If the store had
    // kept the DiskFull error, the checks after that add would show it.
    QVERIFY(ExecuteOnOpenList(QStringLiteral("PRAGMA max_page_count=1073741823")));
    QVERIFY2(store.add({Name("b.com")}, WatchT0()), qPrintable(store.errorString()));
    QCOMPARE(store.error().kind, ErrorKind::None);
    QCOMPARE(store.errorString(), QString());
    QCOMPARE(store.list().size(), 2);  // all or none: nothing of the failed call
    QCOMPARE(store.errorString(), QString());

    // A call refused before it reaches the file, then reads and writes that go well.
    QVERIFY(!store.add({WatchAddition{QStringLiteral("x"), QByteArray(), {}, {}}}, WatchT0()));
    QCOMPARE(store.error().kind, ErrorKind::NoRequestForm);
    QVERIFY(!store.find("never.com"));  // not watched is no failure
    QCOMPARE(store.error().kind, ErrorKind::None);
    // The refused add is repeated before claim, before record and before history, so that each of
    // them starts with an error standing and must clear it. Without the repetition they would show
    // no more than that they set none themselves.
    QVERIFY(!store.add({WatchAddition{QStringLiteral("x"), QByteArray(), {}, {}}}, WatchT0()));
    const QList<WatchClaim> claims = store.claim(WatchT0(), 10);
    QCOMPARE(claims.size(), 2);
    QCOMPARE(store.errorString(), QString());
    QVERIFY(!store.add({WatchAddition{QStringLiteral("x"), QByteArray(), {}, {}}}, WatchT0()));
    QVERIFY(store.record(claims[0], TakenCheck(WatchT0()), WatchT0()));
    QCOMPARE(store.errorString(), QString());
    QVERIFY(!store.add({WatchAddition{QStringLiteral("x"), QByteArray(), {}, {}}}, WatchT0()));
    QCOMPARE(store.history(claims[0].requestAscii).size(), 1);
    QCOMPARE(store.errorString(), QString());
    // None of them refused the list.
    QCOMPARE(store.openError(), WatchStore::OpenError::None);
    // error() follows the latest call, while openError() and refusal() describe the opening. A
    // full disk and a name without a request form are failures of single calls, so the list stays
    // open and both still say None.
    QCOMPARE(store.refusal().kind, ErrorKind::None);
}

void TestWatchStore::errorKinds_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<ErrorKind>("kind");
    // The companion's English after "watch list file PATH: "; empty where SQLite's own words
    // (the column `library`) come first.
    QTest::addColumn<QString>("clause");
    QTest::addColumn<QString>("library");
    // True where the failure ended the opening and so is kept as the refusal too. In the rows
    // where it is false a single call failed: the refusal stays None and openError() stays None,
    // although error() holds the kind.
    QTest::addColumn<bool>("refused");

    QTest::newRow("a missing file, to be read")
        << QStringLiteral("missing") << ErrorKind::Missing << QStringLiteral("it does not exist")
        << QString() << true;
    QTest::newRow("a folder where the file is")
        << QStringLiteral("folder") << ErrorKind::NotAFile << QStringLiteral("it is not a file")
        << QString() << true;
    QTest::newRow("a folder that cannot be made")
        << QStringLiteral("under-file") << ErrorKind::CannotMake
        << QStringLiteral("its folder cannot be made") << QString() << true;
    QTest::newRow("a list without its schema version")
        << QStringLiteral("no-version") << ErrorKind::NoSchemaVersion
        << QStringLiteral("it has no schema version; it was left as it is") << QString() << true;
    QTest::newRow("a list without one of its tables")
        << QStringLiteral("no-table") << ErrorKind::TableMissing
        << QStringLiteral("its table events is missing; it was left as it is") << QString() << true;
    QTest::newRow("a full disk") << QStringLiteral("full") << ErrorKind::DiskFull << QString()
                                 << QStringLiteral("database or disk is full") << false;
    QTest::newRow("a list SQLite may not write")
        << QStringLiteral("query-only") << ErrorKind::ReadOnly << QString()
        << QStringLiteral("attempt to write a readonly database") << false;
    QTest::newRow("a name without its request form")
        << QStringLiteral("no-request") << ErrorKind::NoRequestForm
        << QStringLiteral("a name to watch has no request form") << QString() << false;
    QTest::newRow("a list never opened") << QStringLiteral("never-opened") << ErrorKind::NotOpen
                                         << QStringLiteral("not open") << QString() << false;
}

// Each branch brings about one failure and leaves its outcome in ok; the checks after the branches
// are common to all rows. They compare the kind, the full wording, the argument and SQLite's own
// words, and whether the failure was kept as a refusal.
void TestWatchStore::errorKinds() {
    QFETCH(QString, how);
    QFETCH(ErrorKind, kind);
    QFETCH(QString, clause);
    QFETCH(QString, library);
    QFETCH(bool, refused);

    QString path = freshPath();
    WatchStore store;
    // The maker is closed when the lambda returns, so the file can be altered by path with no
    // other connection on it.
    const auto makeList = [&] {
        WatchStore maker;
        return maker.open(path) && maker.add({Name("a.com")}, WatchT0());
    };
    // Starts as true so that a branch which fails to store its result is caught by the
    // QVERIFY(!ok) below.
    bool ok = true;
    if (how == QLatin1String("missing")) {
        ok = store.openForReading(path);
    } else if (how == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
        ok = store.open(path);
    } else if (how == QLatin1String("under-file")) {
        // The file made here takes the place of a folder: the path is lengthened to go below it,
        // so mkdir cannot succeed. The expected message is built from the lengthened path, since
        // that is the one the store was given.
        QVERIFY(WriteFileBytes(path, "a file"));
        path += QStringLiteral("/sub/watch.sqlite");
        ok = store.open(path);
    } else if (how == QLatin1String("no-version")) {
        QVERIFY(makeList());
        QVERIFY(ExecuteAll(path, {QStringLiteral("PRAGMA user_version=0")}));
        ok = store.open(path);
    } else if (how == QLatin1String("no-table")) {
        QVERIFY(makeList());
        QVERIFY(ExecuteAll(path, {QStringLiteral("DROP TABLE events")}));
        ok = store.open(path);
    } else if (how == QLatin1String("never-opened")) {
        // list() has no failure value of its own: an empty list stands for both "nothing" and
        // "failed", and error() tells them apart. The path is cleared because the store never got
        // one, so the expected text has nothing between "file " and the colon.
        ok = !store.list().isEmpty();
        path.clear();
    } else {
        QVERIFY(store.open(path));
        QVERIFY(store.add({Name("a.com")}, WatchT0()));
        if (how == QLatin1String("full")) {
            QVERIFY(ExecuteOnOpenList(QStringLiteral("PRAGMA max_page_count=1")));
            // The note of 20000 characters needs about five pages of 4096 bytes. The file would
            // have to grow, which the limit forbids.
            ok = store.add({Name("b.com", std::nullopt, QString(20000, QLatin1Char('n')))},
                           WatchT0());
        } else if (how == QLatin1String("query-only")) {
            // query_only makes SQLite refuse writes on this connection with its read-only error.
            // The file's permissions are not touched, so the row also works for root.
            QVERIFY(ExecuteOnOpenList(QStringLiteral("PRAGMA query_only=1")));
            ok = store.add({Name("b.com")}, WatchT0());
        } else {
            // A good name stands before the bad one, so the call cannot fail merely because
            // nothing in it was usable.
            ok = store.add({Name("b.com"), WatchAddition{QStringLiteral("x"), {}, {}, {}}},
                           WatchT0());
        }
    }
    QVERIFY(!ok);
    const WatchStore::Error error = store.error();
    QCOMPARE(error.kind, kind);
    QCOMPARE(error.library, library);
    const QString prefix =
        QStringLiteral("watch list file %1: ").arg(QDir::toNativeSeparators(path));
    // Where the store has its own wording the whole text is compared. Where SQLite's words lead,
    // the beginning is enough, since more may follow them.
    if (!clause.isEmpty())
        QCOMPARE(error.text, prefix + clause);
    else
        QVERIFY2(error.text.startsWith(prefix + library), qPrintable(error.text));
    QCOMPARE(store.errorString(), error.text);
    // Of the kinds tried here only TableMissing carries an argument, the table's name. It is kept
    // apart from the English text, so a message in other words can still name the table.
    QCOMPARE(error.argument,
             kind == ErrorKind::TableMissing ? QStringLiteral("events") : QString());
    QCOMPARE(store.refusal().kind, refused ? kind : ErrorKind::None);
    QCOMPARE(store.openError() != WatchStore::OpenError::None, refused);
}

namespace {

// Runs `call` in a child process in which the folder is read-only, as a user is to another
// user's folder: a read-only mount of its own where it runs as root (whom file modes do not
// stop), the folder's mode otherwise. The error the call met; nullopt when the child could not
// be made so.
std::optional<WatchStore::Error> InReadOnlyFolder(const QString &folder,
                                                  const std::function<WatchStore::Error()> &call) {
    // The call runs in a child because a mount namespace is entered by the whole process: the test
    // itself must keep a folder it can write to. An exit code and a pipe bring the result back, so
    // the call has to tell all it found through the returned error.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return std::nullopt;
    const QByteArray encoded = QFile::encodeName(folder);
    const bool root = ::geteuid() == 0;
    // For an ordinary user the mode is changed before the fork, and so holds for parent and child
    // until it is put back below. Root skips this, since the mode would not stop it.
    if (!root && ::chmod(encoded.constData(), 0555) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        // The order of the four calls matters. The new mount namespace comes first, then private
        // propagation, so that nothing below reaches the system outside. The folder is bound onto
        // itself to become a mount point, and a second call makes that mount read-only, as Linux
        // ignores the read-only flag in the call that creates a bind mount. If one of them fails,
        // exit code 77 says the folder could not be prepared.
        if (root &&
            (::unshare(CLONE_NEWNS) != 0 ||
             ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
             ::mount(encoded.constData(), encoded.constData(), nullptr, MS_BIND, nullptr) != 0 ||
             ::mount(nullptr, encoded.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                     nullptr) != 0))
            ::_exit(77);
        // The child leaves through _exit. A normal return would carry on with the test in a second
        // process, and exit would run the exit handlers and flush the buffered output it shares
        // with the parent.
        const WatchStore::Error error = call();
        // The text goes through the pipe and the kind becomes the exit code. That works while the
        // kinds stay below 77: 77 and 78 are taken for a failed setup and a text not written
        // whole. The library and argument fields are not sent.
        const QByteArray text = error.text.toUtf8();
        const ssize_t written = ::write(pipeFds[1], text.constData(), size_t(text.size()));
        ::_exit(written == text.size() ? int(error.kind) : 78);
    }
    ::close(pipeFds[1]);
    // A pipe ends when every writing end is closed, so the parent has just closed its own;
    // otherwise read would wait for ever. The pipe is drained before waitpid, because a child
    // blocked on a full pipe would never exit. When fork failed, pid is negative and the loop does
    // not start.
    QByteArray text;
    char buffer[512];
    for (ssize_t n; pid > 0 && (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    const bool waited = pid > 0 && ::waitpid(pid, &status, 0) == pid;
    // The temporary folder can delete its contents later only if it may be written to again. Root
    // has nothing to undo: the mount existed in the child's namespace and went with it.
    if (!root)
        ::chmod(encoded.constData(), 0755);
    // A child ended by a signal has no exit code to read as a kind, so it counts as "could not be
    // tried", like codes 77 and 78. A caller therefore cannot mistake a crash for an error kind.
    if (!waited || !WIFEXITED(status) || WEXITSTATUS(status) >= 77)
        return std::nullopt;
    WatchStore::Error error;
    error.kind = ErrorKind(WEXITSTATUS(status));
    error.text = QString::fromUtf8(text);
    return error;
}

}  // namespace

void TestWatchStore::readOnlyFolder_data() {
    QTest::addColumn<bool>("forReading");
    QTest::addColumn<QString>("clause");
    QTest::newRow("opened to write")
        << false << QStringLiteral("it may only be read here (it or its folder is read-only)");
    QTest::newRow("opened to read, then written")
        << true << QStringLiteral("it may only be read here");
}

// A list the user may not write to: opened to write, it is refused; opened to read, it reads
// and every write fails, both as ReadOnly.
void TestWatchStore::readOnlyFolder() {
    // The list is made and closed while its folder can still be written to, so its contents lie in
    // the main file. Nothing could be merged from a -wal file or created beside the list once the
    // folder is read-only.
    QFETCH(bool, forReading);
    QFETCH(QString, clause);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("watch.sqlite"));
    {
        WatchStore maker;
        QVERIFY(maker.open(path));
        QVERIFY(maker.add({Name("a.com")}, WatchT0()));
    }
    // A QVERIFY in this lambda would report into the child and be lost. A step that goes wrong
    // returns a default error instead, whose kind None fails the comparison with ReadOnly in the
    // parent.
    const std::optional<WatchStore::Error> error =
        InReadOnlyFolder(folder.path(), [&]() -> WatchStore::Error {
            WatchStore store;
            if (!forReading)
                return store.open(path) ? WatchStore::Error() : store.error();
            // Reading must work first: the store says it is read-only and still lists its one
            // name. Only then is the write tried, and its error is the one handed back.
            if (!store.openForReading(path) || !store.isReadOnly() || store.list().size() != 1)
                return WatchStore::Error();
            store.add({Name("b.com")}, WatchT0());
            return store.error();
        });
    // Some systems forbid a new mount namespace even to root, as containers often do. That says
    // nothing about the store, so the row is skipped and not failed.
    if (!error)
        QSKIP("no read-only folder can be made here");
    QCOMPARE(error->kind, ErrorKind::ReadOnly);
    QCOMPARE(error->text,
             QStringLiteral("watch list file %1: %2").arg(QDir::toNativeSeparators(path), clause));
}

// Damage outside the table of names is found by the reading of the whole file that comes
// before the first write of an opening: reads may go on, every write is refused, and the file
// stays as it was.
void TestWatchStore::damagedHistoryRefusedAtFirstWrite_data() {
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("journal");
    // In either journal mode: a list in rollback mode is put in WAL mode only once it is found
    // sound, since the switch rewrites its header.
    QTest::addColumn<int>("version");
    // Four kinds of write in two journal modes give eight rows, and two version 1 rows follow.
    // Between them they cover the ways into the first write: a new writing method needs a row
    // here, and a branch in the test, to be held to the same rule.
    for (const char *journal : {"wal", "delete"}) {
        const QString mode = QLatin1String(journal);
        const int v = kWatchSchemaVersion;
        QTest::addRow("add, %s", journal) << QStringLiteral("add") << mode << v;
        QTest::addRow("remove, %s", journal) << QStringLiteral("remove") << mode << v;
        QTest::addRow("claim a due name, %s", journal) << QStringLiteral("claim") << mode << v;
        QTest::addRow("mark events shown, %s", journal) << QStringLiteral("shown") << mode << v;
    }
    // A version-1 list is brought to this schema at its first write: not when it is damaged.
    QTest::newRow("add, version 1, delete")
        << QStringLiteral("add") << QStringLiteral("delete") << 1;
    QTest::newRow("claim a due name, version 1, wal")
        << QStringLiteral("claim") << QStringLiteral("wal") << 1;
}

void TestWatchStore::damagedHistoryRefusedAtFirstWrite() {
    QFETCH(QString, write);
    QFETCH(QString, journal);
    QFETCH(int, version);
    const QString path = freshPath();
    // The list has 50 names and damage in its stored answers. The table of names is whole, so
    // opening and listing succeed below. The version is read back right after, because the rows
    // for version 1 would prove nothing if the conversion had not taken.
    QVERIFY(WriteListWithDamagedAnswers(path, 50, journal,
                                        version == 1 ? ToVersionOne() : QStringList()));
    QCOMPARE(QueryValue(path, QStringLiteral("PRAGMA user_version")).toInt(), version);
    const QByteArray bytes = FileBytes(path);
    QCOMPARE(SideFiles(path), QStringList());

    {
        WatchStore store;
        QVERIFY2(store.open(path), qPrintable(store.errorString()));
        QCOMPARE(store.list().size(), 50);
        // Nothing due: nothing to write, nothing refused.
        QVERIFY(store.claim(WatchT0().addSecs(60), 10).isEmpty());
        QVERIFY(store.errorString().isEmpty());
        QCOMPARE(store.openError(), WatchStore::OpenError::None);

        // Each method reports failure in its own way: add and markShown return false, remove a
        // negative number and claim an empty list. The claim is made two days on so that names are
        // due and there is something to write, unlike the claim 60 seconds after the start that
        // was allowed above.
        bool written = true;
        if (write == QLatin1String("add"))
            written = store.add({Name("new.com")}, WatchT0());
        else if (write == QLatin1String("remove"))
            written = store.remove({"name-1.com"}) >= 0;
        else if (write == QLatin1String("claim"))
            written = !store.claim(WatchT0().addDays(2), 10).isEmpty();
        else
            written = store.markShown({1});
        QVERIFY(!written);
        QCOMPARE(store.openError(), WatchStore::OpenError::Corrupt);
        QVERIFY2(store.errorString().contains(QLatin1String("damaged")) &&
                     store.errorString().contains(QLatin1String("left as it is")),
                 qPrintable(store.errorString()));
        // Finding the damage closes the list, though it had been open and readable. From here
        // reads return nothing either, and the error names the damage, not a list that was never
        // opened.
        QVERIFY(!store.isOpen());
        QCOMPARE(store.error().kind, ErrorKind::Damaged);
        QVERIFY(!store.error().library.isEmpty());  // quick_check's own words
        QVERIFY(store.errorString().contains(store.error().library));
        QVERIFY(!store.add({Name("later.com")}, WatchT0()));
        // Later calls keep saying why, for the window's dialog to show.
        QVERIFY(store.list().isEmpty());
        QVERIFY2(store.errorString().contains(QLatin1String("damaged")),
                 qPrintable(store.errorString()));
    }
    // Equal bytes rule out more than the refused write. The header was not switched to WAL mode
    // and the version 1 list was not migrated, since both wait until the file is found sound.
    QCOMPARE(FileBytes(path), bytes);
    QCOMPARE(SideFiles(path), QStringList());
}

// The whole file read on a connection of its own (a front end's thread), its result handed to
// the list: a sound file needs no reading at the first write, a damaged one is refused.
void TestWatchStore::fileCheckedApart() {
    const QString sound = freshPath();
    {
        WatchStore store;
        QVERIFY(store.open(sound));
        QVERIFY(store.add({Name("a.com")}, WatchT0()));
    }
    // The result of a check belongs to one opening. The earlier store on this path wrote to it,
    // yet the new one starts unchecked.
    WatchStore store;
    QVERIFY(store.open(sound));
    QVERIFY(!store.isFileChecked());
    const WatchStore::FileCheck soundCheck = WatchStore::checkWholeFile(sound);
    // Two fields are needed: done says the reading came to its end, and damage is empty for a
    // sound file. An empty damage alone could also come from a check that did not finish, so both
    // are looked at.
    QVERIFY(soundCheck.done);
    QCOMPARE(soundCheck.damage, QString());
    store.acceptFileCheck(soundCheck);
    QVERIFY(store.isFileChecked());
    QVERIFY(store.add({Name("b.com")}, WatchT0()));

    // As the window does it, in either journal mode: nothing is changed or left beside it.
    for (const QString &journal : {QStringLiteral("wal"), QStringLiteral("delete")}) {
        const QString damaged = freshPath() + QStringLiteral("-damaged");
        QVERIFY(WriteListWithDamagedAnswers(damaged, 20, journal));
        const QByteArray before = FileBytes(damaged);
        WatchStore other;
        QVERIFY(other.open(damaged));
        const WatchStore::FileCheck damagedCheck = WatchStore::checkWholeFile(damaged);
        QVERIFY(damagedCheck.done);
        QVERIFY(!damagedCheck.damage.isEmpty());
        // Handing over a finding of damage refuses the list at once, without waiting for a write.
        // The add that follows fails because the store is closed by then.
        other.acceptFileCheck(damagedCheck);
        QVERIFY(!other.isOpen());
        QCOMPARE(other.openError(), WatchStore::OpenError::Corrupt);
        QVERIFY(!other.add({Name("c.com")}, WatchT0()));
        QCOMPARE(FileBytes(damaged), before);
        QCOMPARE(SideFiles(damaged), QStringList());
    }

    // A sound list in rollback mode is read as it is, and put in WAL mode by its first write.
    const QString rollback = freshPath();
    {
        WatchStore writer;
        QVERIFY(writer.open(rollback));
        QVERIFY(writer.add({Name("a.com")}, WatchT0()));
    }
    QCOMPARE(QueryValue(rollback, QStringLiteral("PRAGMA journal_mode=DELETE")).toString(),
             QStringLiteral("delete"));
    const QByteArray rollbackBytes = FileBytes(rollback);
    WatchStore reader;
    QVERIFY(reader.open(rollback));
    QCOMPARE(reader.list().size(), 1);
    QCOMPARE(FileBytes(rollback), rollbackBytes);
    QCOMPARE(SideFiles(rollback), QStringList());
    // No check was handed to this store, so its first write reads the file through by itself and,
    // finding it sound, changes to WAL mode before it adds the name. Opening and listing had left
    // the bytes as they were.
    QVERIFY2(reader.add({Name("b.com")}, WatchT0()), qPrintable(reader.errorString()));
    QCOMPARE(FileBytes(rollback).at(18), char(2));  // the header's WAL mark
    QCOMPARE(reader.list().size(), 2);
}

// A new list is moved into place only where nothing is: another process's list that got there
// first is kept whole.
// A list of version 1 is read as it is, even where it may not be written, and brought to this
// schema at its first write with its history kept: the old checks keep their English reasons,
// a new check keeps its code and arguments.
void TestWatchStore::versionOneListMigrated() {
    // A folder of its own is used because InReadOnlyFolder may take away its write permission for
    // a while, which must not touch the lists other tests keep in the shared folder.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("watch.sqlite"));
    QVERIFY(WriteVersionOneList(path));
    const QByteArray before = FileBytes(path);

    // Read as an immutable file, where it may not be written.
    const std::optional<WatchStore::Error> readOnly =
        InReadOnlyFolder(folder.path(), [&]() -> WatchStore::Error {
            WatchStore store;
            WatchStore::Error error;
            if (!store.openForReading(path))
                return store.error();
            // The kind Failed is borrowed to say that the list opened but held the wrong things.
            // Opening errors are passed on as they are, so the comparison in the parent tells the
            // cases apart.
            if (!store.isReadOnly() || !VersionOneChecksIntact(store.history("a.com")) ||
                store.list().size() != 1)
                error.kind = ErrorKind::Failed;
            return error;
        });
    // Unlike readOnlyFolder, the test goes on when no such folder can be made: the migration below
    // does not depend on it, so a note is enough.
    if (readOnly)
        QCOMPARE(readOnly->kind, ErrorKind::None);
    else
        qInfo("no read-only folder can be made here: the immutable reading is not tried");
    QCOMPARE(FileBytes(path), before);

    const QDateTime now = WatchT0().addDays(1);
    // A reason of two steps, each with its arguments, whose last argument holds quotation marks, a
    // dash and Cyrillic letters. It comes back equal only if nesting, escaping and encoding all
    // survive the two columns.
    ErrorReason reason = ErrorReason::twoSteps(
        ReasonCode::WhoisThenRdap,
        ErrorReason(ReasonCode::ConnectTimeout, {QStringLiteral("10000")}),
        ErrorReason(ReasonCode::HttpStatus,
                    {QStringLiteral("503"), QStringLiteral("Service \"Unavailable\" — später")}));
    {
        WatchStore store;
        QVERIFY2(store.open(path), qPrintable(store.errorString()));
        QVERIFY(VersionOneChecksIntact(store.history("a.com")));
        QCOMPARE(FileBytes(path), before);  // reading writes nothing

        // The claim is the first write of this opening, so the migration happens inside it; the
        // version read by path directly afterwards shows that it is complete. The old row was due
        // at WatchT0(), a day earlier.
        const QList<WatchClaim> claims = store.claim(now, 1, WatchStore::Claiming::All);
        QCOMPARE(claims.size(), 1);
        QCOMPARE(QueryValue(path, QStringLiteral("PRAGMA user_version")).toInt(),
                 kWatchSchemaVersion);
        WatchCheck check;
        check.time = now;
        check.nResult = RESULT_TIMEOUT;
        // Both forms are stored: the code with its arguments, and the English text made from it.
        // The old checks have the text alone, which is why readers must cope with a null
        // errorReason.
        check.errorReason = reason;
        check.reason = reason.text();
        QVERIFY2(store.record(claims.first(), check, now), qPrintable(store.errorString()));
        // Looked at twice, here through the store that wrote it and below through a new one. The
        // second look shows that the check and its reason came from the file and not from memory.
        const QList<WatchHistoryEntry> history = store.history("a.com");
        QCOMPARE(history.size(), 3);
        QCOMPARE(history.first().check.errorReason, reason);
    }
    WatchStore store;
    QVERIFY(store.open(path));
    const QList<WatchHistoryEntry> history = store.history("a.com");
    QCOMPARE(history.size(), 3);
    QVERIFY(VersionOneChecksIntact(history));
    QCOMPARE(history.first().check.errorReason, reason);
    QCOMPARE(history.first().check.reason, reason.text());
    QCOMPARE(history.first().check.nResult, RESULT_TIMEOUT);
    QCOMPARE(store.list().size(), 1);
    // The old list had no names_scheduled index, so finding one now shows that the migration adds
    // missing indexes as well as columns.
    QCOMPARE(QueryValue(path, QStringLiteral("SELECT count(*) FROM sqlite_master"
                                             " WHERE name = 'names_scheduled'"))
                 .toInt(),
             1);
}

// A list of schema 2 is read as it is, its names in no group, and brought to this schema at its
// first write with every name, check and event kept.
void TestWatchStore::versionTwoListMigrated() {
    const QString path = freshPath();
    const QDateTime t0 = WatchT0();
    {
        WatchStore store;
        QVERIFY(store.open(path));
        QVERIFY(store.add({Name("a.com", 7 * 86400, QStringLiteral("mine")), Name("b.com")}, t0));
        // On day 0 a.com is registered and b.com free, which gives two baseline events. On day 1
        // both are registered, which is news for b.com alone. Claiming::All is needed because
        // a.com has an interval of seven days and would not be due on day 1.
        for (int day = 0; day < 2; ++day) {
            const QDateTime now = t0.addDays(day);
            for (const WatchClaim &claim : store.claim(now, 2, WatchStore::Claiming::All)) {
                WatchCheck check = TakenCheck(now, "answer of " + claim.requestAscii);
                if (day == 0 && claim.requestAscii == "b.com")
                    check = WatchCheck{now, RESULT_NO_MATCH, {}, {}, AnswerSource::Whois, {}, {}};
                QVERIFY(store.record(claim, check, now));
            }
        }
    }
    QVERIFY(ExecuteAll(path, ToVersionTwo()));
    QCOMPARE(QueryValue(path, QStringLiteral("PRAGMA user_version")).toInt(), 2);
    const QByteArray before = FileBytes(path);

    // Used before and after the migration. Names in a group are taken out first, so aa.com, added
    // later, does not disturb the comparison, while a.com and b.com must both still be there with
    // no group.
    const auto intact = [&](const WatchStore &store) {
        QList<WatchedName> names = store.list();
        names.removeIf([](const WatchedName &name) { return !name.group.isEmpty(); });
        QCOMPARE(Requests(names), (QStringList{QStringLiteral("a.com"), QStringLiteral("b.com")}));
        QCOMPARE(names[0].intervalSeconds, 7 * 86400);
        QCOMPARE(names[0].note, QStringLiteral("mine"));
        QCOMPARE(names[0].group, QString());
        QCOMPARE(names[1].nLastResult, RESULT_MATCH);
        QCOMPARE(store.history("a.com").size(), 2);
        // a.com gave the same answer on both days. The newest check still finds its bytes,
        // although an unchanged answer is not stored a second time.
        QCOMPARE(store.answer(store.history("a.com").first().id), QByteArray("answer of a.com"));
        const QList<WatchStoredEvent> events = store.events(t0);
        QCOMPARE(events.size(), 3);  // two baselines, then b.com registered
        QCOMPARE(events[2].event.kind, WatchEventKind::Taken);
        QCOMPARE(events[2].event.registrar, QStringLiteral("Registrar A"));
        QCOMPARE(events[2].event.group, QString());
    };
    {
        // Read without a write: nothing changes on disk, the list has no groups.
        WatchStore store;
        // The file has no group columns at this point. listGroup must answer with an empty list
        // and no error, and may not add the columns to be able to ask.
        QVERIFY2(store.openForReading(path), qPrintable(store.errorString()));
        intact(store);
        QCOMPARE(store.listGroup(QStringLiteral("a.com")).size(), 0);
        QVERIFY(store.errorString().isEmpty());
        QCOMPARE(FileBytes(path), before);
    }
    {
        WatchStore store;
        QVERIFY(store.open(path));
        // The first write of this opening, which therefore also migrates the list. Two members are
        // given, but b.com is watched already and is left without a group, so the count is 1.
        QCOMPARE(store.addGroup(QStringLiteral("a.com"),
                                {Member("aa.com", "repetition"), Member("b.com", "omission")},
                                t0.addDays(2)),
                 1);
        QCOMPARE(QueryValue(path, QStringLiteral("PRAGMA user_version")).toInt(),
                 kWatchSchemaVersion);
        intact(store);
        QCOMPARE(Requests(store.listGroup(QStringLiteral("a.com"))),
                 QStringList{QStringLiteral("aa.com")});
    }
    QCOMPARE(QueryValue(path, QStringLiteral("SELECT count(*) FROM sqlite_master"
                                             " WHERE name = 'names_group'"))
                 .toInt(),
             1);
}

// A group's names are added once, listed and removed together; names watched before stay as
// they were, in their own group or none.
void TestWatchStore::groupsAddedListedRemoved() {
    const QString path = freshPath();
    WatchStore store;
    QVERIFY(store.open(path));
    const QDateTime t0 = WatchT0();
    QVERIFY(store.add({Name("exampel.com", 3600, QStringLiteral("by hand"))}, t0));
    QCOMPARE(store.addGroup(QStringLiteral("other.net"), {Member("examples.com", "plural")}, t0),
             1);
    // Five members, of which two end up added. exampel.com was added by hand and examples.com
    // belongs to other.net, so both stay as they are; exmple.com is given twice and counts once;
    // the xn-- name is new. A second identical call finds them all watched and adds 0.
    const QList<WatchGroupMember> members{
        Member("exampel.com", "transposition"), Member("examples.com", "plural"),
        Member("exmple.com", "omission"), Member("xn--exmple-cua.com", "homoglyph"),
        Member("exmple.com", "omission")};
    const QDateTime t1 = t0.addSecs(60);
    QCOMPARE(store.addGroup(QStringLiteral("example.com"), members, t1), 2);
    // Again: every name is watched now.
    QCOMPARE(store.addGroup(QStringLiteral("example.com"), members, t1), 0);

    // The group is asked for in another spelling of upper and lower case than it was added in. It
    // is found all the same, and its names carry the spelling it was added with.
    const QList<WatchedName> group = store.listGroup(QStringLiteral("EXAMPLE.com"), t1);
    QCOMPARE(Requests(group),
             (QStringList{QStringLiteral("exmple.com"), QStringLiteral("xn--exmple-cua.com")}));
    QCOMPARE(group[0].group, QStringLiteral("example.com"));
    QCOMPARE(group[0].groupKind, QStringLiteral("omission"));
    QCOMPARE(group[1].groupKind, QStringLiteral("homoglyph"));
    QCOMPARE(group[0].nextDue, t1);  // due at once
    QCOMPARE(group[0].intervalSeconds, kWatchDefaultIntervalSeconds);
    const auto byHand = store.find("exampel.com");
    QVERIFY(byHand);
    QCOMPARE(byHand->group, QString());
    QCOMPARE(byHand->intervalSeconds, 3600);
    QCOMPARE(byHand->note, QStringLiteral("by hand"));
    QCOMPARE(store.find("examples.com")->group, QStringLiteral("other.net"));
    QCOMPARE(store.list().size(), 4);

    // Their checks go with them; the other names' stay.
    for (const WatchClaim &claim : store.claim(t1, 10))
        QVERIFY(store.record(claim, TakenCheck(t1), t1));
    // All four names are due at t1, the two older ones since t0, so each has one check and one
    // baseline event. Removing the group takes two of each away, which leaves the counts of 2
    // below.
    QCOMPARE(Count(path, "checks"), 4);
    // A group that does not exist removes 0 names. That is an answer and not a failure, just as
    // for the group already removed at the end.
    QCOMPARE(store.removeGroup(QStringLiteral("nothing.com")), 0);
    QCOMPARE(store.removeGroup(QStringLiteral("Example.COM")), 2);
    QCOMPARE(Requests(store.list()),
             (QStringList{QStringLiteral("exampel.com"), QStringLiteral("examples.com")}));
    QCOMPARE(Count(path, "checks"), 2);
    QCOMPARE(Count(path, "events"), 2);
    QCOMPARE(store.listGroup(QStringLiteral("example.com")).size(), 0);
    QCOMPARE(store.removeGroup(QStringLiteral("example.com")), 0);
}

// A name that cannot be watched fails the whole group: nothing of it is added.
void TestWatchStore::groupAddIsOneTransaction() {
    // The good member stands first, so an implementation that inserted as it went and stopped at
    // the bad one would leave exmple.com behind. The result -1 means failure, to be told from 0,
    // which means no name was new.
    WatchStore store;
    QVERIFY(openFresh(store));
    const QList<WatchGroupMember> members{Member("exmple.com", "omission"),
                                          WatchGroupMember{Name(""), QStringLiteral("plural")}};
    QCOMPARE(store.addGroup(QStringLiteral("example.com"), members, WatchT0()), -1);
    QCOMPARE(store.error().kind, ErrorKind::NoRequestForm);
    QCOMPARE(store.list().size(), 0);
}

// A member's checks as the watch run writes them: a lookalike registered when it is added is
// the baseline (`first`, MATCH); only a registration found later is `taken`, which names the
// group, the kind, the registrar and the creation date, as the store gives it back.
void TestWatchStore::groupMemberEvents_data() {
    QTest::addColumn<QList<int>>("verdicts");  // one check a day
    QTest::addColumn<QStringList>("kinds");    // the events, in order
    QTest::newRow("taken when added")
        << QList<int>{RESULT_MATCH, RESULT_MATCH} << QStringList{QStringLiteral("first")};
    QTest::newRow("registered later")
        << QList<int>{RESULT_NO_MATCH, RESULT_NO_MATCH, RESULT_MATCH, RESULT_MATCH}
        << QStringList{QStringLiteral("first"), QStringLiteral("taken")};
    QTest::newRow("taken, freed, taken again")
        << QList<int>{RESULT_MATCH, RESULT_NO_MATCH, RESULT_MATCH}
        << QStringList{QStringLiteral("first"), QStringLiteral("freed"), QStringLiteral("taken")};
    // An ERROR settles nothing about the name, so it sets no baseline. The MATCH of the next day
    // is then the first settled state and is reported as first, not as taken.
    QTest::newRow("unsettled first, then taken: still the baseline")
        << QList<int>{RESULT_ERROR, RESULT_MATCH} << QStringList{QStringLiteral("first")};
}

// Each verdict is one daily check, and the default interval of a day makes the name due exactly
// then. In the row "registered later", day 0 gives first, day 1 nothing, day 2 taken and day 3
// nothing again.
void TestWatchStore::groupMemberEvents() {
    QFETCH(QList<int>, verdicts);
    QFETCH(QStringList, kinds);
    WatchStore store;
    QVERIFY(openFresh(store));
    const QDateTime t0 = WatchT0();
    QCOMPARE(store.addGroup(QStringLiteral("example.com"), {Member("exmple.com", "omission")}, t0),
             1);
    QStringList found;
    QString takenCreated;
    for (int day = 0; day < verdicts.size(); ++day) {
        const QDateTime now = t0.addDays(day);
        const QList<WatchClaim> claims = store.claim(now, 1);
        QCOMPARE(claims.size(), 1);
        WatchCheck check = TakenCheck(now);
        // The creation date changes with the day, so day 2 has 2026-03-03. The event is thereby
        // shown to carry the date of the very check that found the registration. The pattern has
        // room for one digit, enough for rows of up to nine days.
        check.fields.created = QStringLiteral("2026-03-0%1T00:00:00Z").arg(day + 1);
        check.nResult = verdicts.at(day);
        if (check.nResult != RESULT_MATCH)
            check.fields = {};
        // record returns an optional list: no value means the write failed, an empty list means it
        // was written with nothing to report. QVERIFY accepts the empty one, which is the usual
        // case for an unchanged name.
        const auto events = store.record(claims.first(), check, now);
        QVERIFY(events);
        for (const WatchEvent &event : *events) {
            found.append(WatchEventKindName(event.kind));
            QCOMPARE(event.group, QStringLiteral("example.com"));
            QCOMPARE(event.groupKind, QStringLiteral("omission"));
            const bool taken = event.kind == WatchEventKind::Taken;
            // Registrar and creation date belong to taken events here. A first event leaves both
            // empty even when the check was a MATCH that had them.
            QCOMPARE(event.registrar, taken ? QStringLiteral("Registrar A") : QString());
            QCOMPARE(event.created, taken ? check.fields.created : QString());
            if (taken)
                takenCreated = event.created;
        }
    }
    QCOMPARE(found, kinds);
    // Read back as the dialog reads them.
    const QList<WatchStoredEvent> stored = store.events(t0);
    QCOMPARE(stored.size(), kinds.size());
    const WatchEvent &last = stored.constLast().event;
    QCOMPARE(WatchEventKindName(last.kind), kinds.constLast());
    QCOMPARE(last.group, QStringLiteral("example.com"));
    QCOMPARE(last.groupKind, QStringLiteral("omission"));
    if (last.kind == WatchEventKind::Taken) {
        QCOMPARE(last.registrar, QStringLiteral("Registrar A"));
        QCOMPARE(last.created, takenCreated);
        QVERIFY(!takenCreated.isEmpty());
    }
}

// The strings are compared exactly, so they fix the stored form. No reason gives an empty code but
// "[]" as arguments, never an empty string. For two steps each is an object with args before code,
// and that order is part of the expected text.
void TestWatchStore::reasonColumns_data() {
    QTest::addColumn<ErrorReason>("reason");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("args");
    QTest::newRow("none") << ErrorReason() << QString() << QStringLiteral("[]");
    QTest::newRow("no arguments") << ErrorReason(ReasonCode::ConnectionRefused)
                                  << QStringLiteral("connection_refused") << QStringLiteral("[]");
    QTest::newRow("arguments as given")
        << ErrorReason(ReasonCode::Reserved,
                       {QStringLiteral("reserved"), QStringLiteral("Status: \"予約\", [1]")})
        << QStringLiteral("reserved")
        << QStringLiteral("[\"reserved\",\"Status: \\\"予約\\\", [1]\"]");
    QTest::newRow("two protocols")
        << ErrorReason::twoSteps(ReasonCode::RdapThenWhois,
                                 ErrorReason(ReasonCode::NotJson,
                                             {QStringLiteral("unterminated"), QStringLiteral("7")}),
                                 ErrorReason(ReasonCode::EmptyAnswer))
        << QStringLiteral("rdap_then_whois")
        << QStringLiteral(
               "[{\"args\":[\"unterminated\",\"7\"],\"code\":\"not_json\"},"
               "{\"args\":[],\"code\":\"empty_answer\"}]");
}

// A reason written as its two columns reads back the same.
void TestWatchStore::reasonColumns() {
    QFETCH(ErrorReason, reason);
    QFETCH(QString, code);
    QFETCH(QString, args);
    QCOMPARE(ReasonCodeName(reason.code), code);
    QCOMPARE(WatchReasonArgsJson(reason), args);
    // The way back is tested with the expected strings and not with the output of the two
    // functions above, so a matching mistake in both directions cannot hide.
    QCOMPARE(WatchReasonFromColumns(code, args), reason);
    // A code this program does not know (a later one) reads as none; the text stays the word.
    QVERIFY(WatchReasonFromColumns(QStringLiteral("later_code"), args).isNull());
}

void TestWatchStore::moveNeverReplaces() {
    const QString from = freshPath() + QStringLiteral("-new");
    const QString to = freshPath();
    QVERIFY(WriteFileBytes(from, "new list"));
    QVERIFY(WriteFileBytes(to, "the other process's list"));
    QString error;
    // TargetExists is kept apart from Failed, so the caller can tell losing a race, where the
    // other list is to be used, from a real error. Both files must be as they were, the new one
    // included.
    QCOMPARE(MoveNoReplace(from, to, &error), MoveResult::TargetExists);
    QCOMPARE(FileBytes(to), QByteArray("the other process's list"));
    QCOMPARE(FileBytes(from), QByteArray("new list"));

    QVERIFY(QFile::remove(to));
    QCOMPARE(MoveNoReplace(from, to, &error), MoveResult::Moved);
    QCOMPARE(FileBytes(to), QByteArray("new list"));
    QVERIFY(!QFile::exists(from));
    // The source was moved away one step earlier, so the same call now fails, and this time it
    // must fill in the error text.
    QCOMPARE(MoveNoReplace(from, to, &error), MoveResult::Failed);  // nothing to move
    QVERIFY(!error.isEmpty());
}

void TestWatchStore::addListFind() {
    WatchStore store;
    QVERIFY(openFresh(store));
    const QDateTime t0 = WatchT0();
    // The names are given out of order on purpose. list() sorts them by request form, so blog.com
    // comes first, and shop.net stands before short.jp because p comes before r.
    QVERIFY(store.add({Name("shop.net", 6 * 3600, QStringLiteral("for the shop")), Name("blog.com"),
                       Name("short.jp", 1800)},
                      t0));
    QList<WatchedName> names = store.list();
    QCOMPARE(names.size(), 3);
    QCOMPARE(names[0].requestAscii, QByteArray("blog.com"));
    QCOMPARE(names[1].requestAscii, QByteArray("shop.net"));
    QCOMPARE(names[2].requestAscii, QByteArray("short.jp"));
    QCOMPARE(names[0].intervalSeconds, kWatchDefaultIntervalSeconds);
    QCOMPARE(names[0].note, QString());
    QCOMPARE(names[1].intervalSeconds, 6 * 3600);
    QCOMPARE(names[1].note, QStringLiteral("for the shop"));
    QCOMPARE(names[2].intervalSeconds, kWatchMinIntervalSeconds);  // raised to an hour
    for (const WatchedName &name : names) {
        QCOMPARE(name.added, t0);
        QCOMPARE(name.nextDue, t0);  // due at once: its first check sets the baseline
        QVERIFY(!name.lastChecked.isValid());
    }

    // Added again: the interval and note given replace the old, the rest stays.
    const QDateTime t1 = t0.addSecs(60);
    // SHOP.NET is found as shop.net, whatever the case, and keeps its first typed form, its note
    // and its time of adding; its interval alone changes. For blog.com it is the other way round,
    // with a new note and the old interval. The count stays at three.
    QVERIFY(
        store.add({WatchAddition{QStringLiteral("SHOP.NET"), "SHOP.NET", 7 * 86400, std::nullopt},
                   Name("blog.com", std::nullopt, QStringLiteral("later"))},
                  t1));
    names = store.list();
    QCOMPARE(names.size(), 3);
    const auto shop = store.find("shop.net");
    QVERIFY(shop);
    QCOMPARE(shop->typed, QStringLiteral("shop.net"));
    QCOMPARE(shop->intervalSeconds, 7 * 86400);
    QCOMPARE(shop->note, QStringLiteral("for the shop"));
    QCOMPARE(shop->added, t0);
    const auto blog = store.find("BLOG.com");
    QVERIFY(blog);
    QCOMPARE(blog->intervalSeconds, kWatchDefaultIntervalSeconds);
    QCOMPARE(blog->note, QStringLiteral("later"));
    QVERIFY(!store.find("other.com"));
    QCOMPARE(store.errorString(), QString());
    // All or none: a name without its request form stops the whole call.
    QVERIFY(!store.add(
        {Name("fourth.com"), WatchAddition{QStringLiteral("x"), QByteArray(), {}, {}}}, t1));
    // The good name fourth.com stood before the bad one in the same call, so finding it here would
    // mean the call had been written in part.
    QVERIFY(!store.find("fourth.com"));
    QCOMPARE(store.list().size(), 3);
}

void TestWatchStore::remove() {
    WatchStore store;
    QVERIFY(openFresh(store));
    QVERIFY(store.add({Name("a.com"), Name("b.com"), Name("c.com")}, WatchT0()));
    const QList<WatchClaim> claims = store.claim(WatchT0(), 10);
    QCOMPARE(claims.size(), 3);
    for (const WatchClaim &claim : claims)
        QVERIFY(store.record(claim, TakenCheck(WatchT0(), "answer"), WatchT0()));

    // Three names are given and two are removed: C.COM matches c.com, and never.com is not
    // watched. The result counts what was removed, and an unknown name is no error.
    QCOMPARE(store.remove({"a.com", "C.COM", "never.com"}), 2);
    QCOMPARE(store.list().size(), 1);
    QCOMPARE(store.list()[0].requestAscii, QByteArray("b.com"));
    QCOMPARE(store.remove({"a.com"}), 0);
    // Nothing of a removed name stays behind: watched again, it starts anew.
    QVERIFY(store.add({Name("a.com")}, WatchT0()));
    QCOMPARE(store.history("a.com").size(), 0);
    // Of the three baseline events only b.com's is left, and the same holds for the checks and
    // answers counted below. a.com is watched again but has not been checked, so it adds nothing
    // to any of them.
    QCOMPARE(store.events(WatchT0()).size(), 1);  // b.com's first
    QCOMPARE(Count(store.path(), "checks"), 1);
    QCOMPARE(Count(store.path(), "answers"), 1);
}

void TestWatchStore::dueTimes() {
    WatchStore store;
    QVERIFY(openFresh(store));
    const QDateTime t0 = WatchT0();
    // An empty list has no next due time, which is told by an invalid QDateTime and not by some
    // far date.
    QVERIFY(!store.nextDue().isValid());
    QVERIFY(store.add({Name("a.com", 6 * 3600), Name("b.com")}, t0));
    QCOMPARE(store.nextDue(), t0);
    // One millisecond early nothing is due, while at t0 itself the names are, so the limit is
    // inclusive. A maximum of 0 or below takes nothing, even when names are due.
    QCOMPARE(store.claim(t0.addMSecs(-1), 10).size(), 0);
    QCOMPARE(store.claim(t0, 0).size(), 0);
    QCOMPARE(store.claim(t0, -1).size(), 0);

    // The check runs 90 seconds late. The next due time counts from the check and not from the
    // time it was due, so a.com comes up at t1 plus six hours. nextDue() then gives the earlier of
    // the two names.
    const QDateTime t1 = t0.addSecs(90);
    const QList<WatchClaim> claims = store.claim(t1, 10);
    QCOMPARE(claims.size(), 2);
    for (const WatchClaim &claim : claims)
        QVERIFY(store.record(claim, TakenCheck(t1), t1));
    QCOMPARE(store.find("a.com")->nextDue, t1.addSecs(6 * 3600));
    QCOMPARE(store.find("b.com")->nextDue, t1.addSecs(86400));
    QCOMPARE(store.find("b.com")->lastChecked, t1);
    QCOMPARE(store.nextDue(), t1.addSecs(6 * 3600));

    QCOMPARE(store.claim(t1.addSecs(6 * 3600).addMSecs(-1), 10).size(), 0);
    const QList<WatchClaim> due = store.claim(t1.addSecs(6 * 3600), 10);
    QCOMPARE(due.size(), 1);
    QCOMPARE(due[0].requestAscii, QByteArray("a.com"));
    // Given back without a check, the name keeps its due time. At t2, two hours after t1, it is
    // not due yet, so the claim further down gets b.com alone.
    QVERIFY(store.release(due[0]));

    // A new interval counts from the last check.
    QVERIFY(store.add({Name("b.com", 2 * 3600)}, t1.addSecs(60)));
    // The interval was changed 60 seconds after the check, yet the two hours run from t1, the
    // check itself.
    QCOMPARE(store.find("b.com")->nextDue, t1.addSecs(2 * 3600));
    // A failed check is tried again at the next due time too.
    const QDateTime t2 = t1.addSecs(2 * 3600);
    const QList<WatchClaim> again = store.claim(t2, 1);
    QCOMPARE(again.size(), 1);
    QCOMPARE(again[0].requestAscii, QByteArray("b.com"));
    WatchCheck failed;
    failed.time = t2;
    failed.reason = QStringLiteral("connection refused");
    QVERIFY(store.record(again[0], failed, t2));
    QCOMPARE(store.find("b.com")->nextDue, t2.addSecs(2 * 3600));
    QCOMPARE(store.find("b.com")->lastReason, QStringLiteral("connection refused"));
}

void TestWatchStore::claimsAreExclusive() {
    const QString path = freshPath();
    // Two stores with connections of their own on one file behave as two processes would: neither
    // learns of the other's claims except through the file.
    WatchStore first;
    WatchStore second;
    QVERIFY(first.open(path));
    QVERIFY(second.open(path));
    const QDateTime t0 = WatchT0();
    QVERIFY(first.add({Name("a.com"), Name("b.com")}, t0));
    QVERIFY(second.add({Name("later.com")}, t0.addSecs(3600)));  // not due at t0

    // Of the two due names the first store takes one and the second gets the other, though it
    // asked for ten. Asking for all names adds later.com, which is not due, but still none that is
    // held.
    const QList<WatchClaim> mine = first.claim(t0, 1);
    QCOMPARE(mine.size(), 1);
    const QList<WatchClaim> theirs = second.claim(t0, 10);
    QCOMPARE(theirs.size(), 1);
    QVERIFY(theirs[0].requestAscii != mine[0].requestAscii);
    QCOMPARE(second.claim(t0, 10).size(), 0);
    // All names, due or not, but never one another holds.
    const QList<WatchClaim> rest = second.claim(t0, 10, WatchStore::Claiming::All);
    QCOMPARE(rest.size(), 1);
    QCOMPARE(rest[0].requestAscii, QByteArray("later.com"));

    // A lease that ran out frees the name; the late report of the claim it lost is dropped,
    // and the new holder's check is the one written.
    const QDateTime late = t0.addSecs(kWatchDefaultLeaseSeconds);
    // With a lease of L seconds taken at t0, the name is held until just before t0 + L and free at
    // t0 + L exactly. The second store then gets a.com and b.com; later.com does not come along,
    // as it is not due before t0 + 3600.
    QCOMPARE(second.claim(late.addMSecs(-1), 10).size(), 0);
    const QList<WatchClaim> retaken = second.claim(late, 10);
    QCOMPARE(retaken.size(), 2);
    WatchStore::Dropped dropped = WatchStore::Dropped::No;
    // A report that comes too late is no failure: record returns a list, an empty one, and tells
    // through dropped why nothing was written. The history stays empty and the due time stays t0,
    // so the name is still to be checked.
    const auto lateEvents = first.record(mine[0], TakenCheck(late), late, &dropped);
    QVERIFY(lateEvents && lateEvents->isEmpty());
    QCOMPARE(dropped, WatchStore::Dropped::NotHeld);
    QCOMPARE(first.history(mine[0].requestAscii).size(), 0);
    QCOMPARE(first.find(mine[0].requestAscii)->nextDue, t0);
    QVERIFY(second.release(retaken[0]));
    QVERIFY(second.release(retaken[1]));
    // Given back, a name is free at once; a release with a stale token frees nothing.
    const QList<WatchClaim> back = first.claim(late, 10);
    QCOMPARE(back.size(), 2);  // the late report was not written: both are due still
    // This claim dates from t0, and its name has since been claimed anew, released and taken by
    // the first store. The release returns true but changes nothing, because the token no longer
    // matches; the claim after it gets no name.
    QVERIFY(second.release(theirs[0]));
    QCOMPARE(second.claim(late, 10).size(), 0);
}

void TestWatchStore::renewedLeaseHolds() {
    const QString path = freshPath();
    WatchStore first;
    WatchStore second;
    QVERIFY(first.open(path));
    QVERIFY(second.open(path));
    const QDateTime t0 = WatchT0();
    QVERIFY(first.add({Name("a.com"), Name("b.com")}, t0));
    const QList<WatchClaim> mine = first.claim(t0, 10);
    QCOMPARE(mine.size(), 2);

    // Renewed before it ran out, the lease lasts from the renewal.
    const QDateTime renewed = t0.addSecs(kWatchDefaultLeaseSeconds - 1);
    QVERIFY(first.renew(mine, renewed));
    QCOMPARE(second.claim(t0.addSecs(kWatchDefaultLeaseSeconds), 10).size(), 0);
    const QDateTime ends = renewed.addSecs(kWatchDefaultLeaseSeconds);
    QCOMPARE(second.claim(ends.addMSecs(-1), 10).size(), 0);
    // Both leases are over, but only one name is taken, so that the renewal below meets both
    // cases: a name now held by another, and one whose lease ran out with nobody taking it.
    const QList<WatchClaim> theirs = second.claim(ends, 1);
    QCOMPARE(theirs.size(), 1);

    // A renewal after another took the name leaves the new holder's lease alone.
    QVERIFY(first.renew(mine, ends.addSecs(60)));
    // The late renewal carried the free name on to ends + 60 + L, and left the other's lease
    // ending at ends + L. At ends + L just that one can be claimed. Two names would mean the
    // renewal did nothing, and none that it had lengthened the second store's lease.
    const QList<WatchClaim> back = second.claim(ends.addSecs(kWatchDefaultLeaseSeconds), 10);
    QCOMPARE(back.size(), 1);
    QCOMPARE(back[0].requestAscii, theirs[0].requestAscii);
}

void TestWatchStore::checkCutShort() {
    const QString path = freshPath();
    const QDateTime t0 = WatchT0();
    {
        WatchStore store;
        QVERIFY(store.open(path));
        QVERIFY(store.add({Name("a.com")}, t0));
        const QList<WatchClaim> claims = store.claim(t0, 1);
        QCOMPARE(claims.size(), 1);
        QVERIFY(store.record(claims[0], TakenCheck(t0, "first answer"), t0));
        // The claim is left open and the store closed. Closing does not give names back, so the
        // lease in the file is all that a later process finds.
        QCOMPARE(store.claim(t0.addDays(1), 1).size(), 1);
        // The process ends before the check does: nothing is reported back.
    }
    WatchStore store;
    QVERIFY(store.open(path));
    const auto name = store.find("a.com");
    QVERIFY(name);
    QCOMPARE(name->lastChecked, t0);
    // Claiming alone does not move the due time; recording does. A check that never reported
    // therefore leaves its name due, and the name is picked up once the lease has run out, counted
    // from the claim and not from the reopening.
    QCOMPARE(name->nextDue, t0.addDays(1));
    QCOMPARE(store.history("a.com").size(), 1);
    QCOMPARE(store.claim(t0.addDays(1).addSecs(60), 1).size(), 0);  // still held
    const QDateTime expired = t0.addDays(1).addSecs(kWatchDefaultLeaseSeconds);
    const QList<WatchClaim> claims = store.claim(expired, 1);
    QCOMPARE(claims.size(), 1);
    // The state before the lost check is the baseline still: an unchanged answer reports nothing.
    const auto events = store.record(claims[0], TakenCheck(expired, "first answer"), expired);
    QVERIFY(events);
    QCOMPARE(events->size(), 0);
}

// A check is written only under the claim that took it, to the name it was taken for.
void TestWatchStore::recordAfterRemove_data() {
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<WatchStore::Dropped>("dropped");
    QTest::newRow("removed") << QStringLiteral("remove") << WatchStore::Dropped::Removed;
    // The highest id is given again to the next name added.
    QTest::newRow("removed, another added under its id")
        << QStringLiteral("remove-add") << WatchStore::Dropped::Removed;
    QTest::newRow("given back") << QStringLiteral("release") << WatchStore::Dropped::NotHeld;
    QTest::newRow("taken by another claim after its lease")
        << QStringLiteral("retake") << WatchStore::Dropped::NotHeld;
}

void TestWatchStore::recordAfterRemove() {
    QFETCH(QString, meanwhile);
    QFETCH(WatchStore::Dropped, dropped);
    WatchStore store;
    QVERIFY(openFresh(store));
    QVERIFY(store.add({Name("a.com")}, WatchT0()));
    const QList<WatchClaim> claims = store.claim(WatchT0(), 1);
    QCOMPARE(claims.size(), 1);
    // The moment the first lease ends, so in the retake row the second claim succeeds and puts a
    // new token on the name.
    const QDateTime late = WatchT0().addSecs(kWatchDefaultLeaseSeconds);
    if (meanwhile.startsWith(QLatin1String("remove")))
        QCOMPARE(store.remove({"a.com"}), 1);
    // a.com had the highest id, and SQLite hands that id to the next row inserted. b.com then sits
    // under the very id the old claim names. The test makes sure of that first, since otherwise
    // the row would not try what it is meant to.
    if (meanwhile == QLatin1String("remove-add")) {
        QVERIFY(store.add({Name("b.com")}, WatchT0()));
        QCOMPARE(store.find("b.com")->id, claims[0].nameId);
    }
    if (meanwhile == QLatin1String("release"))
        QVERIFY(store.release(claims[0]));
    if (meanwhile == QLatin1String("retake"))
        QCOMPARE(store.claim(late, 1).size(), 1);
    // Starts as No, the value for a check that was written, so a record that forgot to set it
    // would fail the comparison in every row.
    WatchStore::Dropped why = WatchStore::Dropped::No;
    const auto events = store.record(claims[0], TakenCheck(late, "answer"), late, &why);
    QVERIFY2(events, qPrintable(store.errorString()));
    QCOMPARE(events->size(), 0);
    QCOMPARE(why, dropped);
    // Three tables are looked at, because one check can leave a row in each. A report dropped
    // halfway would show as an answer or event without its check.
    QCOMPARE(Count(store.path(), "checks"), 0);
    QCOMPARE(Count(store.path(), "answers"), 0);
    QCOMPARE(Count(store.path(), "events"), 0);
    // Whatever holds the row now is as it was: due at once, never checked.
    for (const WatchedName &name : store.list()) {
        QVERIFY(!name.lastChecked.isValid());
        QCOMPARE(name.nextDue, WatchT0());
    }
}

// A run under a clock years ahead leaves due times years out; read under the right clock they
// are at most one interval away, and the claim that finds them so writes them back.
void TestWatchStore::clockThatRanAhead_data() {
    QTest::addColumn<bool>("olderList");
    QTest::newRow("a list of this program") << false;
    // Made before the index of the times due times were set from: found by reading every name,
    // and the index is made at the first write.
    QTest::newRow("a list made before its index") << true;
}

void TestWatchStore::clockThatRanAhead() {
    QFETCH(bool, olderList);
    WatchStore store;
    QVERIFY(openFresh(store));
    const QDateTime t0 = WatchT0();
    const QDateTime ahead = t0.addYears(5);
    QVERIFY(store.add({Name("a.com"), Name("b.com", 6 * 3600)}, t0));
    // Both checks are recorded while the clock stands five years ahead, so their due times and
    // last checks lie out there too. find without a time gives these stored values as written.
    for (const WatchClaim &claim : store.claim(ahead, 10))
        QVERIFY(store.record(claim, TakenCheck(ahead), ahead));
    QCOMPARE(store.find("a.com")->nextDue, ahead.addDays(1));  // as written
    const QString indexCount =
        QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'names_scheduled'");
    // The store is closed first, so the index can be dropped by path and the next opening sees the
    // list without it.
    if (olderList) {
        const QString path = store.path();
        store.close();
        QVERIFY(ExecuteAll(path, {QStringLiteral("DROP INDEX names_scheduled")}));
        QVERIFY(store.open(path));
    }

    const QDateTime now = t0.addSecs(3600);
    // Given the present time, a due time further off than one interval is cut back to now plus the
    // interval. For a.com the stored date, five years and a day after t0, becomes now plus a day;
    // for b.com the result is now plus six hours. Nothing is written by asking, as the call
    // without a time shows below.
    QCOMPARE(store.find("a.com", now)->nextDue, now.addDays(1));
    QCOMPARE(store.find("b.com", now)->nextDue, now.addSecs(6 * 3600));
    QCOMPARE(store.list(now).value(0).nextDue, now.addDays(1));
    QCOMPARE(store.nextDue(now), now.addSecs(6 * 3600));
    QCOMPARE(store.nextDue(), ahead.addSecs(6 * 3600));

    // Nothing due yet; the pulled-back times are written, and come due on the right clock.
    QVERIFY(store.claim(now, 10).isEmpty());
    QCOMPARE(store.errorString(), QString());
    // The claim took no name but wrote the corrected times, so this plain find, which gave the far
    // date before, now gives the near one.
    QCOMPARE(store.find("b.com")->nextDue, now.addSecs(6 * 3600));
    QVERIFY(store.claim(now.addSecs(6 * 3600 - 1), 10).isEmpty());
    const QList<WatchClaim> due = store.claim(now.addSecs(6 * 3600), 10);
    QCOMPARE(due.size(), 1);
    QCOMPARE(due[0].requestAscii, QByteArray("b.com"));
    QVERIFY(store.release(due[0]));
    // b.com was given back unchecked and is still due, and a.com has become due, so both are there
    // a day after now.
    const QList<WatchClaim> both = store.claim(now.addDays(1), 10);
    QCOMPARE(both.size(), 2);
    for (const WatchClaim &claim : both)
        QVERIFY(store.release(claim));

    // A new interval counts from the last check, or from now when that lies ahead.
    QVERIFY(store.add({Name("b.com", 2 * 3600)}, now));
    QCOMPARE(store.find("b.com")->nextDue, now.addSecs(2 * 3600));
    // The index is there in both rows: it was never gone in the first, and in the second a write
    // put it back.
    QCOMPARE(QueryValue(store.path(), indexCount).toInt(), 1);
}

// Due names another claim holds are told apart from names not due: how many, and until when.
void TestWatchStore::heldNamesTold() {
    const QString path = freshPath();
    WatchStore first;
    WatchStore second;
    QVERIFY(first.open(path));
    QVERIFY(second.open(path));
    const QDateTime t0 = WatchT0();
    QVERIFY(first.add({Name("a.com"), Name("b.com"), Name("c.com")}, t0));
    QVERIFY(first.add({Name("later.com")}, t0.addDays(3)));
    // Two names are held for the default lease from t0 and c.com for 60 seconds from t0 + 30, so
    // until t0 + 90. later.com is due in three days and held by nobody.
    QCOMPARE(first.claim(t0, 2).size(), 2);
    QCOMPARE(first.claim(t0.addSecs(30), 1, WatchStore::Claiming::DueOnly, 60).size(), 1);

    WatchHeld held;
    const QDateTime now = t0.addSecs(45);
    QVERIFY(second.claim(now, 10, WatchStore::Claiming::DueOnly, kWatchDefaultLeaseSeconds, &held)
                .isEmpty());
    QCOMPARE(held.count, 3);
    // Of the three leases the latest end is told, t0 plus the default lease, and not the early end
    // of c.com at t0 + 90. By the time given, none of these leases is still running.
    QCOMPARE(held.until, t0.addSecs(kWatchDefaultLeaseSeconds));
    // Past the short lease, one is free again: taken, and not counted as held.
    const QDateTime later = t0.addSecs(120);
    // At t0 + 120 the short lease is over, so c.com is taken, and Claiming::All brings later.com
    // as well. The two names still held are counted. The token of this claim is used further down
    // to give each name back through the store that took it.
    const QList<WatchClaim> taken =
        second.claim(later, 10, WatchStore::Claiming::All, kWatchDefaultLeaseSeconds, &held);
    QCOMPARE(taken.size(), 2);  // c.com and later.com
    QCOMPARE(held.count, 2);
    QCOMPARE(held.until, t0.addSecs(kWatchDefaultLeaseSeconds));
    // The first claims ran out: those names are taken again, and only c.com is held (a name
    // not due is never counted).
    const QList<WatchClaim> again =
        first.claim(t0.addSecs(kWatchDefaultLeaseSeconds), 10, WatchStore::Claiming::DueOnly,
                    kWatchDefaultLeaseSeconds, &held);
    QCOMPARE(again.size(), 2);
    QCOMPARE(held.count, 1);
    QCOMPARE(held.until, later.addSecs(kWatchDefaultLeaseSeconds));
    // None held: nothing to tell.
    for (const WatchClaim &claim : taken + again)
        QVERIFY(claim.token == taken[0].token ? second.release(claim) : first.release(claim));
    // After the releases all three due names can be had. held still carries the count of 1 from
    // the call before, so finding 0 and an invalid time shows that each call sets it anew.
    QCOMPARE(second
                 .claim(t0.addSecs(kWatchDefaultLeaseSeconds + 1), 10,
                        WatchStore::Claiming::DueOnly, kWatchDefaultLeaseSeconds, &held)
                 .size(),
             3);
    QCOMPARE(held.count, 0);
    QVERIFY(!held.until.isValid());
}

void TestWatchStore::historyKeptAndPruned() {
    WatchStore store;
    QVERIFY(openFresh(store));
    QVERIFY(store.add({Name("a.com"), Name("b.com")}, WatchT0()));
    // Seven checks more than are kept, so pruning has to take place for each name. The checks are
    // an hour apart and the default interval is a day, hence Claiming::All in the loop.
    const int total = kWatchChecksKept + 7;
    QDateTime now = WatchT0();
    for (int i = 0; i < total; ++i) {
        now = now.addSecs(3600);
        const QList<WatchClaim> claims = store.claim(now, 2, WatchStore::Claiming::All);
        QCOMPARE(claims.size(), 2);
        for (const WatchClaim &claim : claims) {
            WatchCheck check = TakenCheck(now);
            // The loop number serves as a label. The newest check kept is total - 1, and the
            // oldest is total - kWatchChecksKept, which is 7: checks 0 to 6 are gone.
            check.reason = QString::number(i);  // which check this was
            QVERIFY(store.record(claim, check, now));
        }
    }
    for (const char *name : {"a.com", "b.com"}) {
        const QList<WatchHistoryEntry> history = store.history(name);
        QCOMPARE(history.size(), kWatchChecksKept);
        QCOMPARE(history.first().check.reason, QString::number(total - 1));
        QCOMPARE(history.first().check.time, now);
        QCOMPARE(history.last().check.reason, QString::number(total - kWatchChecksKept));
        QCOMPARE(history.first().check.fields.nameservers, TakenCheck(now).fields.nameservers);
        QCOMPARE(history.first().check.fields.dnssec, std::optional<bool>(false));
        QCOMPARE(store.history(name, 3).size(), 3);
    }
    // The limit holds for each name and not for the table, so two names keep twice as many rows.
    QCOMPARE(Count(store.path(), "checks"), 2 * kWatchChecksKept);
}

void TestWatchStore::answersKeptWhenDifferent() {
    WatchStore store;
    QVERIFY(openFresh(store));
    QVERIFY(store.add({Name("a.com")}, WatchT0()));
    QDateTime now = WatchT0();
    // Returns true when the name was claimed and the check written. An optional counts as true as
    // soon as it holds a list, so a check without events passes too. The captured time moves on an
    // hour with each call.
    const auto check = [&](const QByteArray &received) {
        now = now.addSecs(3600);
        const QList<WatchClaim> claims = store.claim(now, 1, WatchStore::Claiming::All);
        return claims.size() == 1 && store.record(claims[0], TakenCheck(now, received), now);
    };
    QVERIFY(check("answer A"));
    QVERIFY(check("answer A"));
    QVERIFY(check("answer B"));
    QVERIFY(check(QByteArray()));  // nothing received: nothing kept
    QVERIFY(check("answer A"));
    // An answer is compared with the last one kept and not with all before it. A, A, B, nothing, A
    // gives the rows A, B, A: the second A shares the first row, and the last A is stored anew
    // because B came between.
    QCOMPARE(Count(store.path(), "answers"), 3);
    QList<WatchHistoryEntry> history = store.history("a.com");
    QCOMPARE(history.size(), 5);
    // Newest first, so the reverse of the calls above. The check that received nothing says that
    // no answer is kept and gives empty bytes, while the two oldest both give "answer A" from
    // their shared row.
    const QList<QByteArray> expected{"answer A", QByteArray(), "answer B", "answer A", "answer A"};
    for (int i = 0; i < history.size(); ++i) {
        QCOMPARE(history[i].answerKept, !expected[i].isEmpty());
        QCOMPARE(store.answer(history[i].id), expected[i]);
    }

    // The newest distinct answers are kept; older checks keep their rows without them.
    for (int i = 0; i < kWatchAnswersKept + 5; ++i)
        QVERIFY(check("answer " + QByteArray::number(i)));
    QCOMPARE(Count(store.path(), "answers"), kWatchAnswersKept);
    history = store.history("a.com");
    // Five checks from before and kWatchAnswersKept + 5 new ones, all still in the history. Every
    // new answer differs from the one before, so the newest kWatchAnswersKept checks have theirs
    // and the older ones lost their bytes but not their rows.
    QCOMPARE(history.size(), 5 + kWatchAnswersKept + 5);
    for (int i = 0; i < history.size(); ++i)
        QCOMPARE(history[i].answerKept, i < kWatchAnswersKept);
    QCOMPARE(store.answer(history[0].id),
             QByteArray("answer ") + QByteArray::number(kWatchAnswersKept + 4));
}

void TestWatchStore::eventsOnceAcrossRuns_data() {
    AddWatchSequenceRows();
}

// The same sequences through the store, opened anew for each check as separate runs would.
void TestWatchStore::eventsOnceAcrossRuns() {
    QFETCH(WatchSteps, steps);
    QFETCH(QStringList, events);
    const QString path = freshPath();
    {
        WatchStore store;
        QVERIFY(store.open(path));
        QVERIFY(store.add({Name("watched.com")}, WatchT0()));
    }
    QStringList found;
    QStringList foundTexts;
    // A new store for each step means the state to compare with has to come from the file. An
    // event reported again, or missed, after reopening would change the list of events found.
    // Claiming::All lets the step times differ from the due times.
    for (int i = 0; i < steps.size(); ++i) {
        WatchStore store;
        QVERIFY2(store.open(path), qPrintable(store.errorString()));
        const QDateTime now = WatchStepTime(steps[i]);
        const QList<WatchClaim> claims = store.claim(now, 1, WatchStore::Claiming::All);
        QCOMPARE(claims.size(), 1);
        const auto reported = store.record(claims[0], steps[i].check, now);
        QVERIFY2(reported, qPrintable(store.errorString()));
        for (const WatchEvent &event : *reported)
            found.append(DescribeEvent(i, event));
    }
    QCOMPARE(found, events);

    // What was reported is what is stored, each event once.
    WatchStore store;
    QVERIFY(store.open(path));
    const QList<WatchStoredEvent> stored = store.events(WatchT0());
    QCOMPARE(stored.size(), events.size());
    for (int i = 0; i < stored.size(); ++i) {
        QCOMPARE(stored[i].requestAscii, QByteArray("watched.com"));
        QVERIFY(!stored[i].shown);
        // A stored event does not know which step it came from, so 0 stands in for the step
        // number. The text up to the first space is then cut off on both sides, and the rest must
        // be equal.
        const QString text = DescribeEvent(0, stored[i].event);
        QCOMPARE(text.mid(text.indexOf(QLatin1Char(' '))),
                 events[i].mid(events[i].indexOf(QLatin1Char(' '))));
    }
}

void TestWatchStore::storedEvents() {
    WatchStore store;
    QVERIFY(openFresh(store));
    const QDateTime t0 = WatchT0();
    QVERIFY(store.add({Name("a.com"), Name("b.com")}, t0));
    // Day 0 gives each name its baseline, day 1 changes nothing, and on day 2 b.com is free. Three
    // events come of six checks, in the order of their times.
    for (int day = 0; day < 3; ++day) {
        const QDateTime now = t0.addDays(day);
        for (const WatchClaim &claim : store.claim(now, 2, WatchStore::Claiming::All)) {
            WatchCheck check = TakenCheck(now);
            if (day == 2 && claim.requestAscii == "b.com")
                check.nResult = RESULT_NO_MATCH, check.fields = {};
            QVERIFY(store.record(claim, check, now));
        }
    }
    QList<WatchStoredEvent> all = store.events(t0);
    QCOMPARE(all.size(), 3);
    QCOMPARE(all[0].event.kind, WatchEventKind::First);
    QCOMPARE(all[1].event.kind, WatchEventKind::First);
    QCOMPARE(all[2].event.kind, WatchEventKind::Freed);
    QCOMPARE(all[2].requestAscii, QByteArray("b.com"));
    QCOMPARE(all[2].time, t0.addDays(2));
    QCOMPARE(all[2].event.nResult, RESULT_NO_MATCH);
    // The start time given to events() is a limit on what comes back: from day 1 on there is just
    // the freed event of day 2.
    QCOMPARE(store.events(t0.addDays(1)).size(), 1);

    // The first and last events are marked and the middle one is not, so marking by a range of ids
    // or marking them all would be noticed.
    QVERIFY(store.markShown({all[0].id, all[2].id}));
    all = store.events(t0);
    QCOMPARE(all[0].shown, true);
    QCOMPARE(all[1].shown, false);
    QCOMPARE(all[2].shown, true);
}

// Names and notes are bound values, never SQL text.
void TestWatchStore::namesAreData() {
    WatchStore store;
    QVERIFY(openFresh(store));
    // Both texts hold quotation marks that would end an SQL string and go on with a statement of
    // their own if they were pasted into the query. They must come back character for character,
    // with both names still listed.
    const QByteArray request = "x'); DROP TABLE names; --.com";
    const QString note = QStringLiteral("'; DELETE FROM names WHERE '1'='1 \"ノート\"");
    QVERIFY(store.add({WatchAddition{QString::fromLatin1(request), request, std::nullopt, note},
                       Name("other.com")},
                      WatchT0()));
    const auto found = store.find(request);
    QVERIFY(found);
    QCOMPARE(found->requestAscii, request);
    QCOMPARE(found->note, note);
    QCOMPARE(store.list().size(), 2);
    QVERIFY(!store.find("x"));
    // The percent sign matches anything in an SQL LIKE. Removing 0 names shows that the name is
    // compared for equality and not as a pattern.
    QCOMPARE(store.remove({"%"}), 0);
    QCOMPARE(store.list().size(), 2);
}

// Both programs find one list, whatever name the one asking gives itself.
void TestWatchStore::defaultPathIsTheWindows() {
    // Test mode sends QStandardPaths to folders meant for tests, so the user's own list is not
    // involved. It is a setting of the whole process, as the application name is, and is switched
    // off again at the end.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(QStringLiteral("feldarin-cli"));
    const QString fromCompanion = WatchStore::defaultPath();
    // The standard data folder depends on the application's name. defaultPath must give the same
    // path under either name, and it must leave the name set by the caller as it found it.
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("feldarin-cli"));
    QCoreApplication::setApplicationName(QStringLiteral("feldarin"));
    QCOMPARE(WatchStore::defaultPath(), fromCompanion);
    QVERIFY2(fromCompanion.endsWith(QLatin1String("/feldarin/watch.sqlite")),
             qPrintable(fromCompanion));
    QStandardPaths::setTestModeEnabled(false);
}

// Runs the tests under a QCoreApplication, so no display is needed. The .moc file is included
// below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestWatchStore)
#include "tst_watchstore.moc"
