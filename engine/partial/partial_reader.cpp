// A strict reader: a partial report is accepted only as its writer writes it.
#include "engine/partial/partial_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "engine/partial/partial_lines.h"
#include "engine/partial/partial_sum.h"
#include "engine/table/table_filler.h"

namespace skerrivel {
namespace {

// The version line's text after its tag: "skerrivel-partial N".
std::optional<std::string_view> VersionOf(std::string_view line) {
  LineFields fields(line);
  const std::optional<std::string_view> magic = fields.Word();
  if (!magic || *magic != kPartialMagic)
    return std::nullopt;
  const std::optional<std::string_view> version = fields.Word();
  if (!version || !fields.AtEnd())
    return std::nullopt;
  return version;
}

// Where the tag ends in a first line: 0 without one, past its tab with one.
std::optional<std::size_t> TagLength(std::string_view line) {
  if (VersionOf(line))
    return 0;
  const std::size_t tab = line.find('\t');
  if (tab == std::string_view::npos || !VersionOf(line.substr(tab + 1)))
    return std::nullopt;
  return tab + 1;
}

std::optional<KeyIndex> KeyOf(std::optional<std::uint64_t> number) {
  if (!number || *number < 1 || *number > static_cast<std::uint64_t>(kKeyCount))
    return std::nullopt;
  return KeyIndexOf(KeyNumber{static_cast<int>(*number)});
}

class Reader {
 public:
  Reader(std::string_view text, PartialSum* sum, std::uint32_t partialsRead)
      : text_(text), sum_(sum), partialsRead_(partialsRead) {}

  PartialReading ReadAll() {
    PartialReading reading;
    while (reading.reports.empty() || pos_ < text_.size()) {
      std::optional<PartialReport> report = ReadOne(reading.reports.empty());
      if (!report) {
        reading.damage = std::move(damage_);
        break;
      }
      reading.reports.push_back(std::move(*report));
    }
    return reading;
  }

 private:
  // The next line without its tag and LF, counted into the checksum; nullopt at the end of the
  // text (a last line without its LF is cut short) or where the tag is missing.
  std::optional<std::string_view> NextLine(const char* expected) {
    if (pos_ >= text_.size()) {
      ++line_;
      Fault(PartialFault::kCutShort, expected);
      return std::nullopt;
    }
    const std::size_t lf = text_.find('\n', pos_);
    ++line_;
    if (lf == std::string_view::npos) {
      Fault(PartialFault::kCutShort, expected);
      return std::nullopt;
    }
    std::string_view line = text_.substr(pos_, lf - pos_);
    pos_ = lf + 1;
    if (line.substr(0, tag_.size()) != tag_) {
      Fault(PartialFault::kMalformedLine, expected);
      return std::nullopt;
    }
    line.remove_prefix(tag_.size());
    crcBefore_ = crc_;
    crc_ = Crc32(Crc32(crc_, line), "\n");
    return line;
  }

  void Fault(PartialFault fault, std::string expected, std::string found = {}) {
    damage_ = {fault, line_, std::move(expected), std::move(found)};
  }

