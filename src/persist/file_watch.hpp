#pragma once
// The idle look at the workbook file: while the window is idle and every change is on disk, the
// path is looked at now and then with a stat on a worker, and only a path that no longer holds what
// Plenko left there starts a check (a save job with its fork of the document) that takes in what
// another program put there. A path that a check or save could not get past (a file that cannot be
// moved aside, a folder, a failing look), or that a window holding nothing of the user's left
// alone, is remembered as it stood: it is looked at again, by a stat, and a check started or a
// backed-off save retried only once it changed. Idle, nothing costs more than a stat now and then.

#include <chrono>
#include <string>

#include "platform/crdt/document.hpp"
#include "src/persist/persistence.hpp"

namespace plenko::persist {

// How often the workbook file is looked at while the window is idle.
inline constexpr std::chrono::milliseconds kWatchInterval{1500};
inline constexpr const char *kLookThreadName = "plenko-persistence-look";

// The watch, after the save trigger in every update: while every change is on disk and no job is
// in flight, a look at the workbook file on a worker ("plenko-persistence-look") at most every
// kWatchInterval and never sooner than a second after a failure; a file another program deleted or
// replaced is then taken in by a check (as start_file_check) and the merged workbook written back
// with nothing typed. An update costs a few comparisons, and a heads read when a look is due.
void watch_workbook_file(Persistence &p, crdt::Document &live, bool shot_mode, bool workbook_open,
                         std::string &status, Instant now);

} // namespace plenko::persist
