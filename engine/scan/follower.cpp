// Following files: each file's new bytes read with pread from where the last step stopped and fed
// to a scanner of its own, which keeps its open record between steps. A step looks only at the
// files a change was seen in, and at every path once in a while.
#include "engine/scan/follower.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <list>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/input/byte_source.h"
#include "engine/input/decompressor.h"
#include "engine/input/input_decoding.h"
#include "engine/scan/record_scanner.h"
#include "os/change_watch.h"
#include "os/file_io.h"
#include "os/file_system.h"

namespace skerrivel {
namespace {

// One read's worth: what a read just copied in is still in the core's cache when it is scanned.
constexpr std::size_t kChunkBytes = std::size_t{512} << 10;
// What one step reads of a file before it lets its caller show the rows.
constexpr std::uint64_t kStepBytes = std::uint64_t{8} << 20;
constexpr std::uint64_t kEverything = std::numeric_limits<std::uint64_t>::max();
// How many of the last bytes read are kept to be read again at the next step: a file truncated
// and written past that point since, which its size cannot tell, shows there.
constexpr std::size_t kTailBytes = 1024;
// How often every path is looked at although no change was seen in it: inotify does not see a
// folder on the way to it replaced, nor a link on the way pointed elsewhere.
constexpr std::chrono::seconds kSweepInterval{5};
// A file replaced under its path is read on while its writer still writes to it (a service told
// to open its log afresh writes a little more to the old one first): until a writer closes it,
// or no write came for this long.
constexpr std::chrono::seconds kRetireQuiet{5};

using Clock = std::chrono::steady_clock;

// Of the descriptors the process may have, the share the followed files may keep open; the rest
// are its other files' (the report written, the standard streams).
constexpr std::size_t kOpenShare = 2;
constexpr std::size_t kLeastKeptOpen = 4;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  return path.substr(0, slash + 1);
}

struct Followed {
  std::string path;
  std::size_t number = 0;  // its path's in the change watch
  int fileWatch = -1;      // the change watch's on the file open, or -1
  // Replaced under its path, read on (kRetireQuiet): since when it is quiet.
  Clock::time_point quietSince;
  bool closed = false;  // by a writer, since the last bytes were read
  os::Descriptor file;  // invalid while the path names no file that is followed, or parked
  // Its descriptor closed while others are read (more files followed than descriptors kept);
  // opened again by its path, or found again by its inode in its folder, when it changes.
  bool parked = false;
  std::list<std::size_t>::iterator recent;  // in recentlyRead_, while open and parkable
  bool inRecent = false;
  dev_t device = 0;  // of the file open, or of the one given up on
  ino_t inode = 0;
  bool givenUp = false;  // the file at device/inode is not followed (failed, or not plain text)
  // The file given up on, kept open so that its inode number cannot come back as a new file's.
  os::Descriptor givenUpFile;
  bool vanished = false;     // the path names no file; reported
  std::uint64_t offset = 0;  // the next byte of the file to read
  std::uint64_t from = 0;    // where in its text reading begins, once its first bytes are seen
  bool started = false;      // its first bytes have been looked at
  // Compressed or UTF-16, it is read whole once: it is the file there when following began, and
  // nothing of it was picked up.
  bool readEncoded = false;
  bool leftUnread = false;      // kLeftUnread said
  std::uint64_t textStart = 0;  // the byte its text starts at, after a byte-order mark
  // Its first bytes as last looked at: while they are too few to tell whether it is plain text,
  // what a truncation or the end of its text leaves of it.
  std::string looked;
  std::unique_ptr<RecordScanner> scanner;
  std::string carried;  // read but not yet scanned: the scanner's lookahead
  std::string tail;     // the last bytes read, up to offset (at most kTailBytes)
};

}  // namespace

