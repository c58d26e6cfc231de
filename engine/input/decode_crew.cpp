// The crew's threads: the oldest piece first, so that the reader waits as little as may be.
#include "engine/input/decode_crew.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

namespace skerrivel {

bool GrowText(DecodedPiece& piece, std::size_t least, std::size_t most, TextBudget* budget) {
  if (piece.capacity >= most)
    return false;
  // An empty piece asked for 100 bytes gets 64 KiB; one of 64 KiB asked for 200 KiB gets 200 KiB,
  // as doubling gives only 128. The cap comes last, so most wins even over least.
  const std::size_t grown =
      std::min(std::max({piece.capacity * 2, least, std::size_t{64} << 10}), most);
  const std::size_t more = grown - piece.capacity;
  // Only the growth is charged, and before allocating, so that decoders growing at once cannot
  // together pass the budget. fetch_add gives the total before the addition, hence the second +
  // more; a refused charge is taken back.
  if (budget != nullptr &&
      budget->held.fetch_add(more, std::memory_order_relaxed) + more > budget->most) {
    budget->held.fetch_sub(more, std::memory_order_relaxed);
    return false;
  }
  std::unique_ptr<char[]> larger;
  try {
    larger = std::make_unique_for_overwrite<char[]>(grown);
  } catch (const std::bad_alloc&) {
    if (budget != nullptr)
      budget->held.fetch_sub(more, std::memory_order_relaxed);
    return false;
  }
  if (piece.size > 0)
    std::memcpy(larger.get(), piece.bytes.get(), piece.size);
  piece.bytes = std::move(larger);
  piece.capacity = grown;
  return true;
}

void ReleaseText(DecodedPiece& piece, TextBudget* budget) {
  if (budget != nullptr)
    budget->held.fetch_sub(piece.capacity, std::memory_order_relaxed);
  // The capacity goes to zero with the memory, so releasing the piece again subtracts nothing.
  piece = DecodedPiece{};
}

DecodeCrew::DecodeCrew(unsigned threads) : threadsMost_(threads == 0 ? 1 : threads) {}

DecodeCrew::~DecodeCrew() {
  {
    MutexLock lock(mutex_);
    stopping_ = true;
    stop_.store(true, std::memory_order_relaxed);
  }
  queued_.notify_all();
  for (std::thread& thread : threads_)
    thread.join();
}

std::shared_ptr<DecodeCrew::Ticket> DecodeCrew::Give(Job job) {
  std::shared_ptr<Ticket> ticket(new Ticket(*this, std::move(job)));
  bool startOne = false;
  {
    MutexLock lock(mutex_);
    waiting_.push_back(ticket);
    // A thread is added only when none is idle, so a crew given its pieces slowly stays small.
    startOne = idle_ == 0 && threads_.size() < threadsMost_;
  }
  if (startOne) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // Fewer threads do the same work; none at all cannot.
      if (threads_.empty())
        throw;
    }
  }
  queued_.notify_one();
  return ticket;
}

bool DecodeCrew::Ticket::Done() const {
  MutexLock lock(crew_.mutex_);
  return done_;
}

DecodedPiece DecodeCrew::Ticket::Take() {
  MutexLock lock(crew_.mutex_);
  while (!done_)
    crew_.finished_.wait(crew_.mutex_);
  return std::move(result_);
}

void DecodeCrew::Work() {
  for (;;) {
    std::shared_ptr<Ticket> ticket;
    {
      MutexLock lock(mutex_);
      ++idle_;
      while (waiting_.empty() && !stopping_)
        queued_.wait(mutex_);
      --idle_;
      // Stopping goes before the queue: pieces still waiting then are not decoded.
      if (stopping_)
        return;
      ticket = std::move(waiting_.front());
      waiting_.pop_front();
    }
    DecodedPiece result;
    try {
      // Run without the mutex, so that other threads can fetch and finish pieces meanwhile.
      result = ticket->job_(stop_);
    } catch (const std::bad_alloc&) {
      // Not whole: the reader decodes this piece itself, and meets the want of memory there.
      result = DecodedPiece{};
    }
    // What the job captured is destroyed before the ticket counts as done, so a taker never finds
    // it still in use.
    ticket->job_ = nullptr;
    {
      MutexLock lock(mutex_);
      ticket->result_ = std::move(result);
      ticket->done_ = true;
    }
    // Takers of different tickets share this condition, so all are woken and each checks its own
    // done_.
    finished_.notify_all();
  }
}

DecodedPiece SpareTexts::Take() {
  if (kept_.empty())
    return {};
  // The old size, whole and check come along with the memory.
  DecodedPiece text = std::move(kept_.back());
  kept_.pop_back();
  return text;
}

void SpareTexts::PutBack(std::shared_ptr<DecodeCrew::Ticket>& ticket, DecodedPiece& text,
                         TextBudget* budget) {
  if (ticket) {
    text = ticket->Take();
    ticket.reset();
  }
  if (text.capacity == 0)
    return;
  // A kept text stays charged to the budget, since its memory is still held.
  if (kept_.size() < most_)
    kept_.push_back(std::move(text));
  else
    ReleaseText(text, budget);
}

}  // namespace skerrivel
