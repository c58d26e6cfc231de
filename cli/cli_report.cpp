// Building the report's lines in the chosen format and encoding.
#include "cli/cli_report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>

namespace skerrivel::cli {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Bytes of the rule's code page into the output encoding.
class Recoder {
 public:
  // kToCodePage: into a code page that may not hold every value, through UTF-8.
  enum class Kind { kSame, kToUtf8, kToCodePage };

  Recoder(const CodePage& rule, OutputEncoding encoding, ReportFormat format)
      : rule_(rule), output_(rule) {
    if (IsJson(format) || encoding == OutputEncoding::kUtf8 || encoding == OutputEncoding::kUtf8Bom)
      output_ = CodePage(CodePageId::kUtf8);
    else if (encoding == OutputEncoding::kCp932)
      output_ = CodePage(CodePageId::kShiftJis);
    else if (encoding == OutputEncoding::kEucJp)
      output_ = CodePage(CodePageId::kEucJp);
    // JSON text is valid UTF-8 whatever the rule's code page is, even where the input was not.
    if (IsJson(format))
      kind_ = Kind::kToUtf8;
    else if (output_.id() == rule.id())
      kind_ = Kind::kSame;
    else
      kind_ = output_.id() == CodePageId::kUtf8 ? Kind::kToUtf8 : Kind::kToCodePage;
  }

  Kind kind() const { return kind_; }
  // Whether the output is Shift_JIS, whose second bytes may look like ASCII.
  bool WritesShiftJis() const { return output_.id() == CodePageId::kShiftJis; }
  // The output encoding's name as the option gives it, for a value it cannot hold.
  std::string_view OutputName() const {
    return output_.id() == CodePageId::kEucJp ? "euc-jp" : "cp932";
  }

  // Appends text converted; false when the output encoding cannot hold it.
  bool Append(std::string& out, std::string_view text) const {
    switch (kind_) {
      case Kind::kSame:
        out.append(text);
        return true;
      case Kind::kToUtf8:
        out += rule_.ToUtf8(text);
        return true;
      case Kind::kToCodePage:
        if (const auto bytes = output_.FromUtf8(rule_.ToUtf8(text))) {
          out += *bytes;
          return true;
        }
        return false;
    }
    return false;
  }

 private:
  const CodePage& rule_;
  CodePage output_;
  Kind kind_ = Kind::kSame;
};

// The texts of one row's value columns (all of them, "count" included), numbers in decimal.
class RowTexts {
 public:
  RowTexts(const ResultTable& table, std::size_t row) {
    std::array<std::string_view, kKeyCount> keyCells;
    const std::size_t keys = table.KeyCells(row, keyCells);
    for (int c = 1; c <= table.columns().valueColumns(); ++c) {
      if (table.columns().column(c).kind == ColumnKind::kCount) {
        countText_ = std::to_string(table.Count(row));
        texts_[size_++] = countText_;
      } else {
        const auto cell = static_cast<std::size_t>(c - 1);
        texts_[size_++] = cell < keys ? keyCells[cell] : std::string_view();
      }
    }
  }
  std::size_t size() const { return size_; }
  std::string_view operator[](std::size_t i) const { return texts_[i]; }

 private:
  std::array<std::string_view, kKeyCount + 1> texts_;
  std::size_t size_ = 0;
  std::string countText_;
};

std::string Without(std::string_view text, bool stripLineBreaks) {
  std::string kept;
  for (const char c : text) {
    if (!stripLineBreaks || (c != '\r' && c != '\n'))
      kept += c;
  }
  return kept;
}

// TSV cannot quote: a tab, line break or backslash in a value is written as \t, \n, \r, \\.
// In Shift_JIS the second byte of a character can be a backslash: it is not one, and stays.
void AppendTsvField(std::string& out, std::string_view text, bool shiftJis) {
  static const CodePage kShiftJis(CodePageId::kShiftJis);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (shiftJis && kShiftJis.IsLeadByte(static_cast<unsigned char>(c)) && i + 1 < text.size()) {
      out.append(text.substr(i, 2));
      ++i;
      continue;
    }
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
}

// A JSON string of UTF-8 text.
void AppendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
}

// One line of TSV or JSON Lines: the row number (when CSV2 is on) and the texts.
template <typename Texts>
void AppendLine(std::string& out, ReportFormat format, const Recoder& recoder, bool strip,
                std::string_view number, const Texts& texts, std::size_t count) {
  const bool json = format == ReportFormat::kJsonLines;
  const char separator = json ? ',' : '\t';
  const auto field = [&](std::string_view text) {
    if (json)
      AppendJsonString(out, text);
    else
      AppendTsvField(out, text, recoder.WritesShiftJis());
  };
  if (json)
    out += '[';
  if (!number.empty())
    field(number);
  std::string converted;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0 || !number.empty())
      out += separator;
    converted.clear();
    recoder.Append(converted, Without(texts[i], strip));
    field(converted);
  }
  out += json ? "]\n" : "\n";
}

// The keys of a row's object: the column titles in UTF-8, "No" first when rows are numbered; a
// title that an earlier column has already gets " (2)", " (3)"... so that no key is lost.
std::vector<std::string> ObjectKeys(const ResultTable& table, const Recoder& recoder,
                                    bool numbered) {
  std::vector<std::string> keys;
  if (numbered)
    keys.emplace_back("No");
  for (int c = 1; c <= table.columns().valueColumns(); ++c) {
    std::string key;
    recoder.Append(key, table.columns().column(c).title);
    const std::string title = key;
    for (int n = 2; std::find(keys.begin(), keys.end(), key) != keys.end(); ++n)
      key = title + " (" + std::to_string(n) + ")";
    keys.push_back(std::move(key));
  }
  return keys;
}