class Follower::Impl {
 public:
  Impl(std::vector<FollowedFile> files, const Rule& rule, const SearchConditions& conditions,
       const CodePage& codePage, ResultTable& table)
      : conditions_(conditions), codePage_(codePage), table_(table), rule_(rule) {
    lookahead_ = RecordScanner(rule_, conditions_, codePage_, table_).Lookahead();
    keptOpen_ = std::max(kLeastKeptOpen, os::DescriptorLimit() / kOpenShare);
    buffer_.resize(lookahead_ + kChunkBytes);
    for (FollowedFile& given : files) {
      Followed& followed = followed_.emplace_back();
      followed.path = std::move(given.path);
      followed.readEncoded = given.from == 0;
      followed.number = watch_.Watch(followed.path);
      if (Open(followed, given.from, pending_)) {
        Touch(followed);
        ParkOverBudget();
      } else if (!followed.givenUp) {
        followed.vanished = true;
        pending_.push_back({FollowEventKind::kVanished, followed.path, {}});
      }
    }
  }

  FollowStep Step() {
    FollowStep step;
    step.events = std::exchange(pending_, {});
    if (finished_)
      return step;
    const Clock::time_point now = Clock::now();
    std::vector<std::size_t> changed = watch_.TakeChanged();
    if (now >= nextSweep_) {
      // Writes and truncation are the file watches' news; what a sweep looks for is another
      // file, or none, under the path.
      const bool first = nextSweep_ == Clock::time_point{};
      nextSweep_ = now + kSweepInterval;
      for (std::size_t number = 0; number < followed_.size(); ++number) {
        if (first || NamesAnother(followed_[number]))
          changed.push_back(number);
      }
      // The files read on since they were replaced end once quiet long enough.
      for (const Followed& old : retiring_)
        changed.push_back(old.number);
    }
    changed.insert(changed.end(), again_.begin(), again_.end());
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    again_.clear();
    for (const std::size_t number : changed) {
      // The old file first: its writer wrote to it before it went on to the new one.
      StepRetiring(number, step, now);
      const bool pendingBefore = step.morePending;
      step.morePending = false;
      Followed& followed = followed_[number];
      StepFile(followed, step);
      if (step.morePending)
        again_.push_back(number);
      step.morePending = step.morePending || pendingBefore;
      // A file renamed away and not replaced can be reached by its descriptor only.
      if (followed.file.valid() && !followed.vanished)
        Touch(followed);
      else
        Untouch(followed);
      ParkOverBudget();
    }
    return step;
  }

  bool Wait(std::chrono::milliseconds timeout) {
    if (!again_.empty())
      return false;  // more is waiting to be read already
    return watch_.Wait(timeout) == os::ChangeWatch::Woken::kWake;
  }
  void Wake() const { watch_.Wake(); }
  void StopAtOnce() const {
    stopNow_.store(true);
    watch_.Wake();
  }
  bool polling() const { return watch_.polling(); }

  std::vector<FollowedFile> Positions() const {
    if (finished_)
      return finishedAt_;
    std::vector<FollowedFile> positions;
    for (const Followed& followed : followed_)
      positions.push_back(PositionOf(followed));
    return positions;
  }

  FollowStep Finish() {
    nextSweep_ = {};  // every file read to its end
    FollowStep step = Step();
    for (Followed& retiring : retiring_)
      EndText(retiring, step);
    retiring_.clear();
    for (Followed& followed : followed_) {
      // One at a time: as many files as there are, whatever the descriptors.
      if (followed.parked)
        Unpark(followed, step, /*changed=*/false);
      if (followed.file.valid())
        EndText(followed, step);
      finishedAt_.push_back(PositionOf(followed));
      Untouch(followed);
      followed.file.Close();
    }
    finished_ = true;
    return step;
  }

 private:
  static FollowedFile PositionOf(const Followed& followed) {
    const bool reading = (followed.file.valid() || followed.parked) && !followed.givenUp;
    std::uint64_t read = 0;
    if (reading)
      read = followed.started ? followed.offset - followed.textStart : followed.from;
    return {followed.path, read};
  }

  // Whether the path names another file than the one followed, or none while one is, or one
  // while none is.
  static bool NamesAnother(const Followed& followed) {
    struct stat named {};
    const bool present = os::StatusOf(followed.path.c_str(), named) == 0;
    const bool holding = followed.file.valid() || followed.parked || followed.givenUp;
    if (!present || !holding)
      return present != (holding && !followed.vanished);
    return named.st_dev != followed.device || named.st_ino != followed.inode;
  }

