// The table and query source pages: the packages that find a page's controls, the views that
// read and write them, and the controllers that move their values to the source's options. A
// one-item source area wraps the real source part ("Table" wraps "Table_Origin") and shows the
// first rows of the source in the page's grid.
#pragma once

#include "ui/UConvertSessionViewConfiguration.h"

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace conversion {
class TQuerySourceOptions;
class TSourceOptions;
class TSourceQueryOptions;
class TSourceSchemaOptions;
class TSourceTableOptions;
class TTableSourceOptions;
}  // namespace conversion

namespace ui {

class TCodeEditor;

// ---- packages ----

class TSourceUIPackage : public TPartUIPackage {
 public:
  const std::string& SetType() const { return FSetType; }
  void SetSetType(const std::string& setType) { FSetType = setType; }

 private:
  std::string FSetType = "SetType1To1";
};

class TSourceSchemaUIPackage : public TPartUIPackage {
 public:
  // "lblSourceSchema", "cbbSourceSchema", "chkShowViews".
  void Bind(QWidget* form) override;
  QLabel* SchemaLabel() const { return FSchemaLabel; }
  QComboBox* SchemaCombo() const { return FSchemaCombo; }
  QCheckBox* ShowViewsBox() const { return FShowViewsBox; }

 private:
  QLabel* FSchemaLabel = nullptr;
  QComboBox* FSchemaCombo = nullptr;
  QCheckBox* FShowViewsBox = nullptr;
};

class TSourceTableUIPackage : public TPartUIPackage {
 public:
  // "lblSourceTable", "cbbSourceTable".
  void Bind(QWidget* form) override;
  QLabel* TableLabel() const { return FTableLabel; }
  QComboBox* TableCombo() const { return FTableCombo; }

 private:
  QLabel* FTableLabel = nullptr;
  QComboBox* FTableCombo = nullptr;
};

class TTableSourceUIPackage : public TSourceUIPackage {
 public:
  // Binds the schema and the table; a source inside a set shows its item without offering
  // another one.
  void Bind(QWidget* form) override;
  TSourceSchemaUIPackage& SchemaPackage() { return FSchemaPackage; }
  TSourceTableUIPackage& TablePackage() { return FTablePackage; }

 private:
  TSourceSchemaUIPackage FSchemaPackage;
  TSourceTableUIPackage FTablePackage;
};

class TSourceQueryUIPackage : public TPartUIPackage {
 public:
  // "edtSql", and "btnGetFields" when the page has it.
  void Bind(QWidget* form) override;
  TCodeEditor* SqlEdit() const { return FSqlEdit; }
  QPushButton* ShowDataButton() const { return FShowDataButton; }

 private:
  TCodeEditor* FSqlEdit = nullptr;
  QPushButton* FShowDataButton = nullptr;
};

class TQuerySourceUIPackage : public TSourceUIPackage {
 public:
  void Bind(QWidget* form) override { FQueryPackage.Bind(form); }
  TSourceQueryUIPackage& QueryPackage() { return FQueryPackage; }

 private:
  TSourceQueryUIPackage FQueryPackage;
};

// The package of the origin type, and the page's sample grid "grdData" when it has one.
class TShowDataSourceUIPackage : public TSourceUIPackage {
 public:
  explicit TShowDataSourceUIPackage(const std::string& originType);
  ~TShowDataSourceUIPackage() override;
  void Bind(QWidget* form) override;
  TSourceUIPackage& InnerPackage() { return *FInnerPackage; }
  QTableWidget* DataGrid() const { return FDataGrid; }

 private:
  std::unique_ptr<TSourceUIPackage> FInnerPackage;
  QTableWidget* FDataGrid = nullptr;
};

// ---- views ----

// The schema list and "Show Views"; the user's choice reaches DoChange without being
// registered (a program filling the list runs no query).
class TSourceSchemaView : public TDataConvertView {
 public:
  explicit TSourceSchemaView(TSourceSchemaUIPackage& package);
  void LoadSchemas();
  std::string GetSchema() const;
  // Shows "Source DB Schema: "<name>" not exists." for a schema the list lacks.
  void SelectSchema(const std::string& name);
  bool GetShowViews() const;
  void SetShowViews(bool showViews);
  bool Validate() override;

 private:
  TSourceSchemaUIPackage& FPackage;
};

// The tables (and views) of one schema; picking one is the page's registered change.
class TSourceTableView : public TDataConvertView {
 public:
  explicit TSourceTableView(TSourceTableUIPackage& package);
  const std::string& Schema() const { return FSchema; }
  bool ShowViews() const { return FShowViews; }
  // Each reloads the list when its value changes.
  void SetSchema(const std::string& schema);
  void SetShowViews(bool showViews);
  void LoadTables();
  std::string GetTable() const;
  // Shows "Source DB Table: "<name>" not exists." for a table the list lacks.
  void SelectTable(const std::string& name);
  bool Validate() override;