  std::optional<PartialReport> ReadOne(bool first) {
    crc_ = 0;
    tag_.clear();
    // The tag is told by the first line; a text that does not begin as a partial is no partial.
    const std::size_t lf = text_.find('\n', pos_);
    const std::string_view head =
        text_.substr(pos_, lf == std::string_view::npos ? std::string_view::npos : lf - pos_);
    const std::optional<std::size_t> tagLength = TagLength(head);
    if (!tagLength) {
      ++line_;
      Fault(first ? PartialFault::kNotAPartial : PartialFault::kMalformedLine, "skerrivel-partial");
      return std::nullopt;
    }
    tag_ = std::string(head.substr(0, *tagLength));
    const std::optional<std::string_view> versionLine = NextLine("skerrivel-partial");
    if (!versionLine)
      return std::nullopt;
    const std::string_view version = *VersionOf(*versionLine);
    if (version != std::to_string(kPartialFormatVersion)) {
      Fault(PartialFault::kOtherVersion, std::to_string(kPartialFormatVersion),
            std::string(version));
      return std::nullopt;
    }
    PartialReport report;
    if (!tag_.empty())
      report.tag = tag_.substr(0, tag_.size() - 1);
    if (!ReadMaking(report.making))
      return std::nullopt;
    ResultTable* groups = &report.groups;
    if (sum_ == nullptr) {
      report.groups = TableFor(report.making);
      formsOfRow_.clear();
    } else if (!sum_->making) {
      sum_->making = report.making;
      sum_->groups = TableFor(report.making);
      groups = &sum_->groups;
    } else if (const auto difference = DifferenceBetween(*sum_->making, report.making)) {
      // Named at the line that differs; nothing of this partial is counted.
      const std::vector<std::string> lines = MakingLines(report.making);
      line_ =
          line_ - lines.size() +
          static_cast<std::size_t>(std::ranges::find(lines, difference->other) - lines.begin()) + 1;
      Fault(PartialFault::kMakingDiffers, difference->first, difference->other);
      return std::nullopt;
    } else {
      groups = &sum_->groups;
    }
    ++partialsRead_;
    if (sum_ != nullptr)
      sum_->partialsRead = partialsRead_;
    if (!ReadSourcesAndGroups(report, *groups))
      return std::nullopt;
    return report;
  }

  bool ReadMaking(PartialMaking& making) {
    // The lines are read into making, then must be exactly the lines it is written as.
    std::vector<std::string> read;
    const auto take = [&](const char* expected, auto&& parse) {
      const std::optional<std::string_view> line = NextLine(expected);
      if (!line)
        return false;
      LineFields fields(*line);
      if (!parse(fields) || !fields.AtEnd()) {
        Fault(PartialFault::kMalformedLine, expected);
        return false;
      }
      read.emplace_back(*line);
      return true;
    };
    const bool codePage = take("code-page", [&](LineFields& f) {
      const auto word = f.Word(), id = f.Word();
      if (!word || *word != "code-page" || !id)
        return false;
      making.codePage = CodePage::FromSetting(*id);
      return making.codePage.SettingText() == *id;
    });
    if (!codePage)
      return false;
    for (const KeyIndex k : kKeyIndexes) {
      const std::string expected = "key " + std::to_string(KeyNumberOf(k).value());
      const bool key = take(expected.c_str(), [&](LineFields& f) {
        const auto word = f.Word();
        const auto number = KeyOf(f.Number());
        auto begin = f.Text(), end = f.Text();
        if (!word || *word != "key" || number != k || !begin || !end)
          return false;
        making.rule.keys[k] = {std::move(*begin), std::move(*end)};
        return true;
      });
      if (!key)
        return false;
    }
    const bool csv = take("csv", [&](LineFields& f) {
      const auto word = f.Word(), strip = f.Word(), numbers = f.Word();
      const auto flag = [](std::optional<std::string_view> w) {
        return w && (*w == "0" || *w == "1");
      };
      if (!word || *word != "csv" || !flag(strip) || !flag(numbers))
        return false;
      making.csv.stripLineBreaks = *strip == "1";
      making.csv.lineNumbers = *numbers == "1";
      return true;
    });
    if (!csv)
      return false;
    for (const KeyIndex k : kKeyIndexes) {
      const std::string expected = "condition " + std::to_string(KeyNumberOf(k).value());
      const bool condition = take(expected.c_str(), [&](LineFields& f) {
        const auto word = f.Word();
        const auto number = KeyOf(f.Number());
        const auto comparison = f.Word();
        if (!word || *word != "condition" || number != k || !comparison ||
            (*comparison != "=" && *comparison != "!="))
          return false;
        making.conditions.notEqual[k] = *comparison == "!=" ? 1 : 0;
        for (const ConditionSlot slot : kConditionSlots) {
          if (f.AtEnd())
            break;
          std::optional<std::string> value = f.Text();
          if (!value || value->size() > kConditionValueMax)
            return false;
          making.conditions.Value(k, slot) = std::move(*value);
        }
        return true;
      });
      if (!condition)
        return false;
    }
    const bool grouped = take("grouped", [&](LineFields& f) {
      const auto word = f.Word();
      if (!word || *word != "grouped")
        return false;
      while (!f.AtEnd()) {
        const std::optional<KeyIndex> key = KeyOf(f.Number());
        if (!key)
          return false;
        making.conditions.group[*key] = 1;
      }
      return making.conditions.Grouping();
    });
    if (!grouped)
      return false;
    // Only the form the writer gives: nothing read twice, out of order or beside the point.
    const std::vector<std::string> written = MakingLines(making);
    for (std::size_t i = 0; i < written.size(); ++i) {
      if (written[i] != read[i]) {
        line_ = line_ - written.size() + i + 1;
        Fault(PartialFault::kMalformedLine, written[i].substr(0, written[i].find(' ')));
        return false;
      }
    }
    for (const KeyIndex k : kKeyIndexes) {
      if (making.rule.keys[k].beginText.size() > kRuleTextMax ||
          making.rule.keys[k].endText.size() > kRuleTextMax) {
        line_ = line_ - written.size() + 2 + static_cast<std::size_t>(k.value());
        Fault(PartialFault::kMalformedLine, "key " + std::to_string(KeyNumberOf(k).value()));
        return false;
      }
    }
    return true;
  }

