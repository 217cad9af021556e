// "View Data": the rows of one table of the source database in a grid, with the number of its
// records when the engine can count them.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

class QLineEdit;
class QTableWidget;

namespace database {
class TDBObjectFactory;
}

namespace ui {

class TViewDataForm : public QDialog {
 public:
  explicit TViewDataForm(QWidget* parent);

  // Reads the table of that schema into the grid and the count text; throws with the server's
  // message when the table cannot be read.
  void Load(database::TDBObjectFactory& factory, const std::string& schema,
            const std::string& table);
  // Loads the table from the connected source database and shows the window modally.
  static void ShowTable(QWidget* parent, const std::string& schema, const std::string& table);

  // The grid shows at most this many rows; the count text gives them all.
  static constexpr int kMaxRows = 10000;

 private:
  QTableWidget* FGrid;
  QLineEdit* FCount;
};

}  // namespace ui