  // open(2) for reading; when the descriptors run out, the least recently read file's is parked
  // and it is tried again.
  os::Opened OpenForReading(const char* path) {
    for (;;) {
      os::Opened opened = os::Open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
      if ((opened.error != EMFILE && opened.error != ENFILE) || recentlyRead_.empty())
        return opened;
      Park(followed_[recentlyRead_.back()]);
    }
  }

  void Touch(Followed& followed) {
    if (followed.inRecent)
      recentlyRead_.erase(followed.recent);
    recentlyRead_.push_front(followed.number);
    followed.recent = recentlyRead_.begin();
    followed.inRecent = true;
  }
  void Untouch(Followed& followed) {
    if (followed.inRecent)
      recentlyRead_.erase(followed.recent);
    followed.inRecent = false;
  }
  void Park(Followed& followed) {
    Untouch(followed);
    followed.file.Close();
    followed.parked = true;
  }
  void ParkOverBudget() {
    while (recentlyRead_.size() > keptOpen_)
      Park(followed_[recentlyRead_.back()]);
  }

  // Opens the parked file again: by its path, or by whatever name it has in its folder now.
  // When it is nowhere (deleted while parked), what was written to it after the last read is
  // lost: said if a change was seen in it. Its open record ends with what was read.
  void Unpark(Followed& followed, FollowStep& step, bool changed) {
    followed.parked = false;
    const auto same = [&followed](const os::Opened& opened) {
      struct stat info {};
      return opened.error == 0 && os::StatusOf(opened.descriptor.get(), info) == 0 &&
             info.st_dev == followed.device && info.st_ino == followed.inode;
    };
    os::Opened opened = OpenForReading(followed.path.c_str());
    if (same(opened)) {
      followed.file = std::move(opened.descriptor);
      return;
    }
    const std::string folder = FolderOf(followed.path);
    std::vector<std::string> names;
    if (os::ListFolder(folder.c_str(), names) == 0) {
      for (const std::string& name : names) {
        const std::string path = folder == "." ? name : folder + name;
        struct stat info {};
        if (os::StatusOf(path.c_str(), info) != 0 || info.st_dev != followed.device ||
            info.st_ino != followed.inode)
          continue;
        opened = OpenForReading(path.c_str());
        if (same(opened)) {
          followed.file = std::move(opened.descriptor);
          return;
        }
      }
    }
    if (changed) {
      step.events.push_back({FollowEventKind::kFailed, followed.path,
                             FileErrorFromErrno(ENOENT, followed.path, false)});
    }
    EndText(followed, step, /*readRest=*/false);
    watch_.ForgetFile(std::exchange(followed.fileWatch, -1), followed.number);
  }

  // Opens the file at the path to read from `from`; false when there is none or it failed
  // (reported in events, and the file given up on).
  bool Open(Followed& followed, std::uint64_t from, std::vector<FollowEvent>& events) {
    os::Opened opened = OpenForReading(followed.path.c_str());
    if (opened.error == ENOENT || opened.error == ENOTDIR)
      return false;
    struct stat info {};
    int error = opened.error;
    if (error == 0)
      error = os::StatusOf(opened.descriptor.get(), info);
    if (opened.error != 0)
      os::StatusOf(followed.path.c_str(), info);  // what to wait to see replaced
    followed.file = std::move(opened.descriptor);
    if (error != 0 || !S_ISREG(info.st_mode)) {
      FileError failed = error != 0 ? FileErrorFromErrno(error, followed.path, false)
                                    : FileError{FileErrorKind::kNotRegularFile, 0, followed.path};
      GiveUp(followed, info, FollowEventKind::kFailed, std::move(failed), events);
      return false;
    }
    followed.device = info.st_dev;
    followed.inode = info.st_ino;
    // Watched once open: a file put in its place meanwhile is the folder's news.
    followed.fileWatch = watch_.WatchFile(followed.number);
    followed.givenUp = false;
    followed.givenUpFile.Close();
    followed.vanished = false;
    if (from > static_cast<std::uint64_t>(info.st_size)) {
      // Shorter than what was picked up: it was truncated meanwhile.
      events.push_back({FollowEventKind::kTruncated, followed.path, {}});
      from = 0;
    }
    StartText(followed, from);
    return true;
  }

