// Bookkeeping for the parts of a text scanned at once: claims, meeting points, joins.
#include "engine/part_board.h"

#include <limits>

namespace skerrivel {

PartBoard::PartBoard(std::vector<std::uint64_t> begins) {
  parts_.reserve(begins.size());
  for (const std::uint64_t begin : begins) {
    parts_.push_back(std::make_unique<Part>());
    parts_.back()->begin = begin;
  }
  // Part 0 is the scan from the text's start: claimed by the caller and in the chain by nature.
  parts_.front()->claim.store(kClaimed);
  parts_.front()->inChain = true;
}

std::uint64_t PartBoard::End(std::size_t part) const {
  return part + 1 < parts_.size() ? parts_[part + 1]->begin
                                  : std::numeric_limits<std::uint64_t>::max();
}

std::optional<std::size_t> PartBoard::ClaimNext() {
  for (std::size_t part = 1; part < parts_.size(); ++part) {
    if (Claim(part))
      return part;
  }
  return std::nullopt;
}

bool PartBoard::Claim(std::size_t part) {
  int expected = kUnclaimed;
  return parts_[part]->claim.compare_exchange_strong(expected, kClaimed);
}

void PartBoard::Release(std::size_t part) {
  parts_[part]->claim.store(kUnclaimed);
}

bool PartBoard::Absorb(std::size_t part) {
  int expected = kUnclaimed;
  // Another scan that went through the part earlier (and was given up) may have absorbed it.
  return parts_[part]->claim.compare_exchange_strong(expected, kAbsorbed) || expected == kAbsorbed;
}

void PartBoard::AnnounceMeetingPoint(std::size_t part, std::optional<std::uint64_t> point) {
  {
    const std::lock_guard lock(mutex_);
    Part& p = *parts_[part];
    if (p.announced)
      return;
    p.announced = true;
    p.meetingPoint = point;
  }
  changed_.notify_all();
}

std::optional<std::uint64_t> PartBoard::MeetingPoint(std::size_t part,
                                                     const std::function<bool()>& keepWaiting,
                                                     bool& cancelled) {
  std::unique_lock lock(mutex_);
  const Part& p = *parts_[part];
  cancelled = !WaitUntil(
      lock, [&] { return p.announced; }, keepWaiting);
  return cancelled ? std::nullopt : p.meetingPoint;
}

bool PartBoard::Join(std::size_t part, std::size_t next) {
  const std::lock_guard lock(mutex_);
  if (parts_[next]->abandoned.load())
    return false;
  Part& from = *parts_[part];
  from.joined = next;
  // The parts that already joined on from next are in the chain now too.
  for (std::optional<std::size_t> p = next; from.inChain && p; p = parts_[*p]->joined)
    parts_[*p]->inChain = true;
  return true;
}

void PartBoard::GiveUp(std::size_t part, std::size_t next) {
  const std::lock_guard lock(mutex_);
  // A scan not known to be in the chain leaves next running: it may yet be needed.
  if (parts_[part]->inChain)
    parts_[next]->abandoned.store(true);
}

void PartBoard::Finish(std::size_t part) {
  {
    const std::lock_guard lock(mutex_);
    Part& p = *parts_[part];
    // Nobody waits for an announcement forever, whatever ended the scan.
    p.announced = true;
    p.finished = true;
  }
  changed_.notify_all();
}

bool PartBoard::Finished(std::size_t part) {
  const std::lock_guard lock(mutex_);
  return parts_[part]->finished;
}

bool PartBoard::WaitUntilAllFinished(const std::function<bool()>& keepWaiting) {
  std::unique_lock lock(mutex_);
  const auto allFinished = [&] {
    for (const auto& p : parts_) {
      if (p->claim.load() == kClaimed && !p->finished)
        return false;
    }
    return true;
  };
  return WaitUntil(lock, allFinished, keepWaiting);
}

bool PartBoard::WaitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& done,
                          const std::function<bool()>& keepWaiting) {
  while (!done()) {
    if (changed_.wait_for(lock, kProgressInterval) == std::cv_status::timeout) {
      lock.unlock();
      const bool keep = keepWaiting();
      lock.lock();
      if (!keep)
        return false;
    }
  }
  return true;
}

}  // namespace skerrivel
