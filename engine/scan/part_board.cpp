// Bookkeeping for the parts of a text scanned at once: claims, meeting points, joins.
#include "engine/scan/part_board.h"

#include <algorithm>
#include <limits>

namespace skerrivel {

PartBoard::PartBoard(std::vector<std::uint64_t> begins, PartGrowth growth)
    : begins_(std::move(begins)),
      growth_(growth),
      parts_count_(Grows() ? std::numeric_limits<std::size_t>::max() : begins_.size()),
      parts_(begins_.size()) {
  // Part 0 is the scan from the text's start: claimed by the caller and in the chain by nature.
  parts_.front().claim = Claim::kClaimed;
  parts_.front().inChain = true;
}

std::uint64_t PartBoard::Begin(std::size_t part) const {
  if (part < begins_.size())
    return begins_[part];
  // Few parts grow past the given ones (their sizes grow with the text): counted afresh.
  std::uint64_t begin = begins_.back();
  for (std::size_t p = begins_.size() - 1; p < part; ++p)
    begin += GrownSize(begin);
  return begin;
}

std::uint64_t PartBoard::GrownSize(std::uint64_t begin) const {
  constexpr std::uint64_t kAlignment = 4096;
  const std::uint64_t share = begin / std::max<std::uint64_t>(growth_.share, 1);
  const std::uint64_t size =
      std::clamp(share, growth_.least, std::max(growth_.least, growth_.most));
  return size >= 2 * kAlignment ? size / kAlignment * kAlignment : size;
}

std::uint64_t PartBoard::End(std::size_t part) const {
  return part + 1 < size() ? Begin(part + 1) : std::numeric_limits<std::uint64_t>::max();
}

void PartBoard::TextEndsAt(std::uint64_t end) {
  if (!Grows())
    return;
  const MutexLock lock(mutex_);
  std::size_t parts = 1;
  while (parts < size() && Begin(parts) < end)
    ++parts;
  parts_count_.store(parts, std::memory_order_relaxed);
}

std::optional<std::size_t> PartBoard::ClaimNext() {
  const MutexLock lock(mutex_);
  const std::optional<std::size_t> part = LowestUnclaimed();
  if (part)
    parts_[*part].claim = Claim::kClaimed;
  return part;
}

std::optional<std::size_t> PartBoard::NextUnclaimed() {
  const MutexLock lock(mutex_);
  return LowestUnclaimed();
}

bool PartBoard::TryClaim(std::size_t part) {
  const MutexLock lock(mutex_);
  if (part >= std::min(parts_.size(), size()) || parts_[part].claim != Claim::kUnclaimed)
    return false;
  parts_[part].claim = Claim::kClaimed;
  return true;
}

std::optional<std::size_t> PartBoard::LowestUnclaimed() {
  for (std::size_t part = 1; part < std::min(parts_.size(), size()); ++part) {
    if (parts_[part].claim == Claim::kUnclaimed)
      return part;
  }
  if (parts_.size() < size()) {
    PartAt(parts_.size());
    return parts_.size() - 1;
  }
  return std::nullopt;
}

void PartBoard::Release(std::size_t part) {
  const MutexLock lock(mutex_);
  parts_[part].claim = Claim::kUnclaimed;
}

void PartBoard::AnnounceMeetingPoint(std::size_t part, std::optional<std::uint64_t> point) {
  {
    const MutexLock lock(mutex_);
    Part& p = parts_[part];
    if (p.announced)
      return;
    p.announced = true;
    p.meetingPoint = point;
  }
  changed_.notify_all();
}

PartBoard::Reached PartBoard::Reach(std::size_t next, const KeepGoing& keepGoing) {
  using Kind = Reached::Kind;
  const MutexLock lock(mutex_);
  // Another scan that went through the part earlier (and was given up) may have absorbed it.
  if (PartAt(next).claim != Claim::kClaimed) {
    parts_[next].claim = Claim::kAbsorbed;
    return {Kind::kAbsorbed};
  }
  while (!parts_[next].announced) {
    if (!WaitAWhile(keepGoing))
      return {Kind::kCancelled};
  }
  const std::optional<std::uint64_t> point = parts_[next].meetingPoint;
  return point ? Reached{Kind::kMeetingPoint, *point} : Reached{Kind::kNoRows};
}

bool PartBoard::Meet(std::size_t part, std::size_t next, bool betweenValues) {
  const MutexLock lock(mutex_);
  Part& from = parts_[part];
  if (betweenValues && !parts_[next].abandoned) {
    from.joined = next;
    // The parts that already joined on from next are in the chain now too.
    for (std::optional<std::size_t> p = next; from.inChain && p; p = parts_[*p].joined)
      parts_[*p].inChain = true;
    return true;
  }
  // A scan not known to be in the chain leaves next running: it may yet be needed.
  if (from.inChain)
    parts_[next].abandoned = true;
  return false;
}

bool PartBoard::ReportScanned(std::size_t part, std::uint64_t bytes) {
  const MutexLock lock(mutex_);
  bytesRead_ += bytes;
  return !parts_[part].abandoned && !cancelled_;
}

void PartBoard::Finish(std::size_t part) {
  {
    const MutexLock lock(mutex_);
    Part& p = parts_[part];
    // Nobody waits for an announcement forever, whatever ended the scan.
    p.announced = true;
    p.finished = true;
  }
  changed_.notify_all();
}

std::optional<PartBoard::Finished> PartBoard::IfFinished(std::size_t part) {
  const MutexLock lock(mutex_);
  const Part& p = parts_[part];
  if (!p.finished)
    return std::nullopt;
  return Finished{p.joined, p.meetingPoint};
}

bool PartBoard::WaitUntilAllFinished(const KeepGoing& keepGoing) {
  const MutexLock lock(mutex_);
  while (!AllClaimedFinished()) {
    if (!WaitAWhile(keepGoing))
      return false;
  }
  return true;
}

void PartBoard::Cancel() {
  const MutexLock lock(mutex_);
  cancelled_ = true;
}

bool PartBoard::Cancelled() {
  const MutexLock lock(mutex_);
  return cancelled_;
}

std::uint64_t PartBoard::BytesRead() {
  const MutexLock lock(mutex_);
  return bytesRead_;
}

bool PartBoard::AllClaimedFinished() const {
  for (const Part& p : parts_) {
    if (p.claim == Claim::kClaimed && !p.finished)
      return false;
  }
  return true;
}

PartBoard::Part& PartBoard::PartAt(std::size_t part) {
  if (part >= parts_.size())
    parts_.resize(part + 1);
  return parts_[part];
}

bool PartBoard::WaitAWhile(const KeepGoing& keepGoing) {
  if (changed_.wait_for(mutex_, kProgressInterval) == std::cv_status::no_timeout)
    return true;
  // keepGoing may take its time (it reports progress): the scans go on meanwhile.
  mutex_.unlock();
  const bool keep = GoesOn(keepGoing);
  mutex_.lock();
  return keep;
}

}  // namespace skerrivel
