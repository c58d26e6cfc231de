// Log records: skewed users, a few hosts, weighted status codes, CRLF line ends; or an ssh
// server's lines, LF-ended, as syslog writes them.
#include "bench/log_lines.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace skerrivel::bench {
namespace {

// Shift_JIS bytes, written in hex so that no escape swallows a following letter.
constexpr std::array<std::string_view, 6> kSurnamesHex = {"93639286", "8db293a1", "97e996d8",
                                                          "8d828bb4", "936e95d3", "b4d7b0"};
constexpr std::array<std::string_view, 5> kCitiesHex = {"938c8b9e", "91e58de3", "96bc8cc389ae",
                                                        "959f89aa", "8e449679"};
constexpr std::string_view kDisplayHex = "955c8ea6";  // a trail byte of 0x5C, like a backslash
// Repetition is the weight: 200 fills six of the ten places, so about 60% of records get it and
// each other code about 10%.
constexpr std::array<int, 10> kStatuses = {200, 200, 200, 200, 200, 200, 304, 404, 500, 302};

// Two lower-case hex digits make one byte: "5c" gives 5 * 16 + 12 = 0x5C. A last digit without a
// partner is dropped.
std::string FromHex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    const auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    bytes += static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1]));
  }
  return bytes;
}

template <std::size_t N>
std::array<std::string, N> FromHexAll(const std::array<std::string_view, N>& hex) {
  std::array<std::string, N> all;
  for (std::size_t i = 0; i < N; ++i)
    all[i] = FromHex(hex[i]);
  return all;
}

// Collects digits from the lowest up, then appends them in reverse. The loop runs at least once,
// so 0 gives "0", and it goes on with zeros up to minDigits: 7 with 2 gives "07". minDigits must
// not exceed the 24 places of the array.
void AppendNumber(std::string& out, std::uint64_t n, int minDigits = 1) {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0 || count < minDigits);
  while (count > 0)
    out += digits[--count];
}

// Civil date from days since 1970-01-01 (proleptic Gregorian).
void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  // Counts from 0000-03-01 instead, so that a leap day falls at the end of its counted year. For
  // 20788: z = 740256, era 5, doe 9771, yoe 26, doy 275, mp 9, which gives 2026-12-01.
  z += 719468;
  // 400 years have 146097 days; the shift for negative z makes the division round down, which
  // keeps doe at 0 or above.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0; any five from there, or from August, have 153 days, hence the
  // 153 and 5.
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the counted year that began the March before, so they need one
  // more.
  year = static_cast<int>(yoe + static_cast<unsigned>(era) * 400 + (month <= 2 ? 1 : 0));
}

constexpr std::int64_t kStartDay = 20788;  // 2026-12-01

// Names that scanners of ssh servers try; the rest are numbered.
constexpr std::array<std::string_view, 16> kSshUsers = {
    "root", "admin", "test",  "oracle", "ubuntu",  "git",    "postgres", "guest",
    "user", "ftp",   "mysql", "deploy", "jenkins", "hadoop", "support",  "pi"};
// Addresses that try their luck, and how many names each tries: about 200,000 pairs in all.
constexpr std::uint64_t kSshAddresses = 25000;
constexpr std::uint64_t kSshUsersPerAddress = 8;
constexpr std::uint64_t kSshUserNames = 400;

// Numbers below 16 take a name from the table, the others carry their number: 3 gives "oracle", 16
// gives "dev16".
void AppendSshUser(std::string& out, std::uint64_t user) {
  if (user < kSshUsers.size()) {
    out += kSshUsers[user];
    return;
  }
  out += "dev";
  AppendNumber(out, user);
}

void AppendAddress(std::string& out, std::uint64_t address) {
  const auto bits = static_cast<std::uint32_t>(address * 0x9E3779B1u);
  AppendNumber(out, 1 + (bits >> 24) % 223);
  for (const int shift : {16, 8, 0}) {
    out += '.';
    AppendNumber(out, bits >> shift & 0xFF);
  }
}

}  // namespace

LogWriter::LogWriter(LogVariant variant, std::uint64_t seed)
    : variant_(variant), state_(seed * 0x9E3779B97F4A7C15ull + 1) {}

