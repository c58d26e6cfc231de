// CDlgKen: the search dialog's grid of key rows, its enable rule and its OK.
#include "dialogs/search_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "dialogs/code_page_line_edit.h"
#include "dialogs/dialog_units.h"

using skerrivel::CodePageLineEdit;
using skerrivel::ConditionSlot;
using skerrivel::KeyIndex;
using skerrivel::kKeyCount;
using skerrivel::kValuesPerKey;

namespace {

// The numbers of the original form's controls, key 1 to key 5; the tests find controls by them.
constexpr int kValueIds[kValuesPerKey][kKeyCount] = {
    {1000, 1001, 1002, 1003, 1004},
    {1006, 1007, 1008, 1009, 1010},
    {1011, 1013, 1038, 1039, 1040},
};
// These tables are indexed by key, as are the columns of kValueIds. The numbers follow no regular
// step, so they cannot be computed: the key at index 1 has check1017, list1023 and label1029.
constexpr int kGroupIds[kKeyCount] = {1015, 1017, 1019, 1021, 1022};
constexpr int kComparisonIds[kKeyCount] = {1037, 1023, 1025, 1035, 1036};
constexpr int kLabelIds[kKeyCount] = {1027, 1029, 1031, 1033, 1034};
// Must agree with the {0,5} in the validator's pattern; the largest minimum that can be typed is
// 99999.
constexpr int kMinGroupDigits = 5;

QString ControlName(const char* kind, int number) {
  return QStringLiteral("%1%2").arg(QLatin1String(kind)).arg(number);
}

// A hidden control keeps its place, so the visible rows stay where the form puts them.
void HideKeepingPlace(QWidget* widget) {
  // setSizePolicy replaces the whole policy, so the widget's current one is copied and just the
  // one flag is changed.
  QSizePolicy policy = widget->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  widget->setSizePolicy(policy);
  widget->hide();
}

}  // namespace

// The conditions are read here and written back in accept. keyNames is used during construction
// and not kept, and the code page is copied into codePage_, so neither argument has to outlive
// this call.
CDlgKen::CDlgKen(skerrivel::SearchConditions& conditions,
                 const std::array<std::string, 5>& keyNames, const skerrivel::CodePage& codePage,
                 skerrivel::Warnings& warnings, QWidget* parent)
    : QDialog(parent),
      conditions_(conditions),
      warnings_(warnings),
      codePage_(codePage),
      okButton_(new QPushButton(QStringLiteral("OK"), this)),
      cancelButton_(new QPushButton(QStringLiteral("キャンセル"), this)),
      minGroupEdit_(new QLineEdit(this)) {
  setWindowTitle(QStringLiteral("検索"));
  okButton_->setObjectName(QStringLiteral("okButton"));
  okButton_->setDefault(true);
  cancelButton_->setObjectName(QStringLiteral("cancelButton"));
  minGroupEdit_->setObjectName(ControlName("edit", 1005));
  minGroupEdit_->setMaxLength(kMinGroupDigits);
  // ASCII digits only: the minimum is read back from its leading ASCII digits.
  minGroupEdit_->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9]{0,5}")), minGroupEdit_));

  for (int k = 0; k < kKeyCount; ++k) {
    for (int slot = 0; slot < kValuesPerKey; ++slot) {
      auto* edit = new CodePageLineEdit(skerrivel::kConditionValueMax, codePage_, this);
      edit->setObjectName(ControlName("edit", kValueIds[slot][k]));
      edit->SetBytes(conditions_.Value(KeyIndex{k}, ConditionSlot{slot}));
      valueEdits_[k][slot] = edit;
    }
    groupBoxes_[k] = new QCheckBox(QStringLiteral("グループ"), this);
    groupBoxes_[k]->setObjectName(ControlName("check", kGroupIds[k]));
    // Exactly 1 counts as grouped; any other number shows an unticked box, and OK then stores 0.
    groupBoxes_[k]->setChecked(conditions_.group[KeyIndex{k}] == 1);
    comparisonLists_[k] = new QComboBox(this);
    comparisonLists_[k]->setObjectName(ControlName("list", kComparisonIds[k]));
    // The item's position is the stored notEqual value, 0 for "=" and 1 for "!=", so the two
    // entries must stay in this order.
    comparisonLists_[k]->addItem(QStringLiteral("="));
    comparisonLists_[k]->addItem(QStringLiteral("!="));
    comparisonLists_[k]->setCurrentIndex(conditions_.notEqual[KeyIndex{k}]);
  }
  minGroupEdit_->setText(QString::fromStdString(conditions_.minGroup));

  // Layout and tab order both go through the control arrays, so they come after the loop that
  // fills them.
  BuildLayout(keyNames);
  SetTabOrder();
  for (QCheckBox* box : groupBoxes_) {
    connect(box, &QCheckBox::toggled, this, &CDlgKen::ApplyGroupEnableRule);
  }
  // The boxes were ticked before toggled was connected, so the rule has to be applied once for the
  // starting state.
  ApplyGroupEnableRule();
  connect(okButton_, &QPushButton::clicked, this, &CDlgKen::accept);
  connect(cancelButton_, &QPushButton::clicked, this, &CDlgKen::reject);
  okButton_->setFocus();
}

