#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// A list of TLDs a user picks by name (`feldarin-cli gen --preset tech`). The lists are data,
// gen/data/presets.tsv, made by scripts/make-presets.py from the registry snapshot and built
// into the program: each holds only TLDs the snapshot delegates with a look-up service.
struct TldPreset {
    QString name;      // "popular", "tech", "startup", "legacy-gtlds", "new-gtlds", "country-codes"
    QString source;    // where the list comes from, in a sentence
    QStringList tlds;  // ASCII (A-label), lower case, without a dot, in the list's order
};

// Every preset, in the data's order; read from the program's resource on the first call.
const QList<TldPreset> &TldPresets();

// The preset of that name; nullptr when there is none.
const TldPreset *FindTldPreset(QStringView name);

// The presets' names, in order, for messages and the help ("popular, tech, ...").
QStringList TldPresetNames();

// Parses the presets' data; an empty list, with *error, when it is not in their format.
QList<TldPreset> ParseTldPresets(const QByteArray &utf8, QString *error = nullptr);
