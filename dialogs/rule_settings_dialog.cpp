// CSet: the rule settings dialog's controls, their layout, and its OK.
#include "dialogs/rule_settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "dialogs/code_page_line_edit.h"
#include "dialogs/dialog_units.h"
#include "dialogs/end_kind_names.h"
#include "dialogs/rule_store_warning.h"
#include "dialogs/warnings.h"
#include "engine/profile/rule_form_profile.h"
#include "engine/profile/rule_profile.h"

using skerrivel::CodePage;
using skerrivel::CodePageId;
using skerrivel::CodePageLineEdit;
using skerrivel::kKeyCount;

namespace {

// Fills a form of widgets from section RULE, enables or disables the edit boxes as the user's
// choices require, and gathers everything into a RuleForm on OK. The constructor builds the
// widgets, lays them out, loads the values and only then connects the signals. After that the
// lists and line-start ticks drive the Apply methods, which touch only the edit boxes. accept()
// reads all the widgets before it hands the form to StoreRuleForm, so a text refused while reading
// leaves the settings unwritten.
constexpr CodePageId kCodePages[] = {CodePageId::kShiftJis, CodePageId::kUtf8, CodePageId::kEucJp};

// Controls are named after their numbers in the original form, which the tests go by.
QString ControlName(const char* kind, int number) {
  return QStringLiteral("%1%2").arg(QLatin1String(kind)).arg(number);
}

}  // namespace

CSet::CSet(skerrivel::ProfileFile& profile, skerrivel::Warnings& warnings, QWidget* parent)
    : QDialog(parent),
      profile_(profile),
      warnings_(warnings),
      okButton_(new QPushButton(QStringLiteral("OK"), this)),
      cancelButton_(new QPushButton(QStringLiteral("キャンセル"), this)),
      csvStripLineBreaks_(new QCheckBox(QStringLiteral("CSV出力時に改行コードを除く"), this)),
      csvLineNumbers_(new QCheckBox(QStringLiteral("CSV出力時に行番号も出力する"), this)),
      codePageList_(new QComboBox(this)) {
  setWindowTitle(QStringLiteral("設定"));
  okButton_->setObjectName(QStringLiteral("okButton"));
  okButton_->setDefault(true);
  cancelButton_->setObjectName(QStringLiteral("cancelButton"));
  csvStripLineBreaks_->setObjectName(ControlName("check", 1015));
  csvLineNumbers_->setObjectName(ControlName("check", 1017));
  codePageList_->setObjectName(QStringLiteral("codePageList"));
  // The id travels as item data, so Load and ChosenCodePage do not depend on the order of the
  // list.
  for (CodePageId id : kCodePages)
    codePageList_->addItem(CodePageName(id), static_cast<int>(id));

  const CodePage fileCodePage = skerrivel::LoadCodePage(profile_);
  for (int k = 0; k < kKeyCount; ++k) {
    beginEdits_[k] = new CodePageLineEdit(skerrivel::kRuleTextMax, fileCodePage, this);
    // Begin and end boxes take alternate numbers: key 3 (k = 2) has edit1005 and edit1006, and its
    // end-kind list is list1016.
    beginEdits_[k]->setObjectName(ControlName("edit", 1001 + 2 * k));
    lineStartChecks_[k] = new QCheckBox(QStringLiteral("行頭"), this);
    lineStartChecks_[k]->setObjectName(QStringLiteral("lineStart%1").arg(k + 1));
    endEdits_[k] = new CodePageLineEdit(skerrivel::kRuleTextMax, fileCodePage, this);
    endEdits_[k]->setObjectName(ControlName("edit", 1002 + 2 * k));
    endKindLists_[k] = new QComboBox(this);
    endKindLists_[k]->setObjectName(ControlName("list", 1012 + 2 * k));
    for (const char* item : skerrivel::kEndKindNames)
      endKindLists_[k]->addItem(QString::fromUtf8(item));
  }
  BuildLayout();
  Load();

  // Connected after Load, whose changes therefore reach no handler; the direct calls bring each
  // key's boxes into line with the loaded values.
  for (int k = 0; k < kKeyCount; ++k) {
    connect(endKindLists_[k], &QComboBox::currentIndexChanged, this,
            [this, k] { ApplyEndKind(k); });
    ApplyEndKind(k);
    connect(lineStartChecks_[k], &QCheckBox::toggled, this, [this, k] { ApplyLineStart(k); });
    ApplyLineStart(k);
  }
  // No first call is needed here, since the edit boxes were built with the code page read from the
  // same profile.
  connect(codePageList_, &QComboBox::currentIndexChanged, this, &CSet::ApplyCodePage);
  connect(okButton_, &QPushButton::clicked, this, &CSet::accept);
  connect(cancelButton_, &QPushButton::clicked, this, &CSet::reject);
  okButton_->setFocus();
}