  // A fresh text from its byte from; one read from later on starts mid-text.
  void StartText(Followed& followed, std::uint64_t from) {
    followed.offset = 0;
    followed.from = from;
    followed.started = false;
    followed.carried.clear();
    followed.tail.clear();
    followed.looked.clear();
    followed.scanner =
        std::make_unique<RecordScanner>(rule_, conditions_, codePage_, table_, from > 0);
  }

  void GiveUp(Followed& followed, const struct stat& info, FollowEventKind kind, FileError error,
              std::vector<FollowEvent>& events) {
    followed.givenUpFile = std::move(followed.file);
    followed.scanner.reset();
    watch_.ForgetFile(std::exchange(followed.fileWatch, -1), followed.number);
    followed.givenUp = true;
    followed.device = info.st_dev;
    followed.inode = info.st_ino;
    events.push_back({kind, followed.path, std::move(error)});
  }

  void StepFile(Followed& followed, FollowStep& step) {
    if (followed.parked)
      Unpark(followed, step, /*changed=*/true);
    struct stat named {};
    const bool present = os::StatusOf(followed.path.c_str(), named) == 0;
    const bool sameFile =
        present && named.st_dev == followed.device && named.st_ino == followed.inode;
    if (!followed.file.valid()) {
      if (!present || (followed.givenUp && sameFile))
        return;
      followed.readEncoded = false;
      if (Open(followed, 0, step.events)) {
        step.events.push_back({FollowEventKind::kReplaced, followed.path, {}});
        Read(followed, step, kStepBytes);
      }
      return;
    }
    if (!present) {
      // Renamed away or deleted: its writer may still append to it until a new file appears.
      if (!followed.vanished)
        step.events.push_back({FollowEventKind::kVanished, followed.path, {}});
      followed.vanished = true;
      const std::uint64_t before = followed.offset;
      Read(followed, step, kStepBytes);
      NoteCloses(followed, followed.offset != before);
      return;
    }
    if (!sameFile) {
      // Replaced: the old file read on while its writer still writes to it, the new one from its
      // start.
      Retire(followed, step);
      followed.readEncoded = false;
      if (Open(followed, 0, step.events)) {
        step.events.push_back({FollowEventKind::kReplaced, followed.path, {}});
        Read(followed, step, kStepBytes);
      }
      return;
    }
    followed.vanished = false;  // renamed back
    struct stat now {};
    const std::uint64_t seen = followed.started ? followed.offset : followed.looked.size();
    const bool shorter = os::StatusOf(followed.file.get(), now) == 0 &&
                         static_cast<std::uint64_t>(now.st_size) < seen;
    if (shorter || Rewritten(followed)) {
      // Truncated in place: what was read stays; the record open there ends with it. Written
      // again past where it was read, the bytes there belong to the new text. What was written
      // between the last read and the truncation may be in a copy beside it.
      const bool fromCopy = ReadOnFromCopy(followed, step);
      EndText(followed, step, /*readRest=*/shorter && followed.started && !fromCopy);
      step.events.push_back({FollowEventKind::kTruncated, followed.path, {}});
      followed.readEncoded = false;
      StartText(followed, 0);
    }
    const std::uint64_t before = followed.offset;
    Read(followed, step, kStepBytes);
    NoteCloses(followed, followed.offset != before);
  }

