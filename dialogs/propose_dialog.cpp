// CDlgPropose: its keys with their ticks, the sample shown beside them, the preview and its OK.
#include "dialogs/propose_dialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/end_kind_names.h"
#include "dialogs/rule_store_warning.h"
#include "dialogs/warnings.h"
#include "engine/profile/rule_form_profile.h"
#include "engine/profile/rule_profile.h"
#include "engine/propose/sample_scan.h"
#include "engine/propose/selection_key.h"
#include "settings/profile_file.h"

using skerrivel::KeyIndex;
using skerrivel::kKeyCount;

namespace {

// Lets the user choose which proposed keys form a rule, make further keys from a selection in the
// sample, and store the result. The entries of keys_ and ticked_ run parallel to the rows of
// keyTable_, with the record start fixed in row 0. Ticks change through SetTicked and rows are
// added through AddKeyRow; UpdatePreview then rebuilds the preview from TickedRule, the same rule
// that accept stores. While code writes to the key table, filling_ is set so that the table's
// change signal is not taken for a user's click.
constexpr int kShownLines = 200;
constexpr std::size_t kPreviewRows = 20;
// The preview picks up this much of the sample at every change of the ticks.
constexpr std::size_t kPreviewBytes = std::size_t{1} << 20;

// These are column positions in keyTable_: their order must match the header labels in
// BuildLayout, and their number the 4 columns made in the constructor.
enum KeyColumn { kTickColumn, kBeginColumn, kEndColumn, kExampleColumn };

QString Shown(const std::string& bytes, const skerrivel::CodePage& codePage) {
  return QString::fromStdString(codePage.ToUtf8(bytes));
}

// A begin or end string with its spaces made visible, as a table shows it.
QString Visible(const std::string& bytes, const skerrivel::CodePage& codePage) {
  // Only the plain space is replaced, by the open box U+2423; a tab passes through as it is.
  return Shown(bytes, codePage).replace(QLatin1Char(' '), QChar(0x2423));
}

QString BeginShown(const skerrivel::RuleKey& key, const skerrivel::CodePage& codePage) {
  return key.beginsAtLineStart ? QStringLiteral("行頭") : Visible(key.beginText, codePage);
}

// Line breaks by the names the rule dialog's list gives them; a space or a tab by name.
QString EndShown(const skerrivel::RuleKey& key, const skerrivel::CodePage& codePage) {
  using skerrivel::EndKind;
  // The end text is compared whole, so CRLF is not mistaken for a lone CR.
  for (const EndKind kind : {EndKind::kCrLf, EndKind::kCr, EndKind::kLf}) {
    if (key.endText == skerrivel::LineBreakBytes(kind))
      return skerrivel::EndKindName(kind);
  }
  if (key.endText == " ")
    return QStringLiteral("空白");
  if (key.endText == "\t")
    return QStringLiteral("タブ");
  return Visible(key.endText, codePage);
}

// The byte of line at which the text shown for it has its position'th UTF-16 unit.
std::size_t ByteOf(std::string_view line, int position, const skerrivel::CodePage& codePage) {
  // Walks the line one character at a time, adding up bytes and shown units side by side. In
  // Shift_JIS, "aあb" with position 2 gives byte 3: one byte for a, two for あ. A position inside a
  // surrogate pair moves on to the end of that character.
  std::size_t byte = 0;
  int units = 0;
  while (byte < line.size() && units < position) {
    const auto lead = static_cast<unsigned char>(line[byte]);
    std::size_t length = 1;
    // The max with 1 keeps the loop advancing whatever length is reported for malformed bytes.
    if (codePage.id() == skerrivel::CodePageId::kUtf8)
      length = std::max<std::size_t>(1, skerrivel::Utf8SequenceLength(line, byte));
    else if (codePage.IsLeadByte(lead))
      length = std::min(codePage.CharacterLength(lead), line.size() - byte);
    // Counted on the converted text, because a character outside the BMP takes two UTF-16 units
    // and would otherwise shift every later position.
    units += static_cast<int>(Shown(std::string(line.substr(byte, length)), codePage).size());
    byte += length;
  }
  return byte;
}

}  // namespace

