/*
 * Connects the table and query source pages to the options of the conversion source. Packages look
 * up a page's controls, views read and write them, and controllers carry the values between view
 * and model; a package has to be bound before its view is built, because view constructors already
 * use the controls. A user's choice travels from the view's DoChange to the controller's OnChange
 * and on to the outer controller. For one-item sources that outer controller is a wrapper, which
 * then reads up to ten rows and shows them in the grid.
 */
#include "ui/USourcePages.h"

#include "ui/EUi.h"
#include "ui/UCodeEditor.h"
#include "ui/UControls.h"
#include "ui/UDialogs.h"
#include "ui/UPageParts_p.h"
#include "ui/UWizardLauncher.h"

#include "conversion/UDataReader.h"
#include "conversion/UQuerySourceOptions.h"
#include "conversion/USessionObjectFactory.h"
#include "conversion/USourceDatabase.h"
#include "conversion/USourceSchemaOptions.h"
#include "conversion/UTableSourceOptions.h"
#include "foundation/URttiUtil.h"
#include "platform/TypeName.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>

namespace ui {

// These four need no constructor arguments and are made by class name in the creation functions at
// the end. The ShowData wrappers take an origin type and are constructed there directly.
BRANNOCH_REGISTER_CLASS(TTableSourceUIPackage);
BRANNOCH_REGISTER_CLASS(TQuerySourceUIPackage);
BRANNOCH_REGISTER_CLASS(TTableSourceController);
BRANNOCH_REGISTER_CLASS(TQuerySourceController);

namespace {

// Turns a null cast result into an EUi naming the wanted class, so the accessors below can return
// references. A model, view or package of the wrong type therefore shows up at its first use.
template <class T, class S>
T& TypedAs(S* object) {
  T* typed = foundation::TRttiUtil::Cast<T>(object);
  if (typed == nullptr) throw EUi("Cast Error: nil to " + platform::ShortClassName(typeid(T)));
  return *typed;
}

}  // namespace

// The match is exact and case-sensitive. An editable combo accepts any text and reports success,
// so a "not exists" warning can come just from a fixed list, whose selection is cleared on a miss.
bool SelectComboText(QComboBox* combo, const std::string& text) {
  const int index = combo->findText(Q(text));
  if (index >= 0) {
    combo->setCurrentIndex(index);
    return true;
  }
  if (combo->isEditable()) {
    combo->setEditText(Q(text));
    return true;
  }
  combo->setCurrentIndex(-1);
  return false;
}

void FillSampleGrid(QTableWidget* grid, const std::vector<std::string>& names,
                    const conversion::TSampleRows& rows) {
  grid->clear();
  grid->setColumnCount(static_cast<int>(names.size()));
  // One empty row remains when there are no samples, so the grid still shows a numbered line under
  // the headers.
  grid->setRowCount(std::max<int>(1, static_cast<int>(rows.size())));
  QStringList headers;
  for (const std::string& name : names) headers << Q(name);
  grid->setHorizontalHeaderLabels(headers);
  QStringList numbers;
  for (int row = 0; row < grid->rowCount(); ++row) numbers << QString::number(row + 1);
  grid->setVerticalHeaderLabels(numbers);
  grid->verticalHeader()->setVisible(true);
  // Widths are estimated as characters times the font's pixel size, and the widest of header and
  // values wins. At 12 pixels a header "ID" gives 24 and a value of 10 characters raises it to
  // 120; one of 30 characters gives 360, which is cut to 200 below.
  const int charWidth = std::max(1, grid->fontInfo().pixelSize());
  std::vector<int> widths;
  for (const QString& header : headers)
    widths.push_back(charWidth * static_cast<int>(header.size()));
  for (std::size_t row = 0; row < rows.size(); ++row) {
    // Values beyond the named columns are dropped, which also keeps the index into widths in
    // range; a short row leaves its last cells empty.
    for (std::size_t column = 0; column < rows[row].size() && column < names.size(); ++column) {
      const QString text = Q(rows[row][column]);
      grid->setItem(static_cast<int>(row), static_cast<int>(column), new QTableWidgetItem(text));
      widths[column] = std::max(widths[column], charWidth * static_cast<int>(text.size()));
    }
  }
  // A column with neither header text nor values has width 0 and is skipped, since setting that
  // would make it invisible.
  for (std::size_t column = 0; column < widths.size(); ++column)
    if (widths[column] > 0)
      grid->setColumnWidth(static_cast<int>(column), std::min(widths[column], 200));
}

// ---- packages ----

void TSourceSchemaUIPackage::Bind(QWidget* form) {
  FSchemaLabel = FindControlOrFailAs<QLabel>(form, "lblSourceSchema");
  FSchemaCombo = FindControlOrFailAs<QComboBox>(form, "cbbSourceSchema");
  FShowViewsBox = FindControlOrFailAs<QCheckBox>(form, "chkShowViews");
}

void TSourceTableUIPackage::Bind(QWidget* form) {
  FTableLabel = FindControlOrFailAs<QLabel>(form, "lblSourceTable");
  FTableCombo = FindControlOrFailAs<QComboBox>(form, "cbbSourceTable");
}

void TTableSourceUIPackage::Bind(QWidget* form) {
  FSchemaPackage.Bind(form);
  FTablePackage.Bind(form);
  // The set type is read here, so it must be set before Bind. For anything but "SetType1To1" the
  // schema and table stay visible but cannot be changed.
  if (SetType() == "SetType1To1") return;
  FSchemaPackage.SchemaCombo()->setEnabled(false);
  FSchemaPackage.ShowViewsBox()->hide();
  FTablePackage.TableCombo()->setEnabled(false);
}

void TSourceQueryUIPackage::Bind(QWidget* form) {
  FSqlEdit = FindControlOrFailAs<TCodeEditor>(form, "edtSql");
  // The button is optional: a page without it leaves null here, and TSourceQueryView checks for
  // that before connecting.
  FShowDataButton = qobject_cast<QPushButton*>(FindControlOrNil(form, "btnGetFields"));
}

TShowDataSourceUIPackage::TShowDataSourceUIPackage(const std::string& originType)
    : FInnerPackage(NewSourceUIPackage(originType)) {}

TShowDataSourceUIPackage::~TShowDataSourceUIPackage() = default;

void TShowDataSourceUIPackage::Bind(QWidget* form) {
  // The inner package decides in its own Bind which controls to lock, so it needs the set type
  // first.
  FInnerPackage->SetSetType(SetType());
  FInnerPackage->Bind(form);
  FDataGrid = qobject_cast<QTableWidget*>(FindControlOrNil(form, "grdData"));
}

// ---- views ----

TSourceSchemaView::TSourceSchemaView(TSourceSchemaUIPackage& package) : FPackage(package) {
  QComboBox* combo = FPackage.SchemaCombo();
  QCheckBox* box = FPackage.ShowViewsBox();
  // Only a user's choice reloads: a program filling the list runs no query.
  QObject::connect(combo, &QComboBox::activated, combo, Guarded([this, combo](int) {
                     // When EnsureDatabase returns false the choice goes no further and no
                     // controller hears of it.
                     if (EnsureDatabase(combo)) DoChange(combo);
                   }));
  QObject::connect(box, &QCheckBox::clicked, box, Guarded([this, box](bool) {
                     if (EnsureDatabase(box)) DoChange(box);
                   }));
  LoadSchemas();
}

void TSourceSchemaView::LoadSchemas() {
  QComboBox* combo = FPackage.SchemaCombo();
  // Adding to an empty combo makes its first item current, so the first schema listed is chosen
  // until SelectSchema names another. This does not emit activated, so no reload follows.
  combo->clear();
  for (const std::string& schema : ListSchemas()) combo->addItem(Q(schema));
}

std::string TSourceSchemaView::GetSchema() const {
  return Text(FPackage.SchemaCombo()->currentText());
}

// A schema the server no longer has (from a session file) is said; the list stays.
void TSourceSchemaView::SelectSchema(const std::string& name) {
  QComboBox* combo = FPackage.SchemaCombo();
  // With no stored name, or no list to compare it with, the selection stays as it is and no
  // warning appears.
  if (name.empty() || combo->count() == 0) return;
  if (!SelectComboText(combo, name))
    Dialogs().Warning(combo->window(), "Source DB Schema: \"" + name + "\" not exists.");
}

bool TSourceSchemaView::GetShowViews() const {
  return FPackage.ShowViewsBox()->isChecked();
}

void TSourceSchemaView::SetShowViews(bool showViews) {
  FPackage.ShowViewsBox()->setChecked(showViews);
}

bool TSourceSchemaView::Validate() {
  QComboBox* combo = FPackage.SchemaCombo();
  // An empty list passes, because there is nothing to choose from; a filled one needs some text.
  if (combo->count() == 0 || !combo->currentText().isEmpty()) return true;
  Dialogs().Warning(combo->window(), "choice or input schema name");
  combo->setFocus();
  return false;
}

TSourceTableView::TSourceTableView(TSourceTableUIPackage& package) : FPackage(package) {
  // QComboBox emits activated for a user's pick and not for setCurrentIndex, so LoadTables and
  // SelectTable do not count as a change.
  Watch(*this, FPackage.TableCombo(), "OnChange", &QComboBox::activated);
}

void TSourceTableView::SetSchema(const std::string& schema) {
  // Without FLoaded, a first call with an empty schema would equal the initial FSchema and the
  // list would never be read.
  if (FLoaded && schema == FSchema) return;
  FSchema = schema;
  LoadTables();
}

void TSourceTableView::SetShowViews(bool showViews) {
  if (FLoaded && showViews == FShowViews) return;
  FShowViews = showViews;
  LoadTables();
}

// The tables of the schema, then its views when "Show Views" is ticked; the chosen table stays
// chosen while the new list has it.
void TSourceTableView::LoadTables() {
  QComboBox* combo = FPackage.TableCombo();
  const QString current = combo->currentText();
  std::vector<std::string> names;
  if (const conversion::TSourceDatabase* database = conversion::SourceDatabase()) {
    // An empty schema name stands for the database's default one; FSchema itself stays empty.
    const std::string schema = FSchema.empty() ? database->DefaultSchema() : FSchema;
    names = database->GetTables(schema);
    if (FShowViews)
      for (std::string& view : database->GetViews(schema)) names.push_back(std::move(view));
  }
  combo->clear();
  for (const std::string& name : names) combo->addItem(Q(name));
  // findText gives -1 when the old table is gone, which clears the selection. Without this line
  // the first table added would stay current and look like the user's choice.
  combo->setCurrentIndex(combo->findText(current));
  FLoaded = true;
}

std::string TSourceTableView::GetTable() const {
  return Text(FPackage.TableCombo()->currentText());
}

void TSourceTableView::SelectTable(const std::string& name) {
  QComboBox* combo = FPackage.TableCombo();
  // An empty name clears the choice without a warning, as for a source that has no table yet.
  if (!SelectComboText(combo, name) && !name.empty())
    Dialogs().Warning(combo->window(), "Source DB Table: \"" + name + "\" not exists.");
}

bool TSourceTableView::Validate() {
  QComboBox* combo = FPackage.TableCombo();
  if (!combo->currentText().isEmpty()) return true;
  Dialogs().Warning(combo->window(), "choice or input table name");
  combo->setFocus();
  return false;
}

TSourceQueryView::TSourceQueryView(TSourceQueryUIPackage& package) : FPackage(package) {
  if (QPushButton* button = FPackage.ShowDataButton())
    QObject::connect(button, &QPushButton::clicked, button, Guarded([this, button] {
                       // An empty query is asked for, as Next asks for it.
                       if (Validate()) DoChange(button);
                     }));
}

std::string TSourceQueryView::GetSql() const {
  // The options hold the query with CRLF line ends and the editor works with LF; SetSql converts
  // the other way, so both must change together.
  return ToCrLf(Text(FPackage.SqlEdit()->PlainText()));
}

void TSourceQueryView::SetSql(const std::string& sql) {
  FPackage.SqlEdit()->SetPlainText(Q(ToLf(sql)));
  FPackage.SqlEdit()->setModified(false);  // the session's text, not the user's
}

bool TSourceQueryView::Validate() {
  TCodeEditor* edit = FPackage.SqlEdit();
  // A query of nothing but white space counts as empty.
  if (!edit->PlainText().trimmed().isEmpty()) return true;
  Dialogs().Warning(edit->window(), "Please input query.");
  edit->setFocus();
  return false;
}

// ---- controllers ----

conversion::TSourceSchemaOptions& TSourceSchemaController::Schema() const {
  return TypedAs<conversion::TSourceSchemaOptions>(Model());
}

TSourceSchemaView& TSourceSchemaController::SchemaView() const {
  return TypedAs<TSourceSchemaView>(View());
}

void TSourceSchemaController::InitUI() {
  // Building the view already fills the schema list, so the package's controls must be bound by
  // now.
  SetView(std::make_unique<TSourceSchemaView>(TypedAs<TSourceSchemaUIPackage>(UIPackage())));
}

void TSourceSchemaController::UpdateView() {
  SchemaView().DisableEvents();
  SchemaView().SelectSchema(Schema().SourceSchema());
  SchemaView().SetShowViews(Schema().ShowViews());
  SchemaView().EnableEvents();
}

void TSourceSchemaController::UpdateModel() {
  Schema().SetSourceSchema(SchemaView().GetSchema());
  Schema().SetShowViews(SchemaView().GetShowViews());
}

conversion::TSourceTableOptions& TSourceTableController::Table() const {
  return TypedAs<conversion::TSourceTableOptions>(Model());
}

TSourceTableView& TSourceTableController::TableView() const {
  return TypedAs<TSourceTableView>(View());
}

void TSourceTableController::InitUI() {
  SetView(std::make_unique<TSourceTableView>(TypedAs<TSourceTableUIPackage>(UIPackage())));
}

void TSourceTableController::UpdateView() {
  TableView().DisableEvents();
  // The table comes last: either setter may rebuild the list, and SelectTable has to search the
  // final one.
  TableView().SetSchema(Table().Schema());
  TableView().SetShowViews(Table().ShowViews());
  TableView().SelectTable(Table().SourceTable());
  TableView().EnableEvents();
}

void TSourceTableController::UpdateModel() {
  Table().SetSourceTable(TableView().GetTable());
  // The view's own copy of the flag is saved here, as the check box belongs to the schema part.
  // The schema name is not written here either; TTableSourceController passes it to the source.
  Table().SetShowViews(TableView().ShowViews());
}

void TSourceTableController::SchemaChanged(const conversion::TSourceSchemaOptions& schema) {
  TableView().SetSchema(schema.SourceSchema());
  TableView().SetShowViews(schema.ShowViews());
}

void TSourceTableController::SelectTable(const std::string& name) {
  TableView().SelectTable(name);
}

TTableSourceController::TTableSourceController() {
  AddSubController(&FSchemaController);
  AddSubController(&FTableController);
  // A schema change ends here with a new table list, while a table change is passed on to this
  // controller's own listener.
  FSchemaController.OnChange = [this](QObject*) { SchemaChanged(); };
  FTableController.OnChange = [this](QObject* sender) { TableChanged(sender); };
}

conversion::TTableSourceOptions& TTableSourceController::Source() const {
  return TypedAs<conversion::TTableSourceOptions>(Model());
}

void TTableSourceController::SetModel(conversion::TDataConvertModel* model) {
  // The base call must come first, because Source() reads the model it stores. The two parts then
  // work directly on the option objects inside that source.
  TSourceController::SetModel(model);
  FSchemaController.SetModel(&Source().SchemaOptions());
  FTableController.SetModel(&Source().TableOptions());
}

void TTableSourceController::InitUIForSubControllers() {
  auto& package = TypedAs<TTableSourceUIPackage>(UIPackage());
  FSchemaController.Init(&package.SchemaPackage());
  FTableController.Init(&package.TablePackage());
}

// Another schema (or "Show Views") reloads the table list; nothing is read until a table is
// picked.
void TTableSourceController::SchemaChanged() {
  // The new values are taken from the options, not from the controls, so the schema controller
  // must have updated its model before it raises OnChange.
  conversion::TSourceSchemaOptions& schema = Source().SchemaOptions();
  Source().SetSchema(schema.SourceSchema());
  Source().TableOptions().SetShowViews(schema.ShowViews());
  FTableController.SchemaChanged(schema);
}

void TTableSourceController::TableChanged(QObject* sender) {
  // The source gets its table name before the notice goes out, so a listener that reads the source
  // finds the new table.
  Source().SetTable(Source().TableOptions().SourceTable());
  NotifyChange(sender);
}

void TTableSourceController::UpdateModel() {
  // Copies what the two parts hold into the source, so their own UpdateModel has to run before
  // this one.
  Source().SetSchema(Source().SchemaOptions().SourceSchema());
  Source().SetTable(Source().TableOptions().SourceTable());
}

void TTableSourceController::SelectItem(const std::string& itemName) {
  // Selecting by program does not emit activated, so TableChanged does not run from here; the
  // source's table is therefore set directly.
  Source().SetTable(itemName);
  FTableController.SelectTable(itemName);
}

conversion::TSourceQueryOptions& TSourceQueryController::Query() const {
  return TypedAs<conversion::TSourceQueryOptions>(Model());
}

TSourceQueryView& TSourceQueryController::QueryView() const {
  return TypedAs<TSourceQueryView>(View());
}

void TSourceQueryController::InitUI() {
  SetView(std::make_unique<TSourceQueryView>(TypedAs<TSourceQueryUIPackage>(UIPackage())));
}

void TSourceQueryController::UpdateView() {
  QueryView().SetSql(Query().Sql());
}

void TSourceQueryController::UpdateModel() {
  Query().SetSql(QueryView().GetSql());
}

TQuerySourceController::TQuerySourceController() {
  AddSubController(&FQueryController);
  // The query has no dependent list to reload, so its change is passed straight on.
  FQueryController.OnChange = [this](QObject* sender) { NotifyChange(sender); };
}

conversion::TQuerySourceOptions& TQuerySourceController::Source() const {
  return TypedAs<conversion::TQuerySourceOptions>(Model());
}

void TQuerySourceController::SetModel(conversion::TDataConvertModel* model) {
  TSourceController::SetModel(model);
  FQueryController.SetModel(&Source().QueryOptions());
}

void TQuerySourceController::InitUIForSubControllers() {
  FQueryController.Init(&TypedAs<TQuerySourceUIPackage>(UIPackage()).QueryPackage());
}

void TSourceDataGridMapper::FillGrid() {
  // A page may have no grid; filling is then skipped. Otherwise the names and rows already held by
  // the source are shown, and none are read here.
  if (FGrid == nullptr || FSourceOptions == nullptr) return;
  FillSampleGrid(FGrid, FSourceOptions->OriginNames(), FSourceOptions->SampleRows());
}

TShowDataSourceController::TShowDataSourceController(const std::string& originType)
    : FInnerController(NewSourceController(originType)) {
  AddSubController(FInnerController.get());
  // The inner controller's notice ends in DataChanged, which reads the samples before passing it
  // on.
  FInnerController->OnChange = [this](QObject* sender) { DataChanged(sender); };
}

TShowDataSourceController::~TShowDataSourceController() = default;

conversion::TSourceOptions& TShowDataSourceController::Source() const {
  return TypedAs<conversion::TSourceOptions>(Model());
}

void TShowDataSourceController::SetModel(conversion::TDataConvertModel* model) {
  TSourceController::SetModel(model);
  // Inner and outer controller share one model, so what the inner one writes is what the grid
  // mapper and ReadSamples see.
  FInnerController->SetModel(model);
  FGridMapper.SetSourceOptions(&Source());
}

void TShowDataSourceController::InitUIForSubControllers() {
  auto& package = TypedAs<TShowDataSourceUIPackage>(UIPackage());
  // The set type is handed on before Init, so the inner controller has it while it sets itself up.
  FInnerController->SetSetType(SetType());
  FInnerController->Init(&package.InnerPackage());
  FGridMapper.SetGrid(package.DataGrid());
}

void TShowDataSourceController::UpdateView() {
  FGridMapper.FillGrid();
}

void TShowDataSourceController::SelectItem(const std::string& itemName) {
  FInnerController->SelectItem(itemName);
}

void TShowDataSourceController::ShowData() {
  // The page's values are saved first so that Refresh works with the current table or query.
  // ReadSamples skips a source that still holds rows, so new ones are read just when Refresh has
  // left it without samples.
  FInnerController->SaveSessionOptions();
  Source().Refresh();
  ReadSamples();
  FGridMapper.FillGrid();
}

// The source has read its column names (the inner controller refreshed it): its first rows
// follow, and the grid shows both.
void TShowDataSourceController::DataChanged(QObject* sender) {
  // Without a database the change stops here: no rows are read and ViewChanged is not called.
  if (!EnsureDatabase(qobject_cast<QWidget*>(sender))) return;
  ReadSamples();
  FGridMapper.FillGrid();
  // Comes last, so whoever reacts to the change finds the samples in place.
  ViewChanged(sender);
}

void TShowDataSourceController::ReadSamples() {
  conversion::TSourceOptions& source = Source();
  conversion::TDataReader* reader = source.BaseReader();
  // Rows already held are kept, so repeated calls do not query again. A source without a reader
  // gets no samples.
  if (!source.SampleRows().empty() || reader == nullptr) return;
  source.SetupSampleReader();
  // Ten rows need no count of all of them.
  reader->SetTotalWanted(false);
  reader->Open();
  // Switched back on once the reader is open, so that a later use of the same reader counts its
  // rows again.
  reader->SetTotalWanted(true);
  const int columns = reader->GetColumnCount();
  conversion::TSampleRows rows;
  // A source of 3 rows ends the loop through HasNext with 3 samples; one of 25 stops at 10, and
  // HasNext is not asked an eleventh time.
  for (int row = 0; row < 10 && reader->HasNext(); ++row) {
    std::vector<std::string> values;
    for (int column = 0; column < columns; ++column) values.push_back(reader->GetValue(column));
    rows.push_back(std::move(values));
    reader->Next();
  }
  reader->Close();
  // An empty result is stored too, and since it looks like no samples, the next call reads the
  // source again.
  source.SetSampleRows(std::move(rows));
}

// ---- creation by role ----

std::unique_ptr<TSourceUIPackage> NewSourceUIPackage(const std::string& sourceType) {
  conversion::TConvertSessionObjectFactory& factory = conversion::SessionObjectFactory();
  const std::string stem = factory.GetSourceTypeClass(sourceType, "SourceUIPackage");
  // The wrapper's constructor calls this function again with the origin type, for example
  // "Table_Origin" for "Table". The recursion ends because the factory names another class for
  // that type, which is then created by name.
  if (stem == "ShowDataSourceUIPackage")
    return std::make_unique<TShowDataSourceUIPackage>(factory.OriginTypeKey(sourceType));
  return foundation::TRttiUtil::CreateAs<TSourceUIPackage>(factory.QualifiedClassName(stem));
}

std::unique_ptr<TSourceController> NewSourceController(const std::string& sourceType) {
  conversion::TConvertSessionObjectFactory& factory = conversion::SessionObjectFactory();
  const std::string stem = factory.GetSourceTypeClass(sourceType, "SourceController");
  // Follows the same path as NewSourceUIPackage. Both must be given the same source type: a
  // controller casts its package to the matching class and throws EUi when they differ.
  if (stem == "ShowDataSourceController")
    return std::make_unique<TShowDataSourceController>(factory.OriginTypeKey(sourceType));
  return foundation::TRttiUtil::CreateAs<TSourceController>(factory.QualifiedClassName(stem));
}

}  // namespace ui