void CDlgKen::BuildLayout(const std::array<std::string, 5>& keyNames) {
  // With three values per key the label is in column 0, the values in 1 to 3, the group box in 4,
  // the comparison in 5 and the buttons in 6.
  constexpr int kGroupColumn = 1 + kValuesPerKey;
  constexpr int kComparisonColumn = kGroupColumn + 1;
  constexpr int kButtonColumn = kComparisonColumn + 1;
  auto* grid = new QGridLayout(this);
  grid->setSizeConstraint(QLayout::SetFixedSize);
  for (int k = 0; k < kKeyCount; ++k) {
    auto* label = new QLabel(QString::fromStdString(codePage_.ToUtf8(keyNames[k])), this);
    label->setObjectName(ControlName("label", kLabelIds[k]));
    // The name is the user's own text. Without this, QLabel would guess the format and could
    // render a name such as "<b>" as markup instead of showing it.
    label->setTextFormat(Qt::PlainText);
    // The fixed width keeps a long name from pushing the value boxes aside.
    label->setFixedWidth(skerrivel::DialogUnitsX(*this, 34));
    grid->addWidget(label, k, 0);
    for (int slot = 0; slot < kValuesPerKey; ++slot) {
      valueEdits_[k][slot]->setFixedWidth(skerrivel::DialogUnitsX(*this, 58));
      grid->addWidget(valueEdits_[k][slot], k, 1 + slot);
    }
    grid->addWidget(groupBoxes_[k], k, kGroupColumn);
    comparisonLists_[k]->setFixedWidth(skerrivel::DialogUnitsX(*this, 36));
    grid->addWidget(comparisonLists_[k], k, kComparisonColumn);
    // The boxes of an unnamed key are filled before they are hidden, and accept reads them like
    // the others, so the key's conditions survive an OK. Its label stays in place with no text.
    if (keyNames[k].empty()) {
      for (QWidget* edit : valueEdits_[k])
        HideKeepingPlace(edit);
      HideKeepingPlace(groupBoxes_[k]);
      HideKeepingPlace(comparisonLists_[k]);
    }
  }
  auto* minGroupRow = new QHBoxLayout;
  minGroupEdit_->setFixedWidth(skerrivel::DialogUnitsX(*this, 15));
  minGroupRow->addWidget(minGroupEdit_);
  minGroupRow->addWidget(new QLabel(QStringLiteral("件以上のグループを表示する"), this));
  minGroupRow->addStretch();
  // Sits in the row below the last key and spans columns 4 to 6, from the group boxes to the
  // buttons.
  grid->addLayout(minGroupRow, kKeyCount, kGroupColumn, 1, 3);
  for (QPushButton* button : {okButton_, cancelButton_}) {
    button->setFixedWidth(skerrivel::DialogUnitsX(*this, 50));
  }
  grid->addWidget(okButton_, 0, kButtonColumn);
  grid->addWidget(cancelButton_, 1, kButtonColumn);
}

// Tab moves down the columns rather than along the rows: the first values of all keys, the group
// boxes, the minimum, the comparisons, and then the second and third values.
void CDlgKen::SetTabOrder() {
  QWidget* previous = okButton_;
  const auto chain = [&previous](QWidget* next) {
    setTabOrder(previous, next);
    previous = next;
  };
  chain(cancelButton_);
  for (int k = 0; k < kKeyCount; ++k)
    chain(valueEdits_[k][0]);
  for (QCheckBox* box : groupBoxes_)
    chain(box);
  chain(minGroupEdit_);
  // The remainder makes the comparison lists start at the second key and end with the first: k
  // runs from 1 to 5 and gives the indexes 1, 2, 3, 4, 0.
  for (int k = 1; k <= kKeyCount; ++k)
    chain(comparisonLists_[k % kKeyCount]);
  for (int slot = 1; slot < kValuesPerKey; ++slot) {
    for (int k = 0; k < kKeyCount; ++k)
      chain(valueEdits_[k][slot]);
  }
}

// Hidden group boxes count too: a key may be grouped although its row is not shown.
void CDlgKen::ApplyGroupEnableRule() {
  bool anyGrouped = false;
  for (const QCheckBox* box : groupBoxes_)
    anyGrouped = anyGrouped || box->isChecked();
  // Disabling the box keeps its text, and accept copies that text whether or not a key is grouped.
  minGroupEdit_->setEnabled(anyGrouped);
}

void CDlgKen::accept() {
  // Everything is collected here first. If the second value of key 3 is refused, the values
  // already taken are dropped with this object and the caller's conditions stay untouched.
  skerrivel::SearchConditions taken;
  for (int k = 0; k < kKeyCount; ++k) {
    for (int slot = 0; slot < kValuesPerKey; ++slot) {
      // TakeBytes gets warnings_ to report a refusal, so an empty result just ends the OK and
      // leaves the dialog open.
      std::optional<std::string> bytes = valueEdits_[k][slot]->TakeBytes(warnings_);
      if (!bytes)
        return;
      taken.Value(KeyIndex{k}, ConditionSlot{slot}) = std::move(*bytes);
    }
    taken.group[KeyIndex{k}] = groupBoxes_[k]->isChecked() ? 1 : 0;
    taken.notEqual[KeyIndex{k}] = comparisonLists_[k]->currentIndex();
  }
  // The minimum stays text, so an empty box is stored as an empty string and "007" keeps its
  // zeros.
  taken.minGroup = minGroupEdit_->text().toStdString();
  // The one place where the caller's conditions change, reached after every value has been
  // accepted.
  conditions_ = std::move(taken);
  // The base class closes the dialog with the accepted result; an unqualified call would come back
  // into this override.
  QDialog::accept();
}