CDlgPropose::CDlgPropose(skerrivel::ProfileFile& profile, skerrivel::Warnings& warnings,
                         skerrivel::RuleProposal proposal, skerrivel::RuleSample sample,
                         const QString& fileName, QWidget* parent)
    : QDialog(parent),
      profile_(profile),
      warnings_(warnings),
      proposal_(std::move(proposal)),
      sample_(std::move(sample)),
      keyTable_(new QTableWidget(0, 4, this)),
      sampleView_(new QPlainTextEdit(this)),
      preview_(new QTableWidget(this)),
      previewNote_(new QLabel(this)),
      makeKeyButton_(new QPushButton(QStringLiteral("選択した値をキーにする"), this)),
      okButton_(new QPushButton(QStringLiteral("OK"), this)),
      cancelButton_(new QPushButton(QStringLiteral("キャンセル"), this)) {
  setWindowTitle(QStringLiteral("ルールの提案"));
  keyTable_->setObjectName(QStringLiteral("keyTable"));
  sampleView_->setObjectName(QStringLiteral("sampleView"));
  preview_->setObjectName(QStringLiteral("previewTable"));
  makeKeyButton_->setObjectName(QStringLiteral("makeKeyButton"));
  okButton_->setObjectName(QStringLiteral("okButton"));
  okButton_->setDefault(true);
  cancelButton_->setObjectName(QStringLiteral("cancelButton"));
  BuildLayout(fileName);
  ShowSample();

  filling_ = true;
  // The record start has to be added first, since row 0 is treated as the fixed key everywhere
  // else. Of the other keys the first proposal_.proposed start ticked: with 2 proposed out of 4,
  // rows 1 and 2 are ticked, 3 and 4 are not.
  AddKeyRow(proposal_.recordStart, true);
  for (std::size_t i = 0; i < proposal_.keys.size(); ++i)
    AddKeyRow(proposal_.keys[i], i < proposal_.proposed);
  filling_ = false;
  UpdatePreview();

  // The table sends this signal for changes made by code as well as by the user, and for every
  // column; both tests are needed to single out a click on a tick.
  connect(keyTable_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (!filling_ && item->column() == kTickColumn)
      OnTickChanged(item->row());
  });
  connect(makeKeyButton_, &QPushButton::clicked, this, [this] { MakeKeyFromSelection(); });
  connect(okButton_, &QPushButton::clicked, this, &CDlgPropose::accept);
  connect(cancelButton_, &QPushButton::clicked, this, &CDlgPropose::reject);
}

void CDlgPropose::BuildLayout(const QString& fileName) {
  auto* layout = new QVBoxLayout(this);
  auto* heading =
      new QLabel(QStringLiteral("%1 (%2)").arg(
                     fileName, QString::fromUtf8(std::string(proposal_.codePage.Name()))),
                 this);
  // QLabel would otherwise guess the format, and a file name that looks like markup would be
  // rendered as such.
  heading->setTextFormat(Qt::PlainText);
  layout->addWidget(heading);

  auto* top = new QHBoxLayout;
  auto* sampleBox = new QGroupBox(QStringLiteral("見本"), this);
  auto* sampleLayout = new QVBoxLayout(sampleBox);
  sampleView_->setReadOnly(true);
  sampleView_->setLineWrapMode(QPlainTextEdit::NoWrap);
  sampleLayout->addWidget(sampleView_);
  sampleLayout->addWidget(makeKeyButton_, 0, Qt::AlignLeft);
  top->addWidget(sampleBox, 1);

  auto* keyBox = new QGroupBox(QStringLiteral("キー"), this);
  auto* keyLayout = new QVBoxLayout(keyBox);
  keyTable_->setHorizontalHeaderLabels({QStringLiteral("使う"), QStringLiteral("開始文字列"),
                                        QStringLiteral("終了"), QStringLiteral("値の例")});
  keyTable_->verticalHeader()->setVisible(false);
  keyTable_->setSelectionMode(QAbstractItemView::NoSelection);
  // This stops the editing of texts only; an enabled tick box can still be clicked.
  keyTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  keyTable_->horizontalHeader()->setStretchLastSection(true);
  keyLayout->addWidget(keyTable_);
  top->addWidget(keyBox, 1);
  layout->addLayout(top, 3);

  auto* previewBox = new QGroupBox(QStringLiteral("プレビュー"), this);
  auto* previewLayout = new QVBoxLayout(previewBox);
  preview_->verticalHeader()->setVisible(false);
  preview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  preview_->horizontalHeader()->setStretchLastSection(true);
  previewLayout->addWidget(preview_);
  previewLayout->addWidget(previewNote_);
  layout->addWidget(previewBox, 2);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(okButton_);
  buttons->addWidget(cancelButton_);
  layout->addLayout(buttons);
  resize(1080, 680);
}

