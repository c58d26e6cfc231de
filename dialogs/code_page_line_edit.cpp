// The byte-limited code-page box: its validator and the way it hands its text back as bytes.
#include "dialogs/code_page_line_edit.h"

#include <QValidator>

#include "dialogs/warnings.h"

namespace skerrivel {
namespace {

// How many bytes text takes in codePage. A character the code page cannot hold counts as one
// byte: it is let in here and refused with a message when the dialog stores it.
std::size_t ByteCount(const QString& text, const CodePage& codePage) {
  std::size_t count = 0;
  for (const char32_t character : text.toUcs4()) {
    if (character < 0x80) {
      ++count;
      continue;
    }
    const std::optional<std::string> bytes =
        codePage.FromUtf8(QString::fromUcs4(&character, 1).toStdString());
    count += bytes ? bytes->size() : 1;
  }
  return count;
}

}  // namespace

QString CodePageName(CodePageId id) {
  const std::string_view name = CodePage(id).Name();
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// Refuses any edit that would take the text beyond the limit.
class ByteLimitValidator : public QValidator {
 public:
  ByteLimitValidator(std::size_t maxBytes, const CodePage& codePage, QObject* parent)
      : QValidator(parent), maxBytes_(maxBytes), codePage_(codePage) {}

  void SetCodePage(const CodePage& codePage) { codePage_ = codePage; }

  State validate(QString& input, int&) const override {
    return ByteCount(input, codePage_) <= maxBytes_ ? Acceptable : Invalid;
  }

 private:
  std::size_t maxBytes_;
  CodePage codePage_;
};

CodePageLineEdit::CodePageLineEdit(std::size_t maxBytes, const CodePage& codePage, QWidget* parent)
    : QLineEdit(parent),
      validator_(new ByteLimitValidator(maxBytes, codePage, this)),
      codePage_(codePage),
      maxBytes_(maxBytes),
      filledCodePage_(codePage.id()) {
  setValidator(validator_);
}

void CodePageLineEdit::SetBytes(std::string_view bytes) {
  filledBytes_ = std::string(bytes);
  filledText_ = QString::fromStdString(codePage_.ToUtf8(bytes));
  filledCodePage_ = codePage_.id();
  setText(filledText_);
}

void CodePageLineEdit::SetCodePage(const CodePage& codePage) {
  codePage_ = codePage;
  validator_->SetCodePage(codePage);
  // The box judges an edit against whether the text before it was valid, and only re-checks on a
  // change of text: setting the text anew makes it see a text now over the limit as invalid, so
  // the user may still shorten it.
  const QString shown = text();
  clear();
  setText(shown);
}

std::optional<std::string> CodePageLineEdit::TakeBytes(Warnings& warnings) const {
  if (text() == filledText_ && codePage_.id() == filledCodePage_)
    return filledBytes_;
  const std::optional<std::string> bytes = codePage_.FromUtf8(text().toStdString());
  if (!bytes) {
    warnings.Warn(window(), QStringLiteral("「%1」には文字コード %2 で表せない文字があります")
                                .arg(text(), CodePageName(codePage_.id())));
    return std::nullopt;
  }
  if (bytes->size() > maxBytes_) {
    warnings.Warn(window(), QStringLiteral("「%1」は文字コード %2 で %3 バイトを超えます")
                                .arg(text(), CodePageName(codePage_.id()))
                                .arg(maxBytes_));
    return std::nullopt;
  }
  return bytes;
}

}  // namespace skerrivel
