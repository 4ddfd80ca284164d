// The TLD presets built into the program: each TLD delegated by the registry snapshot with a
// look-up service, and the derived lists the snapshot's TLD types make.

#include <QFile>
#include <QSet>
#include <QTest>

#include "cli/optiontable.h"
#include "gen/presets.h"
#include "registry/checkplan.h"
#include "registry/registrydata.h"

namespace {

struct SnapshotTld {
    QString type;
    bool service = false;
};

// The snapshot as built into the program, read on its own terms (TLD, type, WHOIS, RDAP).
QHash<QString, SnapshotTld> Snapshot() {
    QFile file(QStringLiteral(":/feldarin/registry/tlds.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("no built-in snapshot");
    QHash<QString, SnapshotTld> out;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> f = line.split('\t');
        out.insert(
            QString::fromLatin1(f.value(0)),
            {QString::fromLatin1(f.value(1)), !f.value(2).isEmpty() || !f.value(3).isEmpty()});
    }
    return out;
}

}  // namespace

class TstPresets : public QObject {
    Q_OBJECT
private slots:
    void everyTldIsServed_data();
    void everyTldIsServed();
    void derivedListsFollowTheSnapshot();
    void malformedDataIsRefused_data();
    void malformedDataIsRefused();
    void optionTableNamesEveryPreset();
};

void TstPresets::everyTldIsServed_data() {
    QTest::addColumn<QString>("preset");
    for (const char *name :
         {"popular", "tech", "startup", "legacy-gtlds", "new-gtlds", "country-codes"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Each preset is there, says where it comes from, and holds only TLDs the snapshot delegates
// with a service, each once: a name made with it is planned with a step.
void TstPresets::everyTldIsServed() {
    QFETCH(QString, preset);
    const TldPreset *found = FindTldPreset(preset);
    QVERIFY(found);
    QVERIFY(!found->source.isEmpty());
    QVERIFY(!found->tlds.isEmpty());
    const QHash<QString, SnapshotTld> snapshot = Snapshot();
    QSet<QString> seen;
    for (const QString &tld : found->tlds) {
        QVERIFY2(snapshot.value(tld).service, qPrintable(tld));
        QVERIFY2(!seen.contains(tld), qPrintable(tld));
        seen.insert(tld);
        const CheckPlan plan = PlanCheck(QStringLiteral("example-name.") + tld,
                                         RegistryData::builtIn(), {}, CheckProtocol::Auto);
        QVERIFY2(!plan.isRejected() || tld.size() == 2,
                 qPrintable(tld + QStringLiteral(": ") + plan.reason.text()));
        QVERIFY2(plan.isRejected() || !plan.steps.isEmpty(), qPrintable(tld));
    }
}

// The lists made from the snapshot's types hold every TLD of their rule: country-codes every
// two-letter ccTLD with a service, new-gtlds every gTLD with a service outside legacy-gtlds.
void TstPresets::derivedListsFollowTheSnapshot() {
    const QHash<QString, SnapshotTld> snapshot = Snapshot();
    const QStringList countryCodes = FindTldPreset(u"country-codes")->tlds;
    const QStringList legacy = FindTldPreset(u"legacy-gtlds")->tlds;
    const QStringList newGtlds = FindTldPreset(u"new-gtlds")->tlds;
    QVERIFY(legacy.contains(QStringLiteral("com")));
    for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it) {
        const QString &tld = it.key();
        const bool twoLetters = tld.size() == 2 && tld.at(0).isLetter() && tld.at(1).isLetter();
        QCOMPARE(countryCodes.contains(tld),
                 it->service && it->type == QLatin1String("cctld") && twoLetters);
        if (it->type == QLatin1String("gtld") && it->service)
            QVERIFY2(newGtlds.contains(tld) != legacy.contains(tld), qPrintable(tld));
        else
            QVERIFY2(!newGtlds.contains(tld) && !legacy.contains(tld), qPrintable(tld));
    }
    // Sorted, so that a user finds a TLD in them.
    QStringList sorted = countryCodes;
    sorted.sort();
    QCOMPARE(countryCodes, sorted);
}

void TstPresets::malformedDataIsRefused_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("presets");
    QTest::newRow("two fields") << QByteArray("a\tb\n") << 0;
    QTest::newRow("no TLD") << QByteArray("a\tsource\t\n") << 0;
    QTest::newRow("comments only") << QByteArray("# x\n") << 0;
    QTest::newRow("two presets") << QByteArray("# x\na\ts\tcom,net\nb\tt\tio\n") << 2;
}

void TstPresets::malformedDataIsRefused() {
    QFETCH(QByteArray, data);
    QFETCH(int, presets);
    QString error;
    const QList<TldPreset> parsed = ParseTldPresets(data, &error);
    QCOMPARE(parsed.size(), presets);
    QCOMPARE(error.isEmpty(), presets > 0);
    if (presets == 2) {
        QCOMPARE(parsed.at(0).tlds, (QStringList{"com", "net"}));
        QCOMPARE(parsed.at(1).name, QStringLiteral("b"));
    }
}

// --preset's choices in the option table (the help, the man page and the completions) are the
// presets the data holds, in its order.
void TstPresets::optionTableNamesEveryPreset() {
    const OptionSpec *preset = FindOption(OptionGroup::Gen, u"preset");
    QVERIFY(preset);
    QCOMPARE(QString::fromLatin1(preset->choices).split(u' '), TldPresetNames());
}

QTEST_GUILESS_MAIN(TstPresets)
#include "tst_presets.moc"
