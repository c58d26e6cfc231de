// Bookkeeping for the parts of a text scanned at once: claims, meeting points, joins.
#include "engine/scan/part_board.h"

#include <limits>

namespace skerrivel {

PartBoard::PartBoard(std::vector<std::uint64_t> begins)
    : begins_(std::move(begins)), parts_(begins_.size()) {
  // Part 0 is the scan from the text's start: claimed by the caller and in the chain by nature.
  parts_.front().claim = Claim::kClaimed;
  parts_.front().inChain = true;
}

std::uint64_t PartBoard::End(std::size_t part) const {
  return part + 1 < begins_.size() ? begins_[part + 1] : std::numeric_limits<std::uint64_t>::max();
}

std::optional<std::size_t> PartBoard::ClaimNext() {
  const MutexLock lock(mutex_);
  for (std::size_t part = 1; part < parts_.size(); ++part) {
    if (parts_[part].claim == Claim::kUnclaimed) {
      parts_[part].claim = Claim::kClaimed;
      return part;
    }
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
  if (parts_[next].claim != Claim::kClaimed) {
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
