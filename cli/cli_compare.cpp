// Two sides' groups matched as the table matches them, written as CSV.
#include "cli/cli_compare.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <optional>
#include <utility>

#include "cli/cli_inputs.h"
#include "cli/cli_partial.h"
#include "cli/cli_run_steps.h"
#include "engine/partial/partial_reader.h"
#include "engine/table/table_filler.h"
#include "os/file_io.h"

namespace skerrivel::cli {
namespace {

// Whether path's first line is a partial report's.
bool IsPartialFile(const std::string& path) {
  // A file that cannot be opened or read counts as no partial report. With a run at hand it is
  // then treated as a log, so listing the inputs or the pick-up has to deal with it.
  os::Opened opened = os::Open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (!opened.descriptor.valid())
    return false;
  char head[512];
  const os::ReadResult read = os::ReadSome(opened.descriptor.get(), head, sizeof head);
  return read.error == 0 && LooksLikePartialReport(std::string_view(head, read.bytes));
}

// What one operand adds up to; sides[0] is column A of the report and sides[1] is B.
struct Side {
  ResultTable groups;
  bool complete = true;  // false when some file was not read
};

// The record that a group's row stands for.
ValueSet ValuesOf(const ResultTable& table, std::size_t row) {
  std::array<std::string_view, kKeyCount> cells;
  const std::size_t count = table.KeyCells(row, cells);
  ValueSet values;
  for (std::size_t c = 0; c < count; ++c) {
    // Cells come in column order but a value set is indexed by key: if shownKeys()[0] is 2, the
    // first cell goes to bytes[2]. Keys that are not shown keep the empty set's state.
    const auto k = static_cast<std::size_t>(table.columns().shownKeys()[c].value());
    std::memcpy(values.bytes[k].data(), cells[c].data(), cells[c].size());
    values.length[k] = cells[c].size();
  }
  return values;
}

// One quoted CSV field, as the report writes values: line breaks dropped when CSV1 is on, else
// each LF written as CR LF; quotes doubled.
void AppendField(std::string& out, std::string_view text, bool stripLineBreaks) {
  out += '"';
  for (const char c : text) {
    if (stripLineBreaks && (c == '\r' || c == '\n'))
      continue;
    if (c == '\n')
      out += '\r';
    if (c == '"')
      out += '"';
    out += c;
  }
  out += '"';
}

// With 4 in A and 6 in B this is "1.50". A group absent from A has no ratio, so its field stays
// empty.
std::string RatioText(std::uint64_t a, std::uint64_t b) {
  if (a == 0)
    return {};
  char text[40];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(b) / static_cast<double>(a));
  return text;
}

}  // namespace

// Standard input is taken for a partial report unread, because reading it here would use up what
// RunCompare needs. An operand that cannot be opened makes the answer false.
bool ComparesPartialsOnly(const Request& request) {
  return std::ranges::all_of(request.inputPaths, [](const std::string& operand) {
    return operand == "-" || IsPartialFile(operand);
  });
}

