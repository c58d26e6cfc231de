// Pieces of a compressed text decoded on threads of their own, handed back in the order given.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "engine/core/thread_safety.h"

namespace skerrivel {

// What one piece decoded to.
struct DecodedPiece {
  // The text is [bytes, bytes + size), in memory of capacity bytes that the next piece may reuse.
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
  std::size_t capacity = 0;
  // The piece was whole and sound: its text is what decoding the file in one go gives there.
  // Otherwise (damaged, cut short, cut at a wrong place, too large) the text is to be ignored.
  bool whole = false;
  std::uint32_t check = 0;  // a format's check value of the piece, where it has one
};

// The memory all pieces' texts may take at once, shared by their decoders.
struct TextBudget {
  std::size_t most = std::size_t{256} << 20;
  std::atomic<std::size_t> held{0};
};

// Grows piece's memory (to twice its capacity, at least least bytes, at most most bytes) within
// budget (none: no bound but most); false where it may not or cannot (most reached, the budget
// spent, no memory).
bool GrowText(DecodedPiece& piece, std::size_t least, std::size_t most, TextBudget* budget);
// Gives piece's memory back to budget.
void ReleaseText(DecodedPiece& piece, TextBudget* budget);

class DecodeCrew {
 public:
  // Decodes one piece; stop, once set, asks it to give up (its result is then ignored).
  using Job = std::function<DecodedPiece(const std::atomic<bool>& stop)>;

  class Ticket {
   public:
    bool Done() const;
    // Waits for the piece's result and takes it.
    DecodedPiece Take();

   private:
    friend class DecodeCrew;
    explicit Ticket(DecodeCrew& crew, Job job) : crew_(crew), job_(std::move(job)) {}
    DecodeCrew& crew_;
    Job job_;
    DecodedPiece result_;
    bool done_ = false;  // guarded by crew_.mutex_
  };

  // At most threads threads, started as the pieces come.
  explicit DecodeCrew(unsigned threads);
  // Stops the pieces being decoded and waits for the threads.
  ~DecodeCrew();
  DecodeCrew(const DecodeCrew&) = delete;
  DecodeCrew& operator=(const DecodeCrew&) = delete;

  // Queues job; throws std::system_error when no thread can be started at all.
  std::shared_ptr<Ticket> Give(Job job);

 private:
  void Work();

  const unsigned threadsMost_;
  std::atomic<bool> stop_{false};
  mutable Mutex mutex_;
  std::condition_variable_any queued_;    // the threads wait here
  std::condition_variable_any finished_;  // a taker waits here
  std::deque<std::shared_ptr<Ticket>> waiting_ GUARDED_BY(mutex_);
  unsigned idle_ GUARDED_BY(mutex_) = 0;
  bool stopping_ GUARDED_BY(mutex_) = false;
  std::vector<std::thread> threads_;  // only the giver's thread changes it
};

// The memory of pieces' texts handed out, kept for later pieces: at most most of them, the rest
// given back to their budget.
class SpareTexts {
 public:
  explicit SpareTexts(std::size_t most) : most_(most) {}
  // A kept text's memory, or none.
  DecodedPiece Take();
  // Done with a piece: its text waited for while ticket still holds it, then its memory kept or
  // given back to budget.
  void PutBack(std::shared_ptr<DecodeCrew::Ticket>& ticket, DecodedPiece& text, TextBudget* budget);

 private:
  const std::size_t most_;
  std::vector<DecodedPiece> kept_;
};

}  // namespace skerrivel
