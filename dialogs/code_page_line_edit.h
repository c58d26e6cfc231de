// A single-line box whose text stands for bytes of a code page: limited in bytes, not characters,
// and giving back exactly the bytes it was filled with while its text is left alone.
#pragma once

#include <QLineEdit>
#include <QString>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/text/code_page.h"

namespace skerrivel {

class ByteLimitValidator;
class Warnings;

// The name a code page goes by in the dialogs ("Shift_JIS", "UTF-8", "EUC-JP").
QString CodePageName(CodePageId id);

class CodePageLineEdit : public QLineEdit {
 public:
  CodePageLineEdit(std::size_t maxBytes, const CodePage& codePage, QWidget* parent = nullptr);

  // Shows bytes of the current code page and remembers them.
  void SetBytes(std::string_view bytes);

  // Counts the limit in bytes of codePage from now on; the shown text stays as it is, so it may
  // now be over the limit: it can then be shortened but not lengthened.
  void SetCodePage(const CodePage& codePage);

  // The text as bytes of the current code page. While neither the text nor the code page changed
  // since SetBytes, these are the bytes given there: text the code page shows imperfectly (such
  // as a double-byte character cut in two, shown as U+FFFD) must come back unharmed. Otherwise the
  // text is converted; when the code page cannot hold it, or it is over the limit, warnings say
  // so over the box's window and the result is nullopt.
  std::optional<std::string> TakeBytes(Warnings& warnings) const;

 private:
  ByteLimitValidator* validator_;
  CodePage codePage_;
  std::size_t maxBytes_;
  std::string filledBytes_;
  QString filledText_;
  CodePageId filledCodePage_;
};

}  // namespace skerrivel
