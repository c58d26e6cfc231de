// A process allowed fewer cores than the machine has (taskset, a container's cpuset) sizes its
// runs by the cores it may use.
#include "engine/core/usable_cores.h"

#include <gtest/gtest.h>
#include <sched.h>

namespace skerrivel {
namespace {

// Restores the thread's affinity mask when the test ends, whatever it found.
class AffinityKept {
 public:
  AffinityKept() {
    CPU_ZERO(&mask_);
    ::sched_getaffinity(0, sizeof(mask_), &mask_);
  }
  ~AffinityKept() { ::sched_setaffinity(0, sizeof(mask_), &mask_); }
  AffinityKept(const AffinityKept&) = delete;
  AffinityKept& operator=(const AffinityKept&) = delete;
  const cpu_set_t& mask() const { return mask_; }

 private:
  cpu_set_t mask_;
};

TEST(UsableCores, CountsTheCoresOfTheAffinityMask) {
  const AffinityKept kept;
  EXPECT_EQ(UsableCores(), static_cast<unsigned>(CPU_COUNT(&kept.mask())));
  int first = 0;
  while (!CPU_ISSET(first, &kept.mask()))
    ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof(one), &one), 0);
  EXPECT_EQ(UsableCores(), 1u);
}

}  // namespace
}  // namespace skerrivel
