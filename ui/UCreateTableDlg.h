// The create-table dialog: the user designs a table (columns with type, default and the
// not-null, primary-key and auto-increment flags; indexes), looks at its statements and runs
// them through the engine's table creator. Prepared for viewing, the same dialog shows the
// structure of an existing table. "Sql Message" shows the outcome with the statements.
#pragma once

#include "database/UTableInfo.h"
#include "foundation/UNameValueList.h"

#include <QDialog>

#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTableWidget;
class QToolButton;

namespace database {
class TDBDictionary;
class TDBObjectFactory;
class TTableCreator;
}  // namespace database

namespace ui {

class TCodeEditor;

class TSqlMessageForm : public QDialog {
 public:
  explicit TSqlMessageForm(QWidget* parent);
  void SetSqlText(const std::string& text);
  void SetMessage(const std::string& text, bool isError);

 private:
  QLabel* FTxtMessage;
  TCodeEditor* FEdtSql;
};

class TCreateTableDlg : public QDialog {
 public:
  // The columns of grdColumns and grdIndexes.
  enum { clmFieldName, clmDataType, clmDefaultValue, clmNotNull, clmPK, clmAutoInc };
  enum { clmIndexName, clmColumns, clmIndexType };

  explicit TCreateTableDlg(QWidget* parent);
  ~TCreateTableDlg() override;

  void PrepareForViewing();
  bool ViewOnly() const { return FViewOnly; }
  void SetTableCreator(database::TTableCreator* creator);
  void LoadSchemas(database::TDBDictionary& dictionary);
  void SelectSchema(const std::string& name);
  void SetTableName(const std::string& rawName);
  std::string GetTableName() const;
  void SetSourceFieldTypes(const foundation::TNameValueList* fieldTypes) {
    FSourceFieldTypes = fieldTypes;
  }
  void FillFromFieldTypes();
  void FillFromTableInfo(const database::TTableInfo& info);
  // Checks the design in a fixed order; the first failure shows its message, selects its
  // cell and answers false.
  bool ValidateForm();
  void GatherTableInfo(database::TTableInfo& info) const;
  void ShowSql();
  void ShowForm();
  // Runs the statements; a statement error raises before the message form shows.
  bool CreateTable();
  bool Created() const { return FCreated; }
  void ApplyFieldTypeMode();
  void InsertRow(QTableWidget* grid);
  void DeleteRow(QTableWidget* grid, const std::string& message);

 private:
  void BuildControls();
  void AddColumnRow(int row, const std::string& name, const std::string& type,
                    const std::string& defaultValue, bool notNull, bool primaryKey,
                    bool autoIncrement);
  void AddIndexRow(int row, const std::string& name, const std::string& columns, int type);
  void SelectCell(QTableWidget* grid, int column, int row);
  void Fail(const std::string& message);
  std::string Cell(const QTableWidget* grid, int row, int column) const;
  bool Checked(const QTableWidget* grid, int row, int column) const;
  void CellChanged(int row, int column);
  std::string UniqueFieldName(std::string name, const std::vector<std::string>& used) const;
  void OKClick();

  database::TTableCreator* FTableCreator = nullptr;
  const foundation::TNameValueList* FSourceFieldTypes = nullptr;
  foundation::TNameValueList FDetectedTypes;
  TSqlMessageForm* FMessageForm;
  bool FViewOnly = false;
  bool FCreated = false;
  bool FFilling = false;
  QLabel* FLblSchema = nullptr;
  QComboBox* FCbbSchema = nullptr;
  QLineEdit* FEdtTableName = nullptr;
  QComboBox* FCbbFieldTypeMode = nullptr;
  QTabWidget* FPcTable = nullptr;
  QWidget* FTsColumns = nullptr;
  QWidget* FTsIndexes = nullptr;
  QTableWidget* FGrdColumns = nullptr;
  QTableWidget* FGrdIndexes = nullptr;
  QToolButton* FButtons[4] = {};
  QWidget* FPnlDesign = nullptr;
  QWidget* FPnlSql = nullptr;
  TCodeEditor* FSynSql = nullptr;
  QToolButton* FBtnChangeView = nullptr;
  QStringList FTypeItems;
};

// Optional initial columns of a new design; nothing fills them for the tree's Create Table.
struct TTableCreateHelper {
  std::string TableName;
  foundation::TNameValueList FieldTypes;
  std::vector<std::string> FieldNames;
};

class TCreateTableCommand {
 public:
  explicit TCreateTableCommand(QWidget* parent);
  ~TCreateTableCommand();
  void SetDictionary(database::TDBDictionary* dictionary) { FDictionary = dictionary; }
  void SetCreateHelper(TTableCreateHelper* helper) { FCreateHelper = helper; }
  void SetTableCreator(database::TTableCreator* creator);
  // Shows the dialog modally; true when the table was created.
  bool Execute();
  std::string GetTableName() const;
  TCreateTableDlg& Dialog() { return *FCreateTableDlg; }

 private:
  foundation::TNameValueList FFieldTypeList;
  TTableCreateHelper* FCreateHelper = nullptr;
  database::TTableCreator* FTableCreator = nullptr;
  std::unique_ptr<TCreateTableDlg> FCreateTableDlg;
  database::TDBDictionary* FDictionary = nullptr;
};

// The tree's Create Table on a database: an empty design on the engine's table creator.
class TNewTableCreator {
 public:
  explicit TNewTableCreator(database::TDBObjectFactory& factory) : FFactory(factory) {}
  bool Execute(QWidget* parent);
  const std::string& TableName() const { return FTableName; }

 private:
  database::TDBObjectFactory& FFactory;
  std::string FTableName;
};

// The tree's View Table Struct: the dialog prepared for viewing, filled from the table's
// description.
void ViewTableStruct(QWidget* parent, database::TDBObjectFactory& factory,
                     const std::string& schema, const std::string& table);

}  // namespace ui
