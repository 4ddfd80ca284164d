#pragma once

#include "watchsteps.h"

// The table of check sequences and the events each reports, in order: columns "steps"
// (WatchSteps) and "events" (QStringList of DescribeEvent texts).
void AddWatchSequenceRows();
