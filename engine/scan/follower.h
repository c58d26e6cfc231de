// Following files as they grow: text appended to them after a pick-up is scanned into the same
// table as it arrives, through renames, truncation and re-creation as tail -F follows them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/rule/conditions.h"
#include "engine/rule/rule.h"
#include "engine/table/result_table.h"
#include "engine/text/code_page.h"
#include "os/file_error.h"

namespace skerrivel {

struct FollowedFile {
  std::string path;
  // How many bytes of the file's text (after a byte-order mark) were picked up already, where a
  // record starts (the text up to the next record start is skipped: the pick-up ended that
  // record). 0: read the file from its start. The file's first bytes are looked at all the same: a
  // compressed or UTF-16 file is not followed from anywhere; from 0, it is read whole once.
  std::uint64_t from = 0;
};

enum class FollowEventKind {
  kReplaced,   // the path names another file now (renamed away and re-created, or deleted and
               // re-created, or there at last): read from its start
  kTruncated,  // the file shrank (copied and truncated in place): read again from its start
  kVanished,   // the path names no file now; following waits for one to appear
  // Compressed or UTF-16: not followed while the path names such a file. The one there when
  // following began is read whole once (decoded, as a pick-up reads it) unless it was picked up
  // already; a later one holds what was read already (a rotated log compressed) and is not.
  kNotFollowed,
  kFailed,  // reading failed (error says why); following waits for the file to be replaced
  // StopAtOnce came before the file was read to its end: the rest is not read, and the record
  // open where reading stopped is not shown.
  kLeftUnread,
};

struct FollowEvent {
  FollowEventKind kind = FollowEventKind::kReplaced;
  std::string path;  // as given
  FileError error;   // for kFailed
  // For kNotFollowed: compressed (else UTF-16), and whether its text was read whole once.
  bool compressed = false;
  bool readWhole = false;
};

// What one step of following found.
struct FollowStep {
  std::vector<FollowEvent> events;
  std::uint64_t bytesRead = 0;
  // How often key 1's begin string was found: the records before the conditions filtered them.
  std::uint64_t recordsFound = 0;
  // Records handed over before the next one started, no text to come being able to change them
  // (before the conditions filtered them): the table may have changed without a record found.
  std::uint64_t recordsEndedEarly = 0;
  // More text was waiting than one step reads: step again before waiting.
  bool morePending = false;
};

// Follows files by their paths. Each file is a text of its own: a record never spans two files,
// nor a file and the one that replaced it. A file replaced under its path is read on (its rows
// before the new file's) until a writer closes it or it stays quiet for a few seconds: a service
// told to open its log afresh writes a little more to the old one first. The record still open at
// the end of a file's text is held back until no text to come can change it (records that begin
// at line starts: at its line's end) or the next record starts or following ends, so a row never
// changes after it appears. Rows are appended to the table (or counted into its groups) as
// ScanRecords would; the minimum group size is never applied here: the table must hold every group,
// and the reader applies it to what it shows. One thread steps, waits and finishes; Wake may come
// from any.
class Follower {
 public:
  // The table's columns must be built for rule and conditions; it must outlive the follower.
  Follower(std::vector<FollowedFile> files, const Rule& rule, const SearchConditions& conditions,
           const CodePage& codePage, ResultTable& table);
  ~Follower();
  Follower(const Follower&) = delete;
  Follower& operator=(const Follower&) = delete;

  // Reads what has been written to the files since the last step and scans it: of the files a
  // change was seen in (every few seconds, of every file). Never waits for more text.
  FollowStep Step();
  // Waits until a file may have changed, Wake is called or timeout passes; true when woken by
  // Wake. Costs no processor time while waiting (inotify on the files and on their names; a poll
  // once a second only where inotify cannot see changes). A file truncated in place loses for
  // good what was written to it since the last step: a caller steps at each change, as it comes,
  // and paces only what it does with the rows.
  bool Wait(std::chrono::milliseconds timeout);
  // Ends the current or next Wait; safe from another thread and from a signal handler.
  void Wake() const;
  // Stops following: reads the rest of each file and completes the record open at its end.
  // Stepping afterwards reads nothing.
  FollowStep Finish();
  // Makes a Finish or Step under way, and any to come, stop reading at once (a large backlog is
  // not waited for): what was read stays, each file not read to its end is said (kLeftUnread).
  // Ends the current or next Wait. Safe from another thread and from a signal handler.
  void StopAtOnce() const;
  // Whether some file is polled because inotify cannot watch it.
  bool polling() const;
  // Each file's path and how much of the text of the file it names was read, so that a later
  // follower goes on from there (0 for a file not being read: read it from its start).
  std::vector<FollowedFile> Positions() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace skerrivel