void CSet::BuildLayout() {
  auto* grid = new QGridLayout(this);
  grid->setSizeConstraint(QLayout::SetFixedSize);
  grid->addWidget(new QLabel(QStringLiteral("検索開始文字列"), this), 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("検索終了文字"), this), 0, 2);
  grid->addWidget(okButton_, 0, 4);
  grid->addWidget(cancelButton_, 1, 4);
  // Row 0 holds the headings, so key index k sits in row k + 1 and the options start at row
  // kKeyCount + 1, below the last key.
  for (int k = 0; k < kKeyCount; ++k) {
    beginEdits_[k]->setFixedWidth(skerrivel::DialogUnitsX(*this, 78));
    endEdits_[k]->setFixedWidth(skerrivel::DialogUnitsX(*this, 73));
    endKindLists_[k]->setFixedWidth(skerrivel::DialogUnitsX(*this, 44));
    grid->addWidget(beginEdits_[k], k + 1, 0);
    grid->addWidget(lineStartChecks_[k], k + 1, 1);
    grid->addWidget(endEdits_[k], k + 1, 2);
    grid->addWidget(endKindLists_[k], k + 1, 3);
  }
  grid->addWidget(csvStripLineBreaks_, kKeyCount + 1, 0, 1, 4);
  grid->addWidget(csvLineNumbers_, kKeyCount + 2, 0, 1, 4);
  auto* codePageRow = new QHBoxLayout;
  codePageRow->addWidget(new QLabel(QStringLiteral("文字コード"), this));
  codePageRow->addWidget(codePageList_);
  codePageRow->addStretch();
  grid->addLayout(codePageRow, kKeyCount + 3, 0, 1, 4);
  for (QPushButton* button : {okButton_, cancelButton_}) {
    button->setFixedWidth(skerrivel::DialogUnitsX(*this, 50));
  }

  QWidget* previous = okButton_;
  // setTabOrder links just two widgets at a time, so previous has to move on with each call. The
  // path runs through the begin and end boxes key by key, then down the end-kind lists, then the
  // line-start ticks.
  const auto chain = [&previous](QWidget* next) {
    setTabOrder(previous, next);
    previous = next;
  };
  chain(cancelButton_);
  for (int k = 0; k < kKeyCount; ++k) {
    chain(beginEdits_[k]);
    chain(endEdits_[k]);
  }
  for (QComboBox* list : endKindLists_)
    chain(list);
  for (QCheckBox* check : lineStartChecks_)
    chain(check);
  chain(csvStripLineBreaks_);
  chain(csvLineNumbers_);
  chain(codePageList_);
}

void CSet::Load() {
  const skerrivel::RuleForm form = skerrivel::LoadRuleForm(profile_);
  codePageList_->setCurrentIndex(codePageList_->findData(static_cast<int>(form.codePage.id())));
  for (int k = 0; k < kKeyCount; ++k) {
    beginEdits_[k]->SetBytes(form.beginTexts[k]);
    endEdits_[k]->SetBytes(form.endTexts[k]);
    endKindLists_[k]->setCurrentIndex(form.endKinds[k]);
    lineStartChecks_[k]->setChecked(form.lineStarts[k]);
  }
  csvStripLineBreaks_->setChecked(form.csvStripLineBreaks);
  csvLineNumbers_->setChecked(form.csvLineNumbers);
}

// Only the kText kind uses a typed end string. The list position is compared with the enum value
// directly, so kEndKindNames must keep the order of EndKind.
void CSet::ApplyEndKind(int key) {
  endEdits_[key]->setEnabled(endKindLists_[key]->currentIndex() ==
                             static_cast<int>(skerrivel::EndKind::kText));
}

// Disabling leaves the text in the box: unticking brings it back into use, and accept() still
// takes it.
void CSet::ApplyLineStart(int key) {
  beginEdits_[key]->setEnabled(!lineStartChecks_[key]->isChecked());
}

void CSet::ApplyCodePage() {
  const CodePage codePage = ChosenCodePage();
  for (int k = 0; k < kKeyCount; ++k) {
    beginEdits_[k]->SetCodePage(codePage);
    endEdits_[k]->SetCodePage(codePage);
  }
}

CodePage CSet::ChosenCodePage() const {
  return CodePage(static_cast<CodePageId>(codePageList_->currentData().toInt()));
}

void CSet::accept() {
  // Key 1 counts as set by either a begin string or the line-start tick; the other keys may stay
  // empty.
  if (beginEdits_[0]->text().isEmpty() && !lineStartChecks_[0]->isChecked()) {
    warnings_.Warn(this, QString::fromUtf8(skerrivel::kKeyNotSetMessage));
    return;
  }
  skerrivel::RuleForm form;
  form.codePage = ChosenCodePage();
  // Every text must fit the chosen code page before anything is written.
  const auto take = [this](const CodePageLineEdit* edit, std::string& bytes) {
    std::optional<std::string> taken = edit->TakeBytes(warnings_);
    if (taken)
      bytes = std::move(*taken);
    return taken.has_value();
  };
  // All begin texts are taken before the end texts, so if key 1's end and key 4's begin are both
  // unfit, key 4's begin is refused first.
  for (int k = 0; k < kKeyCount; ++k) {
    if (!take(beginEdits_[k], form.beginTexts[k]))
      return;
  }
  for (int k = 0; k < kKeyCount; ++k) {
    if (!take(endEdits_[k], form.endTexts[k]))
      return;
  }
  for (int k = 0; k < kKeyCount; ++k) {
    form.endKinds[k] = endKindLists_[k]->currentIndex();
    form.lineStarts[k] = lineStartChecks_[k]->isChecked();
  }
  form.csvStripLineBreaks = csvStripLineBreaks_->isChecked();
  form.csvLineNumbers = csvLineNumbers_->isChecked();

  // The base accept() closes the dialog, so it runs only once the rule is stored.
  if (skerrivel::StoredOrSaidWhyNot(skerrivel::StoreRuleForm(profile_, form), this, warnings_))
    QDialog::accept();
}