// The state moves by an odd constant and so passes through all 2^64 values before it repeats; the
// mixing works on a copy and does not feed back.
std::uint64_t LogWriter::Next() {
  // splitmix64: tiny, fast and identical everywhere.
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Also moves the clock, so call it once per record. At second_ = 90061 it writes "2026-12-02
// 01:01:01", then adds 0 to 2 seconds: neighbouring records may share a time but do not go back.
void LogWriter::AppendTimestamp(std::string& out) {
  int year = 0, month = 0, day = 0;
  CivilFromDays(kStartDay + second_ / 86400, year, month, day);
  const std::int64_t inDay = second_ % 86400;
  AppendNumber(out, static_cast<std::uint64_t>(year), 4);
  out += '-';
  AppendNumber(out, static_cast<std::uint64_t>(month), 2);
  out += '-';
  AppendNumber(out, static_cast<std::uint64_t>(day), 2);
  out += ' ';
  AppendNumber(out, static_cast<std::uint64_t>(inDay / 3600), 2);
  out += ':';
  AppendNumber(out, static_cast<std::uint64_t>(inDay / 60 % 60), 2);
  out += ':';
  AppendNumber(out, static_cast<std::uint64_t>(inDay % 60), 2);
  second_ += static_cast<std::int64_t>(Below(3));
}

void LogWriter::AppendSyslogTime(std::string& out) {
  int year = 0, month = 0, day = 0;
  CivilFromDays(kStartDay + second_ / 86400, year, month, day);
  static constexpr std::array<std::string_view, 12> kMonths = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  out += kMonths[static_cast<std::size_t>(month - 1)];
  // Syslog pads the day with a space, not a zero: "Dec  1" but "Dec 12".
  out += day < 10 ? "  " : " ";
  AppendNumber(out, static_cast<std::uint64_t>(day));
  const std::int64_t inDay = second_ % 86400;
  out += ' ';
  AppendNumber(out, static_cast<std::uint64_t>(inDay / 3600), 2);
  out += ':';
  AppendNumber(out, static_cast<std::uint64_t>(inDay / 60 % 60), 2);
  out += ':';
  AppendNumber(out, static_cast<std::uint64_t>(inDay % 60), 2);
  second_ += static_cast<std::int64_t>(Below(2));
}

// The draws stand in separate statements to fix their order; moving or adding one changes the
// bytes a seed gives from there on. Of the 20 kinds, 0 to 10 are authentication failures, 11 to 16
// failed passwords and 17 to 19 accepted keys.
void LogWriter::AppendSshRecord(std::string& out) {
  const std::uint64_t kind = Below(20);
  const std::uint64_t address = Below(kSshAddresses);
  // Ties each address to eight consecutive names: address 100 gets 300 to 307, and 57 wraps round
  // to 399 and 0 to 6.
  const std::uint64_t user = (address * 7 + Below(kSshUsersPerAddress)) % kSshUserNames;
  AppendSyslogTime(out);
  out += " gw";
  AppendNumber(out, Below(4), 2);
  out += " sshd[";
  AppendNumber(out, 1000 + Below(60000));
  out += "]: ";
  if (kind < 11) {
    out +=
        "pam_unix(sshd:auth): authentication failure; logname= uid=0 euid=0 tty=ssh ruser= rhost=";
    AppendAddress(out, address);
    // Two spaces: LogRule ends the rhost value at the first and needs the second to begin "
    // user=".
    out += "  user=";
    AppendSshUser(out, user);
    out += '\n';
    return;
  }
  out += kind < 17 ? "Failed password for invalid user " : "Accepted publickey for ";
  AppendSshUser(out, user);
  out += " from ";
  AppendAddress(out, address);
  out += " port ";
  AppendNumber(out, 1024 + Below(64000));
  out += " ssh2\n";
}

void LogWriter::AppendRecord(std::string& out) {
  if (variant_ == LogVariant::kSsh) {
    AppendSshRecord(out);
    return;
  }
  // Users are skewed towards low numbers, as a few busy accounts dominate real logs.
  const std::uint64_t user = std::min(Below(1000), Below(1000));
  const std::uint64_t host = Below(32);
  const int status = kStatuses[Below(kStatuses.size())];
  const std::uint64_t item = Below(10000);
  // The bound is itself drawn, from 1 to 2000, which makes short times more frequent; the inner +
  // 1 keeps the bound from being 0.
  const std::uint64_t took = 1 + Below(Below(2000) + 1);

  switch (variant_) {
    case LogVariant::kPlain:
    case LogVariant::kShiftJis: {
      // Decoded once, on the first record of either variant, and shared by all writers.
      static const auto surnames = FromHexAll(kSurnamesHex);
      static const auto cities = FromHexAll(kCitiesHex);
      static const std::string display = FromHex(kDisplayHex);
      const bool japanese = variant_ == LogVariant::kShiftJis;
      out += '[';
      AppendTimestamp(out);
      out += "] user=";
      if (japanese)
        out += surnames[user % surnames.size()];
      else
        out += "user";
      AppendNumber(out, user);
      out += " host=";
      if (japanese)
        out += cities[host % cities.size()];
      else
        out += "srv";
      AppendNumber(out, host, 2);
      out += " status=";
      AppendNumber(out, static_cast<std::uint64_t>(status));
      out += " path=/api/v1/";
      out += japanese ? std::string_view(display) : std::string_view("items");
      out += '/';
      AppendNumber(out, item);
      out += " took=";
      AppendNumber(out, took);
      out += "ms\r\n";
      break;
    }
    // Not reached, as this variant returned at the top.
    case LogVariant::kSsh:
      break;
    case LogVariant::kMultiLine:
      out += "time: ";
      AppendTimestamp(out);
      out += "\r\n  user: user";
      AppendNumber(out, user);
      out += "\r\n  host: srv";
      AppendNumber(out, host, 2);
      out += "\r\n  status: ";
      AppendNumber(out, static_cast<std::uint64_t>(status));
      out += "\r\n  path: /api/v1/items/";
      AppendNumber(out, item);
      out += "\r\n  took: ";
      AppendNumber(out, took);
      out += "ms\r\n\r\n";
      break;
  }
}

std::string MakeLog(LogVariant variant, std::uint64_t records, std::uint64_t seed) {
  LogWriter writer(variant, seed);
  std::string text;
  // An estimate only; longer records make the string grow.
  text.reserve(records * 110);
  for (std::uint64_t r = 0; r < records; ++r)
    writer.AppendRecord(text);
  return text;
}

// Gives the text before and after each value, and so must change together with the text
// AppendRecord writes.
Rule LogRule(LogVariant variant) {
  Rule rule;
  if (variant == LogVariant::kMultiLine) {
    const char* begins[] = {"time: ", "user: ", "host: ", "status: ", "path: "};
    // begins needs an entry for each index in kKeyIndexes; "took: " has none here.
    for (const KeyIndex k : kKeyIndexes)
      rule.keys[k] = {begins[k.value()], "\r\n"};
    return rule;
  }
  if (variant == LogVariant::kSsh) {
    rule.keys[KeyIndex{0}] = {"sshd[", "]"};
    rule.keys[KeyIndex{1}] = {" rhost=", " "};
    // The leading space keeps "ruser=" from matching, and the value ends at the line feed because
    // it is last on its line. Failure lines hold rhost and user, the others from and port, so no
    // record has all five keys.
    rule.keys[KeyIndex{2}] = {" user=", "\n"};
    rule.keys[KeyIndex{3}] = {" from ", " "};
    rule.keys[KeyIndex{4}] = {" port ", " "};
    return rule;
  }
  rule.keys[KeyIndex{0}] = {"user=", " "};
  rule.keys[KeyIndex{1}] = {"host=", " "};
  rule.keys[KeyIndex{2}] = {"status=", " "};
  rule.keys[KeyIndex{3}] = {"path=", " "};
  // Ends at the unit, so "took=35ms" gives 35.
  rule.keys[KeyIndex{4}] = {"took=", "ms"};
  return rule;
}

}  // namespace skerrivel::bench
