/*
 * Turns tab-separated text into a list of TLD presets and answers look-ups from the copy built
 * into the program. The first look-up reads and parses the resource, later ones share that list,
 * and a resource that cannot be opened or parsed ends the program.
 */
#include "gen/presets.h"

#include <QFile>

QList<TldPreset> ParseTldPresets(const QByteArray &utf8, QString *error) {
    QList<TldPreset> presets;
    int lineNumber = 0;
    for (const QByteArray &line : utf8.split('\n')) {
        ++lineNumber;
        // Skipped lines still count, so the error gives the line's place in the data.
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split('\t');
        // SOURCE, the middle field, may be empty. One bad line discards the presets already
        // parsed.
        if (fields.size() != 3 || fields.at(0).isEmpty() || fields.at(2).isEmpty()) {
            if (error)
                *error = QStringLiteral("line %1 is not NAME<TAB>SOURCE<TAB>TLDS").arg(lineNumber);
            return {};
        }
        TldPreset preset{QString::fromUtf8(fields.at(0)), QString::fromUtf8(fields.at(1)),
                         QString::fromLatin1(fields.at(2)).split(QLatin1Char(','))};
        presets.append(std::move(preset));
    }
    if (presets.isEmpty() && error)
        *error = QStringLiteral("no preset");
    return presets;
}

const QList<TldPreset> &TldPresets() {
    // Built in with the program: a fault in it is the build's, found by the tests.
    static const QList<TldPreset> presets = [] {
        // Runs once, on the first call.
        QFile file(QStringLiteral(":/feldarin/gen/presets.tsv"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("the TLD presets are not built in");
        QString error;
        QList<TldPreset> parsed = ParseTldPresets(file.readAll(), &error);
        if (parsed.isEmpty())
            qFatal("the built-in TLD presets: %s", qPrintable(error));
        return parsed;
    }();
    return presets;
}

const TldPreset *FindTldPreset(QStringView name) {
    for (const TldPreset &preset : TldPresets()) {
        // The match is exact and case-sensitive; the pointer stays valid as the static list never
        // changes.
        if (preset.name == name)
            return &preset;
    }
    return nullptr;
}

QStringList TldPresetNames() {
    QStringList names;
    for (const TldPreset &preset : TldPresets())
        names.append(preset.name);
    return names;
}
