// Fuzzes TimeReader over any bytes in each code page: every time it reads names a day and a time
// that exist, falls in the bucket its start's text says at every unit, and reads the same with
// blanks around it; syslog years lie within a year before the file's time.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "engine/time/time_bucket.h"
#include "engine/time/time_reader.h"
#include "fuzz/fuzz_check.h"

namespace skerrivel {
namespace {

using fuzz::Require;

constexpr CodePageId kCodePages[] = {CodePageId::kShiftJis, CodePageId::kUtf8, CodePageId::kEucJp};

void Check(const TimeReader& reader, const std::string& value) {
  const std::optional<WrittenTime> time = reader.Read(value);
  if (!time)
    return;
  // Syslog's form alone begins with a letter; it takes the file's year or the one before.
  const std::size_t first = value.find_first_not_of(" \t\r\n");
  if (!(value[first] >= '0' && value[first] <= '9')) {
    const int year = reader.yearFrom().year;
    Require(time->clock.year == year || time->clock.year == year - 1,
            "a syslog time is of the file's year or the one before");
  }
  Require(IsValidClockTime(time->clock), "a time read names a day and a time that exist");
  Require(!time->zoneMinutes || (*time->zoneMinutes > -24 * 60 && *time->zoneMinutes < 24 * 60),
          "a zone is less than a day from UTC");
  const std::int64_t minute = MinuteOf(time->clock);
  for (const TimeUnit unit : kTimeUnits) {
    const std::int64_t bucket = BucketOfMinute(minute, unit);
    const ClockTime start = BucketStart(bucket, unit);
    Require(BucketOfMinute(MinuteOf(start), unit) == bucket, "a bucket's start lies in it");
    Require(MinuteOf(start) <= minute, "a bucket starts no later than its times");
    Require(
        BucketOfMinute(minute, unit) == BucketOfMinute(minute - (minute - MinuteOf(start)), unit),
        "the minutes between a bucket's start and a time are the bucket's");
  }
  const std::optional<WrittenTime> padded = reader.Read(" \t" + value + "\r\n");
  Require(padded && padded->clock == time->clock && padded->zoneMinutes == time->zoneMinutes,
          "blanks around a value do not change its time");
}

}  // namespace
}  // namespace skerrivel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace skerrivel;
  FuzzedDataProvider input(data, size);
  const CodePage codePage(input.PickValueInArray(kCodePages));
  ClockTime fileTime;
  fileTime.year = input.ConsumeIntegralInRange(1, 9998);
  fileTime.month = input.ConsumeIntegralInRange(1, 12);
  fileTime.day = input.ConsumeIntegralInRange(1, DaysInMonth(fileTime.year, fileTime.month));
  fileTime.hour = input.ConsumeIntegralInRange(0, 23);
  const TimeReader reader(codePage, fileTime);
  const std::string value = input.ConsumeRemainingBytesAsString();
  Check(reader, value);
  return 0;
}