  // Reads the source and group lines up to the end line, counting the groups into groups.
  bool ReadSourcesAndGroups(PartialReport& report, ResultTable& groups) {
    const std::vector<KeyIndex>& keys = groups.columns().shownKeys();
    std::uint64_t groupLines = 0;
    for (;;) {
      const char* expected = groupLines > 0           ? "group, end"
                             : report.sources.empty() ? "source, group, end"
                                                      : "source, file, unread, group, end";
      const std::optional<std::string_view> line = NextLine(expected);
      if (!line)
        return false;
      LineFields f(*line);
      const std::optional<std::string_view> word = f.Word();
      bool wellFormed = false;
      if (!word) {
      } else if (*word == "end") {
        const auto counted = f.Number();
        const auto crc = f.Word();
        if (!counted || !crc || crc->size() != 8 || !f.AtEnd()) {
          Fault(PartialFault::kMalformedLine, expected);
          return false;
        }
        char written[16];
        std::snprintf(written, sizeof written, "%08x", static_cast<unsigned>(crcBefore_));
        if (*crc != written) {
          Fault(PartialFault::kChecksumWrong, written, std::string(*crc));
          return false;
        }
        if (*counted != groupLines) {
          Fault(PartialFault::kGroupCountWrong, std::to_string(groupLines),
                std::to_string(*counted));
          return false;
        }
        return true;
      } else if (*word == "group") {
        const GroupLine read = ReadGroup(f, keys, groups);
        if (read == GroupLine::kRepeated) {
          Fault(PartialFault::kRepeatedGroup, "group");
          return false;
        }
        wellFormed = read == GroupLine::kCounted;
        ++groupLines;
      } else if (groupLines > 0) {
      } else if (*word == "source") {
        std::optional<std::string> host = f.Text();
        wellFormed = host && f.AtEnd();
        if (wellFormed)
          report.sources.push_back({std::move(*host), {}, {}});
      } else if (*word == "file" && !report.sources.empty()) {
        std::optional<std::string> path = f.Text();
        const auto bytes = f.Number(), records = f.Number();
        wellFormed = path && bytes && records && f.AtEnd();
        if (wellFormed)
          report.sources.back().files.push_back({std::move(*path), *bytes, *records});
      } else if (*word == "unread" && !report.sources.empty()) {
        std::optional<std::string> path = f.Text(), reason = f.Text();
        wellFormed = path && reason && f.AtEnd();
        if (wellFormed)
          report.sources.back().unread.push_back({std::move(*path), std::move(*reason)});
      }
      if (!wellFormed) {
        Fault(PartialFault::kMalformedLine, expected);
        return false;
      }
    }
  }

  enum class GroupLine { kMalformed, kCounted, kRepeated };