void CDlgPropose::ShowSample() {
  // The split lines are kept because MakeKeyFromSelection needs their original bytes, which the
  // converted text in the view cannot give back.
  shown_ = skerrivel::SplitLines(sample_.text, kShownLines);
  QStringList lines;
  for (const skerrivel::SampleLine& line : shown_.lines)
    lines.append(Shown(std::string(line.text), sample_.codePage));
  // One text block per line, so that a block number serves as an index into shown_.lines.
  sampleView_->setPlainText(lines.join(QLatin1Char('\n')));
}

// Appends to keys_, ticked_ and the table together, which keeps their indexes equal. It checks no
// limit and leaves the preview alone: callers decide the tick, set filling_ around the call and
// update the preview afterwards.
void CDlgPropose::AddKeyRow(const skerrivel::ProposedKey& key, bool ticked) {
  const int row = keyTable_->rowCount();
  keys_.push_back(key);
  ticked_.push_back(ticked);
  keyTable_->insertRow(row);
  auto* tick = new QTableWidgetItem;
  // Without the enabled flag the record start still shows its tick, but the user cannot clear it.
  tick->setFlags(row == 0 ? Qt::ItemIsUserCheckable : Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
  tick->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
  keyTable_->setItem(row, kTickColumn, tick);
  keyTable_->setItem(row, kBeginColumn,
                     new QTableWidgetItem(BeginShown(key.key, proposal_.codePage)));
  keyTable_->setItem(row, kEndColumn, new QTableWidgetItem(EndShown(key.key, proposal_.codePage)));
  keyTable_->setItem(row, kExampleColumn,
                     new QTableWidgetItem(Shown(key.example, proposal_.codePage)));
}

// The record start is counted too, so it takes up one of the kKeyCount places.
std::size_t CDlgPropose::TickedCount() const {
  return static_cast<std::size_t>(std::count(ticked_.begin(), ticked_.end(), true));
}

// Returns whether the key now has the wanted state; false means nothing was changed.
bool CDlgPropose::SetTicked(std::size_t key, bool ticked) {
  // Key 0, the record start, can be neither ticked nor cleared here.
  if (key == 0 || key >= keys_.size())
    return false;
  if (ticked_[key] == ticked)
    return true;
  // Only ticking can exceed the limit; clearing a tick is let through at any count.
  if (ticked && TickedCount() >= static_cast<std::size_t>(kKeyCount)) {
    warnings_.Warn(this, QStringLiteral("キーは 5 つまでです"));
    return false;
  }
  // Must be set before UpdatePreview, which reads ticked_ and not the table's boxes.
  ticked_[key] = ticked;
  filling_ = true;
  keyTable_->item(static_cast<int>(key), kTickColumn)
      ->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
  filling_ = false;
  UpdatePreview();
  return true;
}

// By the time the signal arrives the box already shows the new state while ticked_ still holds the
// old one. That difference is what SetTicked judges, and it allows the box to be put back.
void CDlgPropose::OnTickChanged(int row) {
  const auto key = static_cast<std::size_t>(row);
  const bool wanted = keyTable_->item(row, kTickColumn)->checkState() == Qt::Checked;
  if (!SetTicked(key, wanted)) {
    // Refused: the tick goes back to what it was.
    filling_ = true;
    keyTable_->item(row, kTickColumn)->setCheckState(ticked_[key] ? Qt::Checked : Qt::Unchecked);
    filling_ = false;
  }
}

// Packs the ticked keys into consecutive places in row order: ticks on rows 0, 2 and 3 fill key
// indexes 0, 1 and 2. The record start, being ticked and in row 0, therefore comes first.
skerrivel::Rule CDlgPropose::TickedRule() const {
  skerrivel::Rule rule;
  int next = 0;
  for (std::size_t i = 0; i < keys_.size() && next < kKeyCount; ++i) {
    if (ticked_[i])
      rule.keys[KeyIndex{next++}] = keys_[i].key;
  }
  return rule;
}

// Each refusal warns and returns before anything is added, so a failed attempt leaves keys and
// preview as they were.
bool CDlgPropose::MakeKeyFromSelection() {
  const QTextCursor cursor = sampleView_->textCursor();
  if (!cursor.hasSelection()) {
    warnings_.Warn(this, QStringLiteral("見本から値を選んでください"));
    return false;
  }
  QTextDocument* document = sampleView_->document();
  const QTextBlock first = document->findBlock(cursor.selectionStart());
  const QTextBlock last = document->findBlock(cursor.selectionEnd());
  const int line = first.blockNumber();
  // A selection that takes in the line break ends in the next block and is refused as well. The
  // range test is needed because an empty document still has one block, with no sample line behind
  // it.
  if (first != last || line < 0 || line >= static_cast<int>(shown_.lines.size())) {
    warnings_.Warn(this, QStringLiteral("1 行の中から選んでください"));
    return false;
  }
  const std::string_view text = shown_.lines[static_cast<std::size_t>(line)].text;
  // Cursor positions count from the start of the document, so the block's own start is taken off:
  // position 45 in a block starting at 40 is unit 5 of the line.
  const std::size_t from =
      ByteOf(text, cursor.selectionStart() - first.position(), sample_.codePage);
  const std::size_t to = ByteOf(text, cursor.selectionEnd() - first.position(), sample_.codePage);
  const std::optional<skerrivel::RuleKey> key =
      skerrivel::KeyForSelection(text, from, to, sample_.codePage, shown_.lineBreak);
  if (!key) {
    warnings_.Warn(this, QStringLiteral("この値の前の文字列はキーにできません"));
    return false;
  }
  skerrivel::ProposedKey made;
  made.key = *key;
  made.example = std::string(text.substr(from, to - from));
  filling_ = true;
  // With all places taken the new key is still listed, only unticked and without a warning; the
  // user can clear another tick and then use it.
  AddKeyRow(made, TickedCount() < static_cast<std::size_t>(kKeyCount));
  filling_ = false;
  UpdatePreview();
  return true;
}

void CDlgPropose::UpdatePreview() {
  const skerrivel::Rule rule = TickedRule();
  // A shorter sample is taken whole; a longer one may be cut in the middle of a line.
  const std::string_view text = std::string_view(sample_.text).substr(0, kPreviewBytes);
  const skerrivel::SampleRows rows =
      skerrivel::ScanSample(text, rule, proposal_.codePage, kPreviewRows);
  // Preview column c stands for key used[c]; places without a key get no column.
  std::vector<KeyIndex> used;
  QStringList titles;
  for (const KeyIndex k : skerrivel::kKeyIndexes) {
    if (rule.keys[k].Used()) {
      used.push_back(k);
      titles.append(
          Shown(skerrivel::KeyTitle(rule.keys[k], proposal_.codePage), proposal_.codePage));
    }
  }
  preview_->clear();
  // The column count has to be set before the labels, because labels beyond the existing columns
  // are dropped.
  preview_->setColumnCount(static_cast<int>(used.size()));
  preview_->setHorizontalHeaderLabels(titles);
  preview_->setRowCount(static_cast<int>(rows.rows));
  for (std::size_t c = 0; c < used.size(); ++c) {
    const std::vector<std::string>& values = rows.values[used[c]];
    for (std::size_t r = 0; r < rows.rows; ++r) {
      preview_->setItem(static_cast<int>(r), static_cast<int>(c),
                        new QTableWidgetItem(Shown(values[r], proposal_.codePage)));
    }
  }
  preview_->resizeColumnsToContents();
  keyTable_->resizeColumnsToContents();
  // The number of rows actually found, which may be below kPreviewRows.
  previewNote_->setText(QStringLiteral("先頭の %1 行").arg(rows.rows));
}

// Also reached with Enter, as OK is the default button. The CSV options are loaded from the
// profile, since the dialog has none of its own to put into the form.
void CDlgPropose::accept() {
  const skerrivel::RuleForm form =
      skerrivel::FormOfRule(TickedRule(), proposal_.codePage, skerrivel::LoadCsvOptions(profile_));
  // The dialog closes only once the rule is stored; on failure it stays open with its keys and
  // ticks intact.
  if (skerrivel::StoredOrSaidWhyNot(skerrivel::StoreRuleForm(profile_, form), this, warnings_))
    QDialog::accept();
}