// Needs two operands, since sides[0] and sides[1] are used without a check. When run is null, each
// operand is read as a partial report.
int RunCompare(const Request& request, const RuleRun* run, const Streams& streams,
               const Messages& m) {
  std::optional<PartialMaking> making;
  std::string makingName;
  if (run != nullptr) {
    // Set before any side is read, so that partial reports on both sides are held against the
    // run's making.
    making = run->making;
    makingName = m.Pick("the command line's rule", "コマンドラインのルール");
  }
  std::vector<Side> sides;
  for (const std::string& operand : request.inputPaths) {
    Side side;
    if (operand == "-" || run == nullptr || IsPartialFile(operand)) {
      // Checked against the other side's making, or the run's, when there is one.
      PartialSum sum;
      if (making) {
        sum.making = making;
        sum.groups = TableFor(*making);
      }
      std::vector<NamedSources> read;
      const Refusal refused = ReadPartialsInto(operand, streams.in, sum, makingName, read, m);
      if (refused) {
        *streams.err << kProgramName << ": " << refused.message() << "\n";
        return kExitFileError;
      }
      side.complete = !NameUnreadFiles(read, streams, m);
      // Without a run, the first partial report settles the making and the second is checked
      // against it.
      making = sum.making;
      side.groups = std::move(sum.groups);
    } else {
      // Narrowed to this operand, so that the other side's files are not listed into this table.
      Request one = request;
      one.inputPaths = {operand};
      ValueOrReason<std::vector<std::string>, FileError> listed = ListRunInputs(one, streams.in, m);
      if (!listed)
        return Failed(streams, m, listed.reason());
      side.groups = TableFor(run->making);
      const PickUpInputsOutcome outcome = run->pickUp(*listed, side.groups);
      if (outcome.status != RunStatus::kDone)
        return kExitFileError;
      side.complete = outcome.failedCount == 0 && outcome.damagedCount == 0;
    }
    sides.push_back(std::move(side));
  }

  // Every group of A in its order, then those only in B in theirs, matched as the table groups.
  ResultTable all = TableFor(*making);
  // Parallel to the rows of all: a[i] and b[i] are the counts of its row i. Each new group must
  // therefore push to both. A with x 3, y 1 and B with y 4, z 2 give rows x, y, z, a = 3, 1, 0 and
  // b = 0, 4, 2.
  std::vector<std::uint64_t> a, b;
  for (std::size_t row = 0; row < sides[0].groups.RowCount(); ++row) {
    TableFiller(all).CountRecordsIntoGroup(ValuesOf(sides[0].groups, row),
                                           sides[0].groups.Count(row));
    a.push_back(sides[0].groups.Count(row));
    b.push_back(0);
  }
  for (std::size_t row = 0; row < sides[1].groups.RowCount(); ++row) {
    const ValueSet values = ValuesOf(sides[1].groups, row);
    const std::uint64_t count = sides[1].groups.Count(row);
    if (const std::optional<std::size_t> found = TableFiller(all).FindGroupRow(values)) {
      b[*found] = count;
    } else {
      TableFiller(all).CountRecordsIntoGroup(values, count);
      a.push_back(0);
      b.push_back(count);
    }
  }
  // Row numbers are sorted instead of the table, which keeps a, b and all in step.
  std::vector<std::size_t> order(a.size());
  std::iota(order.begin(), order.end(), 0);
  // Signed, since unsigned counts would wrap when B has fewer: 5 in A and 2 in B give -3.
  const auto difference = [&](std::size_t i) {
    return static_cast<std::int64_t>(b[i]) - static_cast<std::int64_t>(a[i]);
  };
  // Largest growth first; the stable sort leaves ties in the order A's groups, then B's own. In
  // the example above, -3, 3 and 2 give y, z, x.
  if (request.byDifference)
    std::ranges::stable_sort(
        order, [&](std::size_t x, std::size_t y) { return difference(x) > difference(y); });

  const CsvOptions& csv = making->csv;
  const bool utf8 = request.output.encoding == OutputEncoding::kUtf8 ||
                    request.output.encoding == OutputEncoding::kUtf8Bom;
  // Keys and titles are held in the making's code page and are converted only for UTF-8 output;
  // otherwise their bytes pass unchanged.
  const auto text = [&](std::string_view bytes) {
    return utf8 ? making->codePage.ToUtf8(bytes) : std::string(bytes);
  };
  std::string out = request.output.encoding == OutputEncoding::kUtf8Bom ? "\xEF\xBB\xBF" : "";
  // The number is written as it comes, without AppendField, which is why the heading brings its
  // own quotes.
  const auto appendLine = [&](const std::string& number, const std::vector<std::string>& fields) {
    if (csv.lineNumbers)
      out += number + ",";
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (f > 0)
        out += ',';
      AppendField(out, fields[f], csv.stripLineBreaks);
    }
    out += "\r\n";
  };
  const std::size_t keys = all.columns().shownKeys().size();
  if (request.output.header) {
    std::vector<std::string> titles;
    for (std::size_t c = 1; c <= keys; ++c)
      titles.push_back(text(all.columns().column(static_cast<int>(c)).title));
    for (const char* title : {"A", "B", "difference", "ratio", "only in"})
      titles.emplace_back(title);
    appendLine("\"No\"", titles);
  }
  std::array<std::string_view, kKeyCount> cells;
  for (std::size_t position = 0; position < order.size(); ++position) {
    // position numbers the printed line, while i is the row in all, a and b; they differ once
    // sorted.
    const std::size_t i = order[position];
    all.KeyCells(i, cells);
    std::vector<std::string> fields;
    for (std::size_t c = 0; c < keys; ++c)
      fields.push_back(text(cells[c]));
    fields.push_back(std::to_string(a[i]));
    fields.push_back(std::to_string(b[i]));
    fields.push_back(std::to_string(difference(i)));
    fields.push_back(RatioText(a[i], b[i]));
    // A count of zero stands for a group the side lacks; a group found in both leaves the field
    // empty.
    fields.emplace_back(a[i] == 0 ? "B" : b[i] == 0 ? "A" : "");
    appendLine(std::to_string(position + 1), fields);
  }
  const int written = WriteOutput(streams, m, request, out);
  const bool complete = sides[0].complete && sides[1].complete;
  // A side with unread files still gets its report written, but the status tells of it. A failure
  // to write takes precedence.
  return written == kExitOk && !complete ? kExitFileError : written;
}

}  // namespace skerrivel::cli