  // Moves the file open to those read on while their writers still write to them, after what it
  // holds now; the path is followed afresh.
  // One closed by its writer since, open for writing nowhere, or deleted (a writer that reopens
  // its log never writes to a deleted one), ends now.
  void Retire(Followed& followed, FollowStep& step) {
    const std::uint64_t before = followed.offset;
    Read(followed, step, kEverything);
    NoteCloses(followed, followed.offset != before);
    Untouch(followed);
    Followed old = std::exchange(followed, Followed{});
    followed.path = old.path;
    followed.number = old.number;
    struct stat info {};
    const bool linked =
        old.file.valid() && os::StatusOf(old.file.get(), info) == 0 && info.st_nlink > 0;
    // No writer at all (one that wrote and closed it, as most scripts do): nothing more comes.
    const bool unwritten = old.file.valid() && os::OpenForWriting(old.file.get()) == false;
    if (!old.scanner || !linked || old.closed || unwritten) {
      EndText(old, step, /*readRest=*/false);
      watch_.ForgetFile(old.fileWatch, old.number);
      return;
    }
    old.quietSince = Clock::now();
    retiring_.push_back(std::move(old));
  }

  // Reads on the files replaced under the path numbered so; ends those their writers closed or
  // that stayed quiet for kRetireQuiet, the record open at their end completed.
  void StepRetiring(std::size_t number, FollowStep& step, Clock::time_point now) {
    for (auto old = retiring_.begin(); old != retiring_.end();) {
      if (old->number != number) {
        ++old;
        continue;
      }
      const std::uint64_t before = old->offset;
      Read(*old, step, kEverything);
      NoteCloses(*old, old->offset != before);
      if (old->offset != before)
        old->quietSince = now;
      if (!old->closed && old->scanner && now - old->quietSince < kRetireQuiet) {
        ++old;
        continue;
      }
      EndText(*old, step, /*readRest=*/false);
      watch_.ForgetFile(old->fileWatch, old->number);
      old = retiring_.erase(old);
    }
  }

  // Whether a writer closed the file since the last bytes were read from it. A writer's writes
  // come before its close: read after it, they are all there.
  void NoteCloses(Followed& followed, bool readSome) {
    followed.closed =
        watch_.TakeClosedAfterWriting(followed.fileWatch) || (followed.closed && !readSome);
  }

  // A file copied and truncated in place (logrotate's copytruncate) loses what was written to it
  // after the last read, unless the copy holds it: a file beside it, changed lately, longer than
  // what was read, with the bytes read last at the same place. The newest such is read on from
  // there to its end; true if there was one.
  bool ReadOnFromCopy(Followed& followed, FollowStep& step) {
    if (!followed.started ||
        followed.tail.size() < std::min<std::uint64_t>(kTailBytes, followed.offset) ||
        followed.tail.empty())
      return false;
    const std::string folder = FolderOf(followed.path);
    std::vector<std::string> names;
    if (os::ListFolder(folder.c_str(), names) != 0)
      return false;
    const auto lately = std::chrono::system_clock::now() - kSweepInterval;
    os::Descriptor copy;
    timespec newest{};
    std::vector<char> there(followed.tail.size());
    for (const std::string& name : names) {
      const std::string path = folder == "." ? name : folder + name;
      struct stat info {};
      if (os::StatusOf(path.c_str(), info) != 0 || !S_ISREG(info.st_mode) ||
          (info.st_dev == followed.device && info.st_ino == followed.inode) ||
          static_cast<std::uint64_t>(info.st_size) <= followed.offset ||
          std::chrono::system_clock::from_time_t(info.st_ctim.tv_sec) < lately ||
          (copy.valid() &&
           (info.st_ctim.tv_sec < newest.tv_sec ||
            (info.st_ctim.tv_sec == newest.tv_sec && info.st_ctim.tv_nsec <= newest.tv_nsec))))
        continue;
      os::Opened opened = OpenForReading(path.c_str());
      if (opened.error != 0)
        continue;
      const os::ReadResult got = os::ReadSomeAt(opened.descriptor.get(), there.data(), there.size(),
                                                followed.offset - there.size());
      if (got.error != 0 || got.bytes != there.size() ||
          std::string_view(there.data(), there.size()) != followed.tail)
        continue;
      copy = std::move(opened.descriptor);
      newest = info.st_ctim;
    }
    if (!copy.valid())
      return false;
    // Read as if it were the file itself, from where the file was read to.
    std::swap(followed.file, copy);
    Read(followed, step, kEverything);
    if (followed.givenUp) {
      // The copy failed midway (said): what it gave stays, its text ended there; the file
      // itself is followed on.
      followed.givenUp = false;
      followed.givenUpFile.Close();
      followed.file = std::move(copy);
      followed.fileWatch = watch_.WatchFile(followed.number);
      return true;
    }
    std::swap(followed.file, copy);
    return true;
  }