// One row as a JSON object: the row number and the counts as numbers, the values as strings.
void AppendObjectLine(std::string& out, const ResultTable& table, const Recoder& recoder,
                      bool strip, const std::vector<std::string>& keys, std::string_view number,
                      const RowTexts& texts) {
  std::size_t key = 0;
  const auto name = [&] {
    out += key == 0 ? "{" : ",";
    AppendJsonString(out, keys[key++]);
    out += ':';
  };
  if (!number.empty()) {
    name();
    out += number;
  }
  std::string converted;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    name();
    if (table.columns().column(static_cast<int>(i) + 1).kind == ColumnKind::kCount) {
      out += texts[i];
      continue;
    }
    converted.clear();
    recoder.Append(converted, Without(texts[i], strip));
    AppendJsonString(out, converted);
  }
  out += key == 0 ? "{}\n" : "}\n";
}

std::vector<std::string_view> Titles(const ResultTable& table) {
  std::vector<std::string_view> titles;
  for (int c = 1; c <= table.columns().valueColumns(); ++c)
    titles.push_back(table.columns().column(c).title);
  return titles;
}

// The first value the output encoding cannot hold, looked for before anything is written.
std::optional<UnwritableValue> FindUnwritable(const ResultTable& table, const Recoder& recoder) {
  std::string scratch;
  for (const std::string_view title : Titles(table)) {
    if (!recoder.Append(scratch, title))
      return UnwritableValue{0, std::string(title), std::string(recoder.OutputName())};
  }
  for (std::size_t row = 0; row < table.RowCount(); ++row) {
    const RowTexts texts(table, row);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      scratch.clear();
      if (!recoder.Append(scratch, texts[i]))
        return UnwritableValue{row + 1, table.columns().codePage().ToUtf8(texts[i]),
                               std::string(recoder.OutputName())};
    }
  }
  return std::nullopt;
}

}  // namespace

ValueOrReason<std::optional<ReportLines>, UnwritableValue> ReportShape(const ResultTable& table,
                                                                       const CsvOptions& csv,
                                                                       const OutputArgs& args) {
  const Recoder recoder(table.columns().codePage(), args.encoding, args.format);
  const bool bom = args.encoding == OutputEncoding::kUtf8Bom;
  if (args.format == ReportFormat::kCsv && recoder.kind() == Recoder::Kind::kSame && !bom &&
      !args.header)
    return std::nullopt;
  if (recoder.kind() == Recoder::Kind::kToCodePage) {
    if (std::optional<UnwritableValue> unwritable = FindUnwritable(table, recoder))
      return std::move(*unwritable);
  }

  ReportLines lines;
  if (bom)
    lines.lead = kUtf8Bom;
  const CodePage& codePage = table.columns().codePage();
  const auto recode = [args, codePage](std::string_view bytes) {
    std::string out;
    Recoder(codePage, args.encoding, args.format).Append(out, bytes);
    return out;
  };
  if (args.format == ReportFormat::kCsv) {
    // The window's CSV line, converted whole: its quotes, commas and line ends are ASCII, which
    // every one of these encodings writes alike, and a byte that cannot be converted is replaced
    // alone, never together with the quote after it.
    if (args.header) {
      std::string header;
      AppendCsvHeader(header, table, csv);
      lines.lead += recode(header);
    }
    if (recoder.kind() == Recoder::Kind::kSame) {
      lines.appendLine = [&table, csv](std::string& out, std::size_t row) {
        AppendCsvLine(out, table, row, csv);
      };
    } else {
      lines.appendLine = [&table, csv, recode](std::string& out, std::size_t row) {
        std::string line;
        AppendCsvLine(line, table, row, csv);
        out += recode(line);
      };
    }
    return lines;
  }
  const bool strip = csv.stripLineBreaks;
  if (args.format == ReportFormat::kJson) {
    lines.appendLine = [&table, csv, args, strip,
                        keys = ObjectKeys(table, recoder, csv.lineNumbers)](std::string& out,
                                                                            std::size_t row) {
      const Recoder rowRecoder(table.columns().codePage(), args.encoding, args.format);
      const RowTexts texts(table, row);
      const std::string number =
          csv.lineNumbers ? std::to_string(row + csv.firstNumber) : std::string();
      AppendObjectLine(out, table, rowRecoder, strip, keys, number, texts);
    };
    return lines;
  }
  if (args.header) {
    const std::vector<std::string_view> titles = Titles(table);
    AppendLine(lines.lead, args.format, recoder, strip, csv.lineNumbers ? "No" : "", titles,
               titles.size());
  }
  lines.appendLine = [&table, csv, args, strip](std::string& out, std::size_t row) {
    const Recoder rowRecoder(table.columns().codePage(), args.encoding, args.format);
    const RowTexts texts(table, row);
    char digits[24];
    std::string_view number;
    if (csv.lineNumbers) {
      const auto written =
          std::to_chars(std::begin(digits), std::end(digits), row + csv.firstNumber);
      number = std::string_view(digits, static_cast<std::size_t>(written.ptr - digits));
    }
    AppendLine(out, args.format, rowRecoder, strip, number, texts, texts.size());
  };
  return lines;
}

}  // namespace skerrivel::cli
