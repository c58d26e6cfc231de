// Deterministic log records for the benchmarks: plain ASCII, Shift_JIS values, multi-line, or
// lines of an ssh server's log.
#pragma once

#include <cstdint>
#include <string>

#include "engine/rule/rule.h"

namespace skerrivel::bench {

enum class LogVariant { kPlain, kShiftJis, kMultiLine, kSsh };

// Appends one record at a time; the same variant and seed always give the same bytes.
class LogWriter {
 public:
  LogWriter(LogVariant variant, std::uint64_t seed);
  void AppendRecord(std::string& out);

 private:
  std::uint64_t Next();
  std::uint64_t Below(std::uint64_t n) { return Next() % n; }
  void AppendTimestamp(std::string& out);
  void AppendSyslogTime(std::string& out);
  void AppendSshRecord(std::string& out);

  LogVariant variant_;
  std::uint64_t state_;
  std::int64_t second_ = 0;  // seconds since 2026-12-01 00:00:00
};

// The rule that picks the variant's records apart: user, host, status, path and took (multi-line:
// time, user, host, status and path; ssh: the process, rhost, user, from and port, each begin
// string but the first starting with a space).
Rule LogRule(LogVariant variant);

// A text of records records, for in-memory benchmarks.
std::string MakeLog(LogVariant variant, std::uint64_t records, std::uint64_t seed = 1);

}  // namespace skerrivel::bench