  // Whether the last bytes read are no longer there: the file was truncated and written to
  // beyond its old length since.
  bool Rewritten(const Followed& followed) {
    const std::string& last = followed.started ? followed.tail : followed.looked;
    const std::size_t size = last.size();
    if (size == 0)
      return false;
    const std::uint64_t at = followed.started ? followed.offset - size : 0;
    std::array<char, std::max(kTailBytes, kCompressionSignatureBytes)> now{};
    const os::ReadResult got = os::ReadSomeAt(followed.file.get(), now.data(), size, at);
    // A failed read is the next read's to report.
    return got.error == 0 && std::string_view(now.data(), got.bytes) != last;
  }

  // Reads the rest of the file (unless told not to: it is no longer there) and completes the
  // record open at its end.
  void EndText(Followed& followed, FollowStep& step, bool readRest = true) {
    if (!followed.scanner || (readRest && !followed.file.valid()))
      return;
    if (!followed.started) {
      // Too short to tell until now, its text ends here: what it holds is all it has.
      if (!LookAtFirstBytes(followed, step, /*textEnds=*/true, /*reread=*/readRest))
        return;
      if (!readRest) {
        const std::size_t start = std::min<std::uint64_t>(followed.offset, followed.looked.size());
        followed.carried.assign(followed.looked, start);
      }
    }
    if (readRest)
      Read(followed, step, kEverything);
    if (!followed.scanner)
      return;  // given up on while reading
    if (StoppedNow(followed, step)) {
      // Where reading stopped may be mid-value: that record is not shown.
      followed.scanner.reset();
      return;
    }
    ScanWindow(followed, step, followed.carried.size(), /*textEnds=*/true);
    followed.scanner->CompleteLastRecord();
    followed.scanner.reset();
  }

  // Reads up to budget bytes (or to the end for now) and scans them.
  void Read(Followed& followed, FollowStep& step, std::uint64_t budget) {
    if (StoppedNow(followed, step))
      return;
    if (!followed.started && !LookAtFirstBytes(followed, step, /*textEnds=*/false))
      return;
    for (std::uint64_t read = 0; read < budget;) {
      if (StoppedNow(followed, step))
        return;
      char* room = buffer_.data() + followed.carried.size();
      std::memcpy(buffer_.data(), followed.carried.data(), followed.carried.size());
      const os::ReadResult got =
          os::ReadSomeAt(followed.file.get(), room, kChunkBytes, followed.offset);
      if (got.error != 0) {
        struct stat info {};
        info.st_dev = followed.device;
        info.st_ino = followed.inode;
        // The file ends for this reader where it could no longer be read.
        ScanWindow(followed, step, followed.carried.size(), /*textEnds=*/true);
        followed.scanner->CompleteLastRecord();
        GiveUp(followed, info, FollowEventKind::kFailed,
               FileErrorFromErrno(got.error, followed.path, false), step.events);
        return;
      }
      if (got.bytes == 0) {
        // All there is for now: a record that nothing to come can change is shown.
        RecordScanner& scanner = *followed.scanner;
        const std::uint64_t found = scanner.RecordsSeen();
        const std::uint64_t ended = scanner.RecordsHandedOver();
        followed.carried.erase(
            0, scanner.ScanUpToNow(followed.carried.data(), followed.carried.size()));
        step.recordsFound += scanner.RecordsSeen() - found;
        step.recordsEndedEarly += scanner.RecordsHandedOver() - ended;
        return;
      }
      followed.offset += got.bytes;
      step.bytesRead += got.bytes;
      read += got.bytes;
      KeepTail(followed, room, got.bytes);
      ScanWindow(followed, step, followed.carried.size() + got.bytes, /*textEnds=*/false);
    }
    step.morePending = true;
  }