  // Which form of its group a group line is, as one bit of 32: bit c of the form's number is set
  // when the c-th value ends in a line end's CR that it is compared without. A partial written
  // before values were so compared may hold a group once in each form: those are summed, and only
  // a form met twice is a repeated group.
  std::uint32_t GroupForm(const std::vector<KeyIndex>& keys, const TableColumns& columns) const {
    unsigned form = 0;
    for (std::size_t c = 0; c < keys.size(); ++c) {
      const std::string_view value = values_.Value(keys[c]);
      if (columns.ComparedCell(c, value).size() != value.size())
        form |= 1u << c;
    }
    return std::uint32_t{1} << form;
  }

  // A group line after its "group": a count of at least one, then one value per shown key, each
  // a value a run can give (at most 99 bytes, no zero byte); counted into table, unless this
  // partial counted its group already in the same form.
  GroupLine ReadGroup(LineFields& f, const std::vector<KeyIndex>& keys, ResultTable& table) {
    const std::optional<std::uint64_t> count = f.Number();
    if (!count || *count == 0)
      return GroupLine::kMalformed;
    // One record's fields, reused: clearing 500 bytes a group line would cost more than reading it.
    values_.Clear();
    for (const KeyIndex key : keys) {
      const std::optional<std::string> value = f.Text();
      if (!value || value->size() > kValueMax || value->find('\0') != std::string::npos)
        return GroupLine::kMalformed;
      const auto k = static_cast<std::size_t>(key.value());
      std::memcpy(values_.bytes[k].data(), value->data(), value->size());
      values_.length[k] = value->size();
    }
    if (!f.AtEnd())
      return GroupLine::kMalformed;
    const std::uint32_t form = GroupForm(keys, table.columns());
    if (sum_ == nullptr) {
      // A table of this partial alone: a group met again adds no row, and is looked up only then.
      const std::size_t rows = table.RowCount();
      TableFiller(table).CountRecordsIntoGroup(values_, *count);
      if (table.RowCount() > rows) {
        formsOfRow_.push_back(form);
        return GroupLine::kCounted;
      }
      std::uint32_t& forms = formsOfRow_[*TableFiller(table).FindGroupRow(values_)];
      if ((forms & form) != 0)
        return GroupLine::kRepeated;
      forms |= form;
      return GroupLine::kCounted;
    }
    // The sum's rows carry the number of the last partial that counted into them.
    std::vector<std::uint32_t>& counter = sum_->partialOfRow;
    std::vector<std::uint32_t>& forms = sum_->formsOfRow;
    if (const std::optional<std::size_t> row = TableFiller(table).FindGroupRow(values_)) {
      if (counter[*row] != partialsRead_)
        forms[*row] = 0;
      else if ((forms[*row] & form) != 0)
        return GroupLine::kRepeated;
      counter[*row] = partialsRead_;
      forms[*row] |= form;
    } else {
      counter.push_back(partialsRead_);
      forms.push_back(form);
    }
    TableFiller(table).CountRecordsIntoGroup(values_, *count);
    return GroupLine::kCounted;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 0;
  std::string tag_;  // with its tab
  std::uint32_t crc_ = 0;
  std::uint32_t crcBefore_ = 0;  // before the last line read
  PartialDamage damage_;
  ValueSet values_;
  // The forms each row's group was counted in, for a partial read into a table of its own.
  std::vector<std::uint32_t> formsOfRow_;
  PartialSum* sum_;
  // Partials read into sum_ so far, this one included (their number in sum_->partialOfRow).
  std::uint32_t partialsRead_ = 0;
};

}  // namespace

PartialReading ReadPartialReports(std::string_view text, PartialSum* sum) {
  if (sum != nullptr)
    return Reader(text, sum, sum->partialsRead).ReadAll();
  return Reader(text, nullptr, 0).ReadAll();
}

bool LooksLikePartialReport(std::string_view text) {
  const std::size_t lf = text.find('\n');
  return TagLength(text.substr(0, lf)).has_value();
}

}  // namespace skerrivel
