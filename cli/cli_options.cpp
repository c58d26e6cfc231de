// Parsing skerrivel-cli's arguments.
#include "cli/cli_options.h"

#include <cstdlib>

namespace skerrivel::cli {
namespace {

bool AllDigits(const std::string& text, std::size_t minLength, std::size_t maxLength) {
  if (text.size() < minLength || text.size() > maxLength)
    return false;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
  }
  return true;
}

std::optional<int> KeyNumber(const std::string& text) {
  if (text.size() != 1 || text[0] < '1' || text[0] > '5')
    return std::nullopt;
  return text[0] - '0';
}

}  // namespace

ParseResult ParseArguments(const std::vector<std::string>& args) {
  Request request;
  std::array<int, 5> valuesPerKey{};
  std::array<int, 5> comparison{};  // 0 none, 1 "=", 2 "!="
  bool haveInput = false;
  const auto fail = [](std::string reason) { return ParseResult{std::nullopt, std::move(reason)}; };

  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::optional<std::string> inlineValue;
    if (arg.size() > 2 && arg.rfind("--", 0) == 0) {
      if (const auto eq = arg.find('='); eq != std::string::npos) {
        inlineValue = arg.substr(eq + 1);
        arg.resize(eq);
      }
    }
    const auto value = [&]() -> std::optional<std::string> {
      if (inlineValue)
        return inlineValue;
      if (i + 1 >= args.size())
        return std::nullopt;
      return args[++i];
    };

    if (arg == "-h" || arg == "--help") {
      request.showHelp = true;
    } else if (arg == "--version") {
      request.showVersion = true;
    } else if (arg == "--ini") {
      const auto v = value();
      if (!v)
        return fail("--ini needs a path");
      request.iniPath = *v;
    } else if (arg == "-o" || arg == "--output") {
      const auto v = value();
      if (!v)
        return fail(arg + " needs a path");
      request.outputPath = *v;
    } else if (arg == "--eq" || arg == "--ne") {
      const auto v = value();
      if (!v)
        return fail(arg + " needs K=TEXT");
      const auto eq = v->find('=');
      const auto key = eq == std::string::npos ? std::nullopt : KeyNumber(v->substr(0, eq));
      if (!key)
        return fail(arg + " " + *v + ": the key must be 1 to 5, as K=TEXT");
      const bool notEqual = arg == "--ne";
      const int wanted = notEqual ? 2 : 1;
      int& current = comparison[*key - 1];
      if (current != 0 && current != wanted)
        return fail("key " + std::to_string(*key) + " takes --eq or --ne, not both");
      current = wanted;
      if (++valuesPerKey[*key - 1] > 3)
        return fail("key " + std::to_string(*key) + " takes at most three values");
      request.conditions.push_back({*key, notEqual, v->substr(eq + 1)});
    } else if (arg == "--group") {
      const auto v = value();
      const auto key = v ? KeyNumber(*v) : std::nullopt;
      if (!key)
        return fail("--group needs a key from 1 to 5");
      request.group[*key - 1] = true;
    } else if (arg == "--min-group") {
      const auto v = value();
      if (!v || !AllDigits(*v, 1, 5))
        return fail("--min-group needs 1 to 5 digits");
      request.minGroup = *v;
    } else if (arg == "--sort") {
      const auto v = value();
      if (!v)
        return fail("--sort needs a column");
      std::string column = *v;
      SortArg sort;
      if (const auto colon = column.find(':'); colon != std::string::npos) {
        const std::string direction = column.substr(colon + 1);
        if (direction == "desc") {
          sort.descending = true;
        } else if (direction != "asc") {
          return fail("--sort " + *v + ": the direction must be asc or desc");
        }
        column.resize(colon);
      }
      if (!AllDigits(column, 1, 1) || column[0] < '1' || column[0] > '6')
        return fail("--sort " + *v + ": the column must be 1 to 6");
      sort.column = column[0] - '0';
      request.sort = sort;
    } else if (arg != "-" && arg.size() > 1 && arg[0] == '-') {
      return fail("unknown option " + arg);
    } else {
      if (haveInput)
        return fail("only one FILE can be picked up");
      request.inputPath = arg;
      haveInput = true;
    }
  }
  if (!haveInput && !request.showHelp && !request.showVersion)
    return fail("no FILE given");
  return ParseResult{std::move(request), {}};
}

bool JapaneseLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0')
      return std::string(value).rfind("ja", 0) == 0;
  }
  return false;
}

std::string UsageText(bool japanese) {
  const std::string synopsis =
      "skerrivel-cli [--ini PATH] [--eq K=TEXT]... [--ne K=TEXT]... [--group K]...\n"
      "              [--min-group N] [--sort C[:asc|:desc]] [-o PATH] FILE\n";
  if (japanese) {
    return "使い方: " + synopsis +
           "\n"
           "FILE からルールに従って値を取り出し、CSV レポートを出力します (FILE が - "
           "なら標準入力)。\n"
           "  --ini PATH          ルールと CSV 設定を読む設定ファイル (既定: プログラムの "
           "kep.ini)\n"
           "  --eq K=TEXT         キー K (1〜5) の値が TEXT と等しいレコードだけを残す (キーごとに "
           "3 つまで)\n"
           "  --ne K=TEXT         キー K の値が TEXT と等しいレコードを除く\n"
           "  --group K           キー K でグループ化し、件数を数える (繰り返し可)\n"
           "  --min-group N       N 件以上のグループだけを表示する\n"
           "  --sort C[:asc|:desc]  値の列 C で並べ替える (既定は昇順)\n"
           "  -o PATH             標準出力ではなく PATH に書き出す (完成してから置き換える)\n"
           "  --version           バージョンを表示する\n"
           "  -h, --help          この説明を表示する\n"
           "終了コード: 0 成功、1 ファイルの読み書きに失敗、2 使い方の誤り\n";
  }
  return "Usage: " + synopsis +
         "\n"
         "Picks values out of FILE by the rule and writes the CSV report (FILE - reads standard "
         "input).\n"
         "  --ini PATH          settings file with the rule and CSV options (default: the "
         "program's kep.ini)\n"
         "  --eq K=TEXT         keep records whose key K (1-5) value equals TEXT (up to 3 per "
         "key)\n"
         "  --ne K=TEXT         drop records whose key K value equals TEXT\n"
         "  --group K           group rows on key K and count them (repeatable)\n"
         "  --min-group N       show only groups of N records or more\n"
         "  --sort C[:asc|:desc]  sort by value column C (ascending unless :desc)\n"
         "  -o PATH             write to PATH instead of standard output (replaced when complete)\n"
         "  --version           show the version\n"
         "  -h, --help          show this help\n"
         "Exit status: 0 success, 1 a file could not be read or written, 2 bad usage\n";
}

}  // namespace skerrivel::cli
