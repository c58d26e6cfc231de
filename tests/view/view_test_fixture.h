// A list view of its own for each test, over the test's settings folder and a scripted user.
#pragma once

#include <QStringList>
#include <memory>

#include "engine/rule/conditions.h"
#include "engine/table/sorting.h"
#include "tests/view/gui_test_support.h"
#include "view/kep_view.h"

namespace skerrivel::testing {

class ViewTest : public GuiTest {
 protected:
  // Creates the view as the program does: constructed, then shown afresh.
  void MakeView() {
    view = std::make_unique<CKepView>(ViewContext{profile(), conditions, directions, prompts});
    QObject::connect(view.get(), &CKepView::titleChanged,
                     [this](const QString& title) { titles.push_back(title); });
    view->resize(800, 400);
    view->OnInitialUpdate();
  }

  // The texts of the header and of every cell, as the model gives them to the list.
  QStringList Headers() const;
  std::vector<QStringList> Rows() const;
  std::vector<int> ColumnWidthsShown() const;

  SearchConditions conditions;
  SortDirections directions;
  StubPrompts prompts;
  std::unique_ptr<CKepView> view;
  QStringList titles;
};

inline QStringList ViewTest::Headers() const {
  QStringList headers;
  const QAbstractItemModel* model = view->model();
  for (int column = 0; column < model->columnCount(); ++column)
    headers << model->headerData(column, Qt::Horizontal).toString();
  return headers;
}

inline std::vector<QStringList> ViewTest::Rows() const {
  std::vector<QStringList> rows;
  const QAbstractItemModel* model = view->model();
  for (int row = 0; row < model->rowCount(); ++row) {
    QStringList cells;
    for (int column = 0; column < model->columnCount(); ++column)
      cells << model->index(row, column).data().toString();
    rows.push_back(cells);
  }
  return rows;
}

inline std::vector<int> ViewTest::ColumnWidthsShown() const {
  std::vector<int> widths;
  for (int column = 0; column < view->model()->columnCount(); ++column)
    widths.push_back(view->columnWidth(column));
  return widths;
}

}  // namespace skerrivel::testing
