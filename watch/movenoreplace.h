#pragma once

#include <QString>

enum class MoveResult { Moved, TargetExists, Failed };

// Moves the file `from` to `to` in one step, unless something is at `to` already: a file
// another process put there is never replaced. QFile::rename copies when such a move fails,
// truncating the other file first; this never copies. `error` says why on Failed.
MoveResult MoveNoReplace(const QString &from, const QString &to, QString *error);
