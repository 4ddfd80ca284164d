#pragma once

#include "watch/watchfileguard.h"

#include <QString>

// One call's failure of the watch list at path, in the window's language: the program's
// sentence translated, then what SQLite or the system said, in its own words, in parentheses
// ("... (attempt to write a readonly database)"). Empty for no error.
QString WatchErrorText(const WatchStoreError &error, const QString &path);