  // Whether StopAtOnce was called; the first time, says so for a file with bytes left unread.
  bool StoppedNow(Followed& followed, FollowStep& step) {
    if (!stopNow_.load())
      return false;
    struct stat now {};
    const bool more =
        !followed.started || (os::StatusOf(followed.file.get(), now) == 0 &&
                              static_cast<std::uint64_t>(now.st_size) > followed.offset);
    if (!followed.leftUnread && more && followed.file.valid())
      step.events.push_back({FollowEventKind::kLeftUnread, followed.path, {}});
    followed.leftUnread = true;
    return true;
  }

  static void KeepTail(Followed& followed, const char* bytes, std::size_t size) {
    std::string& tail = followed.tail;
    if (size >= kTailBytes) {
      tail.assign(bytes + size - kTailBytes, kTailBytes);
      return;
    }
    tail.append(bytes, size);
    if (tail.size() > kTailBytes)
      tail.erase(0, tail.size() - kTailBytes);
  }

  // Decides from the file's first bytes (read again unless told not to) whether it is followed as
  // stored, and where its text starts. Waits (false) while they are too few to tell, unless its
  // text ends: a text of a few bytes without a line break is read all the same.
  bool LookAtFirstBytes(Followed& followed, FollowStep& step, bool textEnds, bool reread = true) {
    std::string& head = followed.looked;
    struct stat info {};
    info.st_dev = followed.device;
    info.st_ino = followed.inode;
    if (reread) {
      head.resize(kCompressionSignatureBytes);
      const os::ReadResult got = os::ReadSomeAt(followed.file.get(), head.data(), head.size(), 0);
      if (got.error != 0) {
        head.clear();
        GiveUp(followed, info, FollowEventKind::kFailed,
               FileErrorFromErrno(got.error, followed.path, false), step.events);
        return false;
      }
      head.resize(got.bytes);
    }
    if (!textEnds && !TellsStoredTextStart(head))
      return false;
    const std::optional<std::size_t> start = StoredTextStart(head);
    if (!start) {
      if (followed.readEncoded && !ReadDecoded(followed, step))
        return false;  // given up on, the failure said
      const bool compressed = DetectCompression(head) != Compression::kNone;
      const bool readWhole = followed.readEncoded;
      GiveUp(followed, info, FollowEventKind::kNotFollowed, {}, step.events);
      step.events.back().compressed = compressed;
      step.events.back().readWhole = readWhole;
      return false;
    }
    followed.textStart = std::min(*start, head.size());
    followed.offset = followed.textStart + followed.from;
    followed.started = true;
    if (followed.from > 0) {
      // The bytes read last by the pick-up, as if read here: whether the text read on from here
      // starts a line (a key that begins at line starts needs to know), and what a truncation
      // is told by.
      std::string last(std::min<std::uint64_t>(kTailBytes, followed.from), '\0');
      const os::ReadResult back = os::ReadSomeAt(followed.file.get(), last.data(), last.size(),
                                                 followed.offset - last.size());
      if (back.error == 0 && back.bytes == last.size()) {
        followed.scanner->SetByteBefore(last.back());
        followed.tail = std::move(last);
      }
    }
    return true;
  }