 private:
  TSourceTableUIPackage& FPackage;
  std::string FSchema;
  bool FShowViews = false;
  bool FLoaded = false;  // the list is read once the schema is known, not at creation
};

// The query's editor; "Show Data" is the page's change (typing changes nothing by itself).
class TSourceQueryView : public TDataConvertView {
 public:
  explicit TSourceQueryView(TSourceQueryUIPackage& package);
  std::string GetSql() const;
  void SetSql(const std::string& sql);
  bool Validate() override;

 private:
  TSourceQueryUIPackage& FPackage;
};

// ---- controllers ----

class TSourceSchemaController : public TDataConvertController {
 public:
  void InitUI() override;
  void UpdateView() override;
  void UpdateModel() override;
  conversion::TSourceSchemaOptions& Schema() const;

 private:
  TSourceSchemaView& SchemaView() const;
};

class TSourceTableController : public TDataConvertController {
 public:
  void InitUI() override;
  void UpdateView() override;
  void UpdateModel() override;
  // The list follows another schema or "Show Views".
  void SchemaChanged(const conversion::TSourceSchemaOptions& schema);
  void SelectTable(const std::string& name);
  conversion::TSourceTableOptions& Table() const;

 private:
  TSourceTableView& TableView() const;
};

class TTableSourceController : public TSourceController {
 public:
  TTableSourceController();
  void SetModel(conversion::TDataConvertModel* model) override;
  void InitUIForSubControllers() override;
  // The schema and the table of the parts name the item.
  void UpdateModel() override;
  void SelectItem(const std::string& itemName) override;
  conversion::TTableSourceOptions& Source() const;
  TSourceSchemaController& SchemaController() { return FSchemaController; }
  TSourceTableController& TableController() { return FTableController; }

 private:
  void SchemaChanged();
  void TableChanged(QObject* sender);

  TSourceSchemaController FSchemaController;
  TSourceTableController FTableController;
};

class TSourceQueryController : public TDataConvertController {
 public:
  void InitUI() override;
  void UpdateView() override;
  void UpdateModel() override;
  conversion::TSourceQueryOptions& Query() const;

 private:
  TSourceQueryView& QueryView() const;
};

class TQuerySourceController : public TSourceController {
 public:
  TQuerySourceController();
  void SetModel(conversion::TDataConvertModel* model) override;
  void InitUIForSubControllers() override;
  conversion::TQuerySourceOptions& Source() const;

 private:
  TSourceQueryController FQueryController;
};

// Shows the column names and the first rows of a source in a grid (when the page has one).
class TSourceDataGridMapper {
 public:
  QTableWidget* Grid() const { return FGrid; }
  void SetGrid(QTableWidget* grid) { FGrid = grid; }
  void SetSourceOptions(conversion::TSourceOptions* options) { FSourceOptions = options; }
  void FillGrid();

 private:
  QTableWidget* FGrid = nullptr;
  conversion::TSourceOptions* FSourceOptions = nullptr;
};

// The one-item source area: the controller of the origin type does the page's work, and this
// one shows the source's first rows whenever that source changes.
class TShowDataSourceController : public TSourceController {
 public:
  explicit TShowDataSourceController(const std::string& originType);
  ~TShowDataSourceController() override;
  void SetModel(conversion::TDataConvertModel* model) override;
  void InitUIForSubControllers() override;
  void UpdateView() override;
  void SelectItem(const std::string& itemName) override;
  // The source reads its columns and first rows again and the grid shows them.
  void ShowData();
  // Up to ten rows of the source, read when the source holds none: the grid shows them and the
  // field map guesses date formats and numbers from them.
  void ReadSamples();
  conversion::TSourceOptions& Source() const;
  TSourceController& InnerController() { return *FInnerController; }
  TSourceDataGridMapper& GridMapper() { return FGridMapper; }

 private:
  void DataChanged(QObject* sender);

  std::unique_ptr<TSourceController> FInnerController;
  TSourceDataGridMapper FGridMapper;
};

// The source parts by role, as the session object factory names them for a source type; the
// wrapper types ("Table", "Query") get the wrapper made with their "_Origin" type.
std::unique_ptr<TSourceUIPackage> NewSourceUIPackage(const std::string& sourceType);
std::unique_ptr<TSourceController> NewSourceController(const std::string& sourceType);

}  // namespace ui
