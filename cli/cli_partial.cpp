// Writing, reading and summing partial reports in the batch command.
#include "cli/cli_partial.h"

#include <iterator>
#include <utility>

#include "cli/cli_run_steps.h"
#include "cli/cli_settings.h"
#include "cli/cli_sort.h"
#include "engine/partial/partial_reader.h"
#include "engine/partial/partial_writer.h"
#include "engine/table/table_order.h"
#include "os/file_io.h"
#include "os/host_name.h"

namespace skerrivel::cli {
namespace {

// Supplies what a grouped run records in its partial report (MakingOf, SourceOf) and carries out
// the merge of such reports. RunMerge passes one PartialSum, one list of named sources and the
// first partial's name through ReadPartialsInto for each operand in turn; the first refusal ends
// the merge before anything is written to the output. Unread files are then named, and the summed
// groups go out either as a new partial or as a finished report with minimum and sort applied.
std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// The fault decides how found and expected are read. For a wrong group count, found is what the
// end line states and expected is what was read: 12 and 11 give "its end line counts 12 groups,
// but 11 were read".
std::string DamageMessage(const std::string& name, const PartialDamage& damage, const Messages& m) {
  const std::string line = std::to_string(damage.line);
  switch (damage.fault) {
    case PartialFault::kNone:
    case PartialFault::kMakingDiffers:  // named against the first partial by the caller
      break;
    case PartialFault::kNotAPartial:
      return name +
             m.Pick(": not a partial report (it does not begin with \"skerrivel-partial\")",
                    ": 部分レポートではありません (\"skerrivel-partial\" で始まっていません)");
    case PartialFault::kOtherVersion:
      return name + m.Pick(": a partial report of format version " + damage.found +
                               "; this skerrivel-cli reads version " + damage.expected,
                           ": 部分レポートの形式のバージョン " + damage.found +
                               " は読めません (読めるのはバージョン " + damage.expected + ")");
    case PartialFault::kMalformedLine:
      return name + m.Pick(": damaged: line " + line + " is not the " + Quoted(damage.expected) +
                               " line expected there",
                           ": 壊れています: " + line + " 行目が、そこにあるはずの " +
                               Quoted(damage.expected) + " の行ではありません");
    case PartialFault::kCutShort:
      return name + m.Pick(": damaged: it ends at line " + line + ", before its end line",
                           ": 壊れています: 終わりの行の前、" + line + " 行目で切れています");
    case PartialFault::kGroupCountWrong:
      return name + m.Pick(": damaged: its end line counts " + damage.found + " groups, but " +
                               damage.expected + " were read",
                           ": 壊れています: 終わりの行ではグループが " + damage.found +
                               " 個ですが、" + damage.expected + " 個ありました");
    case PartialFault::kChecksumWrong:
      return name + m.Pick(": damaged: the checksum on line " + line +
                               " does not match the lines before it",
                           ": 壊れています: " + line + " 行目のチェックサムが内容と合いません");
    case PartialFault::kRepeatedGroup:
      return name + m.Pick(": damaged: line " + line + " repeats a group already counted",
                           ": 壊れています: " + line + " 行目のグループは前の行と重複しています");
  }
  // Reached only by the two faults that break out of the switch; the bare name says nothing of a
  // difference in making, so ReadPartialsInto words that one itself.
  return name;
}

}  // namespace

PartialMaking MakingOf(const Rule& rule, const CodePage& codePage,
                       const SearchConditions& conditions, const CsvOptions& csv) {
  PartialMaking making{codePage, rule, conditions, csv};
  // A minimum can only be judged on the whole sum: with a minimum of 10, groups of 6 and 5 from
  // two hosts would each fall short, yet together they make 11. RunMerge applies its own minimum
  // after summing.
  making.conditions.minGroup.clear();
  return making;
}

PartialSource SourceOf(const std::vector<std::string>& paths, const PickUpInputsOutcome& outcome,
                       const Messages& m) {
  PartialSource source{os::HostName(), {}, {}};
  for (std::size_t i = 0; i < outcome.inputs.size(); ++i) {
    const InputReport& input = outcome.inputs[i];
    // The inputs pair with paths by position; an input beyond the end of paths goes by the path in
    // its own report.
    const std::string& path = i < paths.size() ? paths[i] : input.path;
    if (input.error) {
      FileError named = input.error;
      // Cleared in a copy, since the entry keeps the path in a field of its own and
      // NameUnreadFiles prints it ahead of the reason.
      named.path.clear();
      source.unread.push_back({path, m.FileFailure(named)});
    } else {
      source.files.push_back({path, input.bytesRead, input.recordsFound});
      // Read up to a damage: what came after it is a part that could not be read.
      if (input.damage) {
        // Such an input stands in both lists: its bytes and records were counted, and the entry in
        // unread makes a later merge report the loss.
        FileError named = input.damage;
        named.path.clear();
        source.unread.push_back({path, m.FileFailure(named)});
      }
    }
  }
  return source;
}

Refusal ReadPartialsInto(const std::string& operand, int in, PartialSum& sum,
                         std::string& firstName, std::vector<NamedSources>& read,
                         const Messages& m) {
  std::string bytes;
  std::string name = operand;
  if (operand == "-") {
    name = m.StandardInputName();
    if (const int error = os::ReadToEnd(in, bytes, 0))
      return Refusal(m.FileFailure(FileErrorFromErrno(error, name, false)));
  } else {
    ValueOrReason<std::string, FileError> file = ReadSettingsOnce(operand, true);
    if (!file)
      return Refusal(m.FileFailure(file.reason()));
    bytes = std::move(*file);
  }
  // Has to be taken before the reading below, which may give the sum its making; afterwards the
  // first partial could not be told from later ones.
  const bool named = sum.making.has_value();
  PartialReading reading = ReadPartialReports(bytes, &sum);
  // A damaged report counts as one more, so that numbering covers it: two good reports and a
  // damaged third make 3, and the last is called "name (#3)".
  const std::size_t count = reading.reports.size() + (reading.damage ? 1 : 0);
  const auto nameOf = [&](std::size_t i, const std::string& tag) {
    if (!tag.empty())
      return name + " (" + tag + ")";
    return count > 1 ? name + " (#" + std::to_string(i + 1) + ")" : name;
  };
  // Set before the damage is looked at, because a later report in this same operand may differ in
  // making and its message needs this name.
  if (!named && !reading.reports.empty())
    firstName = nameOf(0, reading.reports.front().tag);
  if (reading.damage) {
    const PartialDamage& damage = reading.damage;
    // The good reports take indexes 0 to size - 1, so the damaged one is at size. It gets no tag
    // and is named by its place.
    const std::string damaged = nameOf(reading.reports.size(), {});
    if (damage.fault != PartialFault::kMakingDiffers)
      return Refusal(DamageMessage(damaged, damage, m));
    // The differing values are held as bytes in the code page of the sum's making and are
    // converted for the message.
    const CodePage& shown = sum.making->codePage;
    return m.Refuse(
        damaged + ": made by another rule or conditions than " + firstName + ": " +
            shown.ToUtf8(damage.found) + " here, " + shown.ToUtf8(damage.expected) + " there",
        damaged + ": " + firstName + " とはルールか条件が違います: こちらは " +
            shown.ToUtf8(damage.found) + "、" + firstName + " は " + shown.ToUtf8(damage.expected));
  }
  // Comes after every refusal, so an operand that is refused adds nothing to read, although sum
  // may have changed by then.
  for (std::size_t i = 0; i < reading.reports.size(); ++i)
    read.push_back({nameOf(i, reading.reports[i].tag), std::move(reading.reports[i].sources)});
  return {};
}

bool NameUnreadFiles(const std::vector<NamedSources>& read, const Streams& streams,
                     const Messages& m) {
  // Keeps going after the first hit, so that each unread file gets its own line.
  bool any = false;
  for (const NamedSources& partial : read) {
    for (const PartialSource& source : partial.sources) {
      for (const UnreadFileEntry& file : source.unread) {
        any = true;
        *streams.err << kProgramName << ": " << partial.name << ": " << m.Pick("host ", "ホスト ")
                     << source.host << ": " << file.path << ": "
                     << m.Pick("could not be read: ", "読み込めませんでした: ") << file.reason
                     << "\n";
      }
    }
  }
  return any;
}

int RunMerge(const Request& request, const Streams& streams, const Messages& m) {
  PartialSum sum;
  std::string firstName;
  std::vector<NamedSources> read;
  for (const std::string& operand : request.inputPaths) {
    if (const Refusal refused = ReadPartialsInto(operand, streams.in, sum, firstName, read, m)) {
      *streams.err << kProgramName << ": " << refused.message() << "\n";
      return kExitFileError;
    }
  }
  // Must run before the loop below, which moves the sources out of read and leaves nothing to
  // name.
  const bool unread = NameUnreadFiles(read, streams, m);
  std::vector<PartialSource> sources;
  // Joins the sources in operand order, and within an operand in the order they were read.
  for (NamedSources& partial : read)
    sources.insert(sources.end(), std::make_move_iterator(partial.sources.begin()),
                   std::make_move_iterator(partial.sources.end()));
  int written = kExitOk;
  if (request.partial) {
    written = WriteOutput(streams, m, request, PartialReportText(*sum.making, sources, sum.groups));
  } else {
    ResultTable& table = sum.groups;
    if (request.sort) {
      // Checked before the table is cut or sorted, so a column that cannot be sorted by ends in a
      // usage message with no report written.
      if (const Refusal refused = SortColumnRefusal(*request.sort, table, m))
        return Usage(streams, m, refused);
    }
    if (request.minGroup) {
      SearchConditions minimum;
      // Goes through SearchConditions so that MinimumGroupSize turns the option's value into the
      // size to apply.
      minimum.minGroup = *request.minGroup;
      TableOrder(table).ApplyMinimumGroupSize(minimum.MinimumGroupSize());
    }
    // Sorts only the rows that the minimum has left.
    if (request.sort)
      SortTable(table, *request.sort);
    // The CSV options are those the partials were made with, not any from this command's settings.
    written = WriteTheReport(streams, m, request, table, sum.making->csv);
  }
  // As with FILEs: what could be read is reported, and the status says something was not.
  return written == kExitOk && unread ? kExitFileError : written;
}

}  // namespace skerrivel::cli