  // Reads a compressed or UTF-16 file whole, decoded as a pick-up reads it, and completes its last
  // record; false when it failed midway (what came before is kept, the file given up on).
  bool ReadDecoded(Followed& followed, FollowStep& step) {
    const std::unique_ptr<ByteSource> source =
        DescriptorSource(followed.file.get(), followed.path, codePage_.id());
    for (;;) {
      if (stopNow_.load()) {
        struct stat info {};
        info.st_dev = followed.device;
        info.st_ino = followed.inode;
        GiveUp(followed, info, FollowEventKind::kLeftUnread, {}, step.events);
        followed.leftUnread = true;
        return false;
      }
      char* room = buffer_.data() + followed.carried.size();
      std::memcpy(buffer_.data(), followed.carried.data(), followed.carried.size());
      ReadOutcome got = source->Read(room, kChunkBytes);
      if (got.error) {
        ScanWindow(followed, step, followed.carried.size(), /*textEnds=*/true);
        followed.scanner->CompleteLastRecord();
        struct stat info {};
        info.st_dev = followed.device;
        info.st_ino = followed.inode;
        GiveUp(followed, info, FollowEventKind::kFailed, std::move(got.error), step.events);
        return false;
      }
      if (got.bytes == 0)
        break;
      step.bytesRead += got.bytes;
      ScanWindow(followed, step, followed.carried.size() + got.bytes, /*textEnds=*/false);
    }
    ScanWindow(followed, step, followed.carried.size(), /*textEnds=*/true);
    followed.scanner->CompleteLastRecord();
    followed.carried.clear();
    if (FileError damage = source->Damage()) {
      // Its rows up to the damage stay; what is wrong with it is said.
      struct stat info {};
      info.st_dev = followed.device;
      info.st_ino = followed.inode;
      GiveUp(followed, info, FollowEventKind::kFailed, std::move(damage), step.events);
      return false;
    }
    return true;
  }

  // Scans the window buffer_[0, available), which starts with the carried bytes; what the
  // scanner's lookahead keeps unscanned is carried to the next window.
  void ScanWindow(Followed& followed, FollowStep& step, std::size_t available, bool textEnds) {
    if (textEnds)
      std::memcpy(buffer_.data(), followed.carried.data(), followed.carried.size());
    RecordScanner& scanner = *followed.scanner;
    const std::size_t limit =
        textEnds ? available : (available > lookahead_ ? available - lookahead_ : 0);
    const std::uint64_t before = scanner.RecordsSeen();
    const std::size_t stop = std::min(available, scanner.Scan(buffer_.data(), 0, limit, available));
    step.recordsFound += scanner.RecordsSeen() - before;
    followed.carried.assign(buffer_.data() + stop, available - stop);
  }

  // Copies, so that the scanners' references stay valid whatever the caller does with its own.
  const SearchConditions conditions_;
  const CodePage codePage_;
  ResultTable& table_;
  const Rule rule_;
  std::size_t lookahead_ = 0;
  std::vector<char> buffer_;        // the carried bytes, then a chunk
  std::vector<Followed> followed_;  // by path number
  // Files replaced under their paths, read on while their writers still write to them.
  std::vector<Followed> retiring_;
  // Paths with more to read than a step reads: looked at again at the next.
  std::vector<std::size_t> again_;
  Clock::time_point nextSweep_;  // when every path is looked at next; at the first step
  // The followed files open that may be parked, the most recently read first.
  std::list<std::size_t> recentlyRead_;
  std::size_t keptOpen_ = 0;          // of them at most
  std::vector<FollowEvent> pending_;  // found before the first step
  os::ChangeWatch watch_;
  bool finished_ = false;
  mutable std::atomic<bool> stopNow_ = false;  // StopAtOnce was called
  static_assert(std::atomic<bool>::is_always_lock_free, "set in a signal handler");
  std::vector<FollowedFile> finishedAt_;  // Positions as Finish left them
};

Follower::Follower(std::vector<FollowedFile> files, const Rule& rule,
                   const SearchConditions& conditions, const CodePage& codePage, ResultTable& table)
    : impl_(std::make_unique<Impl>(std::move(files), rule, conditions, codePage, table)) {}

Follower::~Follower() = default;

FollowStep Follower::Step() {
  return impl_->Step();
}
bool Follower::Wait(std::chrono::milliseconds timeout) {
  return impl_->Wait(timeout);
}
void Follower::Wake() const {
  impl_->Wake();
}
void Follower::StopAtOnce() const {
  impl_->StopAtOnce();
}
FollowStep Follower::Finish() {
  return impl_->Finish();
}
bool Follower::polling() const {
  return impl_->polling();
}
std::vector<FollowedFile> Follower::Positions() const {
  return impl_->Positions();
}

}  // namespace skerrivel
