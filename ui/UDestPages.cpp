/*
 * Connects the destination pages of the conversion wizard to the options that a run reads. A UI
 * package binds a form's controls by name, a view reads, writes and checks those controls, and a
 * controller copies values between the view and its model. Controllers for an output file or an
 * output folder hold a second controller for the chosen format (text, XML, JSON, HTML or SQL) and
 * share the same form with it. SetModel must come before Init, because InitUI fills empty options
 * from the page. When a source changes, the page is read into the model first, and then new
 * default names go out to both.
 */
#include "ui/UDestPages.h"

#include "ui/EUi.h"
#include "ui/UControls.h"
#include "ui/UDialogs.h"
#include "ui/UFileViewerForm.h"
#include "ui/UPageParts_p.h"
#include "ui/UWizardFactory.h"
#include "ui/UWizardPages.h"

#include "app/UAppSettings.h"
#include "conversion/UFileDestOptions.h"
#include "conversion/UFileSourceOptions.h"
#include "conversion/UFolderContainOptions.h"
#include "conversion/USessionObjectFactory.h"
#include "exporters/UJsonExportOptions.h"
#include "exporters/USqlExportOptions.h"
#include "exporters/UTxtExportOptions.h"
#include "exporters/UXmlExportOptions.h"
#include "foundation/UDataTypeUtil.h"
#include "foundation/UFileUtil.h"
#include "foundation/ULog.h"
#include "foundation/USystemUtil.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

namespace ui {

// TRttiUtil::CreateAs makes a class from its name, so a format's package and controller have to be
// registered under the names that the New... functions below ask for. Classes whose constructor
// takes a destination or item type are made there directly instead.
BRANNOCH_REGISTER_CLASS(TTxtExportUIPackage);
BRANNOCH_REGISTER_CLASS(TTxtExportController);
BRANNOCH_REGISTER_CLASS(TXmlExportUIPackage);
BRANNOCH_REGISTER_CLASS(TXmlExportController);
BRANNOCH_REGISTER_CLASS(TJsonExportUIPackage);
BRANNOCH_REGISTER_CLASS(TJsonExportController);
BRANNOCH_REGISTER_CLASS(THtmlExportUIPackage);
BRANNOCH_REGISTER_CLASS(THtmlExportController);
BRANNOCH_REGISTER_CLASS(TSqlExportUIPackage);
BRANNOCH_REGISTER_CLASS(TSqlExportController);

namespace {

// For controls a view uses without a null test. A control that some pages leave out must be bound
// with Optional, and its users must then test the pointer.
template <class T>
T* Required(QWidget* form, const std::string& name) {
  return FindControlOrFailAs<T>(form, name);
}

// A control the page may lack; one of another class fails as a missing one does.
template <class T>
T* Optional(QWidget* form, const std::string& name) {
  QWidget* control = FindControlOrNil(form, name);
  if (control == nullptr) return nullptr;
  auto* typed = dynamic_cast<T*>(control);
  if (typed == nullptr) FailControlLookup(form, name);
  return typed;
}

// Answers false in every case, so that a Validate method can warn, move the focus to the faulty
// control and fail in one return statement.
bool Refuse(QWidget* control, const std::string& text) {
  Dialogs().Warning(control->window(), text);
  control->setFocus();
  return false;
}

// Dereferences the cast view, so it may be called only after the controller's InitUI has set a
// view of class T.
template <class T>
T& ViewAs(const TDataConvertController& controller) {
  return *foundation::TRttiUtil::Cast<T>(controller.View());
}

// Lets the user add an entry to a combo box. A cancelled or empty input changes nothing, and a
// text already in the list is selected instead of being added twice. The lambda keeps the two char
// pointers themselves, so caption and prompt must outlive the button; string literals do.
void ConnectCustomButton(QPushButton* button, QComboBox* combo, const char* caption,
                         const char* prompt) {
  QObject::connect(button, &QPushButton::clicked, combo, Guarded([combo, caption, prompt] {
                     const auto text = Dialogs().Input(combo->window(), caption, prompt, "");
                     if (!text || text->empty()) return;
                     if (combo->findText(Q(*text)) < 0) combo->addItem(Q(*text));
                     combo->setCurrentIndex(combo->findText(Q(*text)));
                   }));
}

}  // namespace

std::filesystem::path InDocuments(const std::string& name) {
  // The one resolution the command line uses too.
  return foundation::UserPath(name);
}

// ---- creation by role ----

std::unique_ptr<TPartUIPackage> NewDestUIPackage(const std::string& destType) {
  // The factory turns the destination type into a class stem. The file package needs the type
  // itself to pick its format part, so it is constructed here; other stems are created by their
  // registered name.
  conversion::TConvertSessionObjectFactory& factory = conversion::SessionObjectFactory();
  const std::string stem = factory.GetDestTypeClass(destType, "DestUIPackage");
  if (stem == "FileDestUIPackage") return std::make_unique<TFileDestUIPackage>(destType);
  return foundation::TRttiUtil::CreateAs<TPartUIPackage>(factory.QualifiedClassName(stem));
}

// Must resolve the same type as NewFileExportController does: the format controller casts the
// package it is given to the class that belongs to its own format.
std::unique_ptr<TPartUIPackage> NewFileExportUIPackage(const std::string& destType) {
  conversion::TConvertSessionObjectFactory& factory = conversion::SessionObjectFactory();
  const std::string stem = factory.GetDestTypeClass(destType, "FileExportUIPackage");
  return foundation::TRttiUtil::CreateAs<TPartUIPackage>(factory.QualifiedClassName(stem));
}

std::unique_ptr<TFileExportController> NewFileExportController(const std::string& destType) {
  conversion::TConvertSessionObjectFactory& factory = conversion::SessionObjectFactory();
  const std::string stem = factory.GetDestTypeClass(destType, "FileExportController");
  return foundation::TRttiUtil::CreateAs<TFileExportController>(factory.QualifiedClassName(stem));
}

// Works as NewDestUIPackage does, for the container that takes several items; the folder package
// needs the item type to choose its format part.
std::unique_ptr<TPartUIPackage> NewDestSetContainUIPackage(const std::string& itemType) {
  conversion::TConvertSessionObjectFactory& factory = conversion::SessionObjectFactory();
  const std::string stem = factory.GetDestTypeClass(itemType, "DestSetContainUIPackage");
  if (stem == "FolderContainUIPackage") return std::make_unique<TFolderContainUIPackage>(itemType);
  return foundation::TRttiUtil::CreateAs<TPartUIPackage>(factory.QualifiedClassName(stem));
}

std::unique_ptr<TDestController> NewDestController(const std::string& destType) {
  conversion::TConvertSessionObjectFactory& factory = conversion::SessionObjectFactory();
  const std::string stem = factory.GetDestTypeClass(destType, "DestController");
  if (stem == "FileDestController") return std::make_unique<TFileDestController>(destType);
  return foundation::TRttiUtil::CreateAs<TDestController>(factory.QualifiedClassName(stem));
}

// The counterpart of NewDestSetContainUIPackage. Both must be called with the same item type, or
// the controller meets a package of another format.
std::unique_ptr<TDestSetContainController> NewDestSetContainController(
    const std::string& itemType) {
  conversion::TConvertSessionObjectFactory& factory = conversion::SessionObjectFactory();
  const std::string stem = factory.GetDestTypeClass(itemType, "DestSetContainController");
  if (stem == "FolderContainController")
    return std::make_unique<TFolderContainController>(itemType);
  return foundation::TRttiUtil::CreateAs<TDestSetContainController>(
      factory.QualifiedClassName(stem));
}

// ---- the output file ----

void TDestFileUIPackage::Bind(QWidget* form) {
  // A page may have no file edit. The view then answers an empty name, ignores new names and
  // passes validation.
  FFileEdit = Optional<QLineEdit>(form, "edtDataFile");
  FEncodingCombo = Required<QComboBox>(form, "cbbEncoding");
}

TFileDestUIPackage::TFileDestUIPackage(const std::string& destType)
    : FExportPackage(NewFileExportUIPackage(destType)) {}

TFileDestUIPackage::~TFileDestUIPackage() = default;

// Both parts bind to the same form, since the file controls and the format's controls stand on one
// page.
void TFileDestUIPackage::Bind(QWidget* form) {
  FFilePackage.Bind(form);
  FExportPackage->Bind(form);
}

TDestFileView::TDestFileView(TDestFileUIPackage& package)
    : FFileEdit(package.FileEdit()), FEncodingCombo(package.EncodingCombo()) {
  // The activated signal comes from a choice by the user and not from a selection made in code.
  // The textChanged signal used for the file edit also fires on setText, which is why code that
  // fills the edit silently puts DisableEvents and EnableEvents around it.
  Watch(*this, FEncodingCombo, "OnChange", &QComboBox::activated);
  // A browsed name counts as a typed one: a workbook's sheets follow either.
  if (FFileEdit != nullptr) Watch(*this, FFileEdit, "OnChange", &QLineEdit::textChanged);
}

std::string TDestFileView::GetFileName() const {
  return FFileEdit == nullptr ? std::string() : Text(FFileEdit->text());
}

void TDestFileView::SetFileName(const std::string& name) {
  if (FFileEdit != nullptr) FFileEdit->setText(Q(name));
}

std::string TDestFileView::GetEncoding() const {
  return Text(FEncodingCombo->currentText());
}

void TDestFileView::SetEncoding(const std::string& encoding) {
  SelectComboText(FEncodingCombo, encoding);
}

// The index is -1 when nothing is selected. UpdateModel tests this so that it does not overwrite
// the model's encoding with an empty text.
bool TDestFileView::HasEncoding() const {
  return FEncodingCombo->currentIndex() >= 0;
}

// Builds a lower-case file name from an item name and keeps the folder now shown. With
// "/data/old.csv" in the edit, the item "HR"."EMP*" in its double quotes and the extension "txt",
// the quotes go, the star becomes "_" and the result is "/data/hr.emp_.txt".
void TDestFileView::SetDefaultFileName(const std::string& item, const std::string& ext) {
  if (FFileEdit == nullptr) return;
  std::string clean;
  for (char c : item) {
    if (c == '"') continue;
    clean += (c == '*' || c == '\\' || c == '/' || c == '|') ? '_' : c;
  }
  clean = Text(Q(clean).toLower());
  const std::string current = Text(FFileEdit->text());
  std::string folder;
  const auto slash = current.find_last_of('/');
  if (slash != std::string::npos) folder = current.substr(0, slash + 1);
  // The parts are joined below without a separator, so DocumentsFolder() has to end with one, as
  // the folder cut from the current name does.
  if (folder.empty()) folder = DocumentsFolder();
  // Without an extension from the caller, the one that SetFileKind last stored in the edit's
  // property is used, or the one the page was designed with. It carries no point; the point is
  // added below.
  const std::string extension =
      ext.empty() ? Text(FFileEdit->property("defaultExt").toString()) : ext;
  FFileEdit->setText(Q(folder + clean + "." + extension));
}

// Makes the default extension, the dialog filter and the extension of the present name follow a
// file kind. "XLSX (Excel 2007)" gives the extension "xlsx" and turns "/data/report.csv" into
// "/data/report.xlsx". A kind that is not in the table becomes its own extension in lower case and
// keeps the present filter.
void TDestFileView::SetFileKind(const std::string& kind) {
  if (FFileEdit == nullptr) return;
  // The keys are in lower case because they are compared with the lower-cased kind; a new entry
  // must follow that. A kind whose text is not itself an extension also needs a line in the
  // mapping below.
  static const std::vector<std::pair<std::string, std::string>> kFilters = {
      {"txt", "Text file (*.txt)|*.txt"},
      {"csv", "CSV file (*.csv)|*.csv"},
      {"tsv", "TSV file (*.tsv)|*.tsv"},
      {"sql", "Sql file (*.sql)|*.sql"},
      {"xls (excel)", "Excel file (*.xls)|*.xls"},
      {"html", "Html file (*.html)|*.html"},
      {"xml", "Xml file (*.xml)|*.xml"},
      {"sql loader file", "Control file (*.ctl)|*.ctl"},
      {"xlsx (excel 2007)", "Excel 2007 file (*.xlsx)|*.xlsx"}};
  const std::string lower = Text(Q(kind).toLower());
  std::string ext = lower;
  if (lower == "xls (excel)") ext = "xls";
  if (lower == "xlsx (excel 2007)") ext = "xlsx";
  if (lower == "sql loader file") ext = "ctl";
  std::string filter = Text(FFileEdit->property("filter").toString());
  for (const auto& [known, text] : kFilters)
    if (known == lower) filter = text;
  // When the edit stands in a save dialog, the dialog is told directly. On other windows the cast
  // gives null and the two properties set below carry the information.
  if (auto* page = dynamic_cast<TSaveFileDlg*>(FFileEdit->window())) page->SetFileKind(ext, filter);
  FFileEdit->setProperty("defaultExt", Q(ext));
  FFileEdit->setProperty("filter", Q(filter));
  // Only a point in the file's own name starts its extension, not one in a folder's name.
  const std::string name = GetFileName();
  // In "/data.v2/out" the last point is at 5 and the last slash at 8, so the name has no extension
  // and stays as it is. In "/data.v2/out.csv" the point at 12 lies behind the slash, and what
  // follows it is replaced. SetFileName changes the edit with events on, so watchers see the new
  // name as they would a typed one.
  const auto point = name.find_last_of('.');
  const auto slash = name.find_last_of('/');
  if (point != std::string::npos && (slash == std::string::npos || point > slash))
    SetFileName(name.substr(0, point + 1) + ext);
}

// Does more than check: it writes the resolved path back into the edit, creates missing folders
// and tries to create the file. A page without a file edit has nothing to check.
bool TDestFileView::Validate() {
  if (FFileEdit == nullptr) return true;
  std::string name = Text(FFileEdit->text().trimmed());
  if (name.empty()) return Refuse(FFileEdit, "Please input data file name.");
  // A session keeps the whole name, so it writes the same file wherever it is run from. A
  // folder that does not exist yet is made, as a command-line run makes it.
  const std::filesystem::path path = InDocuments(name);
  name = path.string();
  FFileEdit->setText(Q(name));
  // This error is not examined. If the folder could not be made, the attempt to create the file
  // fails next, and its message is the one shown to the user.
  std::error_code folderError;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), folderError);
  // Tests that the file can be written without emptying an existing one; a file the test
  // made goes again, so the run finds no empty file (a workbook would take it for its own).
  std::error_code existError;
  // Has to be read before TryCreateFile, because afterwards the file exists in both cases and one
  // that was there before could no longer be told from the test's own.
  const bool existed = std::filesystem::exists(path, existError);
  const std::string error = foundation::TryCreateFile(name);
  if (error.empty() && !existed) std::filesystem::remove(path, existError);
  if (!error.empty())
    return Refuse(FFileEdit, "Can not create data file \"" + name + "\" : " + error);
  return true;
}

// Casts the current model on each call instead of keeping a pointer, so a model replaced through
// SetModel is picked up at once. A model must be set before the first call.
conversion::TDestFileOptions& TDestFileController::File() const {
  return *foundation::TRttiUtil::Cast<conversion::TDestFileOptions>(Model());
}

TDestFileView& TDestFileController::FileView() const {
  return ViewAs<TDestFileView>(*this);
}

void TDestFileController::InitUI() {
  // The view comes first, since the default for the file name below is read from it. Only empty
  // options are filled, so values loaded from a session survive.
  SetView(std::make_unique<TDestFileView>(PackageAs<TDestFileUIPackage>(*this)));
  if (File().Encoding().empty()) File().SetEncoding("UTF-8");
  if (File().DestFile().empty()) File().SetDestFile(FileView().GetFileName());
}

void TDestFileController::UpdateView() {
  // Setting the name raises textChanged. With events on, the view would report a change while its
  // encoding still showed the old value.
  View()->DisableEvents();
  FileView().SetFileName(File().DestFile());
  FileView().SetEncoding(File().Encoding());
  View()->EnableEvents();
}

void TDestFileController::UpdateModel() {
  File().SetDestFile(FileView().GetFileName());
  // An encoding the list lacks ("Unicode Big Endian" from a file) stays as it was.
  if (FileView().HasEncoding()) File().SetEncoding(FileView().GetEncoding());
}

// FExportController is built from FDestType and not from the parameter, which has been moved from
// by then. Members are initialised in the order of their declaration, so FDestType must stay
// declared before FExportController.
TFileDestController::TFileDestController(std::string destType)
    : FDestType(std::move(destType)), FExportController(NewFileExportController(FDestType)) {
  AddSubController(&FFileController);
  // A new file name has to reach the export options and the format's controller, and a new format
  // setting may change the file's extension. These two handlers carry the changes across, as
  // neither sub-controller knows the other.
  FFileController.OnChange = [this](QObject*) { FileChanged(); };
  AddSubController(FExportController.get());
  FExportController->OnChange = [this](QObject* sender) { ExportChanged(sender); };
}

TFileDestController::~TFileDestController() = default;

conversion::TFileDestOptions& TFileDestController::Dest() const {
  return *foundation::TRttiUtil::Cast<conversion::TFileDestOptions>(Model());
}

// The base class stores the model first because Dest() reads it back through Model(). Each
// sub-controller then works on its own part of the same destination options.
void TFileDestController::SetModel(conversion::TDataConvertModel* model) {
  TDestController::SetModel(model);
  if (model == nullptr) return;
  FFileController.SetModel(&Dest().FileOptions());
  FExportController->SetModel(&Dest().ExportOptions());
}

// Both sub-controllers are initialised before the default name is made. The name needs the file
// view, and its extension comes from the text options, where the text controller's InitUI puts the
// page's own one.
void TFileDestController::InitUIForSubControllers() {
  auto& package = PackageAs<TFileDestUIPackage>(*this);
  FFileController.Init(&package.FilePackage());
  FExportController->Init(&package.ExportPackage());
  // Still empty only if the page's edit was empty too, as the file controller's InitUI has already
  // taken over any name shown there. On an empty edit with the extension "csv" the name becomes
  // "query.csv" in the documents folder.
  if (Dest().FileOptions().DestFile().empty()) {
    // The page still shows its design values: only the name goes into the model.
    auto* txt = dynamic_cast<exporters::TTxtExportOptions*>(&Dest().ExportOptions());
    TDestFileView& file = FFileController.FileView();
    file.DisableEvents();
    file.SetDefaultFileName("query", txt == nullptr ? "" : txt->FileExt());
    file.EnableEvents();
    Dest().FileOptions().SetDestFile(file.GetFileName());
  }
  // The export options hold the file name as well, so it has to be handed over again wherever the
  // destination file may have changed: here, in UpdateView and in FileChanged.
  Dest().ExportOptions().SetFileName(Dest().GetDestFile());
}

void TFileDestController::UpdateView() {
  Dest().ExportOptions().SetFileName(Dest().GetDestFile());
}

// The options get the name before the format's controller is told, so that the controller finds
// both in agreement when it reacts.
void TFileDestController::FileChanged() {
  Dest().ExportOptions().SetFileName(Dest().GetDestFile());
  FExportController->FileNameChanged(Dest().GetDestFile());
}

// A format that reports a file kind changes the file's extension and filter. With an empty kind
// the setting has no effect on the name, and the change is passed on as an ordinary one.
void TFileDestController::ExportChanged(QObject* sender) {
  const std::string kind = Dest().ExportOptions().GetFileKind();
  if (kind.empty()) {
    ViewChanged(sender);
    return;
  }
  FFileController.FileView().SetFileKind(kind);
}

// Proposes a file name and default names for a new source. The order matters: read the page, set
// the file name, set the default names in the options, let the format's controller show them, and
// read the page again.
void TFileDestController::SourceChanged() {
  conversion::TSourceOptions* source = SourceOptions();
  if (source == nullptr) return;
  // Several items into one output are named after their origin.
  const std::string item = Dest().SharedOutput() ? source->OriginItemName() : source->ItemName();
  // What the page shows now is the starting point.
  FFileController.UpdateModel();
  // Without this, the names which the format's controller later copies from the options to the
  // page would overwrite what the user has typed since the last update.
  FExportController->UpdateModel();
  // A text session keeps its own extension ("csv" on a page reopened as plain text).
  auto* txt = dynamic_cast<exporters::TTxtExportOptions*>(&Dest().ExportOptions());
  const std::string ext = txt == nullptr ? std::string() : txt->FileExt();
  TDestFileView& file = FFileController.FileView();
  // The name may be set twice below. With events off neither setting is reported; the final name
  // goes into the model by hand, and FileChanged is called once.
  file.DisableEvents();
  file.SetDefaultFileName(item, ext);
  // A file source is never proposed as its own output.
  auto* fileSource = dynamic_cast<conversion::TFileSourceOptions*>(source);
  // With the source "/data/emp.csv", the item "emp", the extension "csv" and "/data/" as the
  // page's folder, the first proposal would be the source itself, so "/data/emp_1.csv" is
  // proposed. The comparison is of the exact texts.
  if (fileSource != nullptr && file.GetFileName() == fileSource->GetSourceFile()) {
    std::string other = source->ItemName();
    for (char& c : other)
      if (c == '*') c = '_';
    file.SetDefaultFileName(other + "_1", ext);
  }
  file.EnableEvents();
  Dest().FileOptions().SetDestFile(file.GetFileName());
  // Must precede the controller's SourceChanged: the XML, JSON and SQL controllers take the names
  // they show from these options and not from the source.
  Dest().ExportOptions().SetDefaultNames(item);
  FileChanged();
  FExportController->SourceChanged(source);
  // The controllers change their pages with events off, so the header tick or the reset insert
  // mode reaches the options through this second reading.
  FExportController->UpdateModel();
}

// The existence test uses the name with its date placeholders replaced, since that is the name a
// run writes. An error during the test counts as a missing file, because this form of exists then
// answers false instead of throwing.
void TFileDestController::ViewOutput() {
  const std::string file = Dest().GetDestFile();
  // A run that wrote nothing (it failed before its first row) leaves nothing to show.
  std::error_code error;
  const std::string written = foundation::ReplaceDatePlaceholders(file);
  if (!std::filesystem::exists(InDocuments(written), error)) {
    Dialogs().Warning(QApplication::activeWindow(),
                      "\"" + written + "\" does not exist: the run wrote no file there.");
    return;
  }
  // Html and Excel results are handed to ShellOpen; the other types are shown in the program's own
  // file viewer.
  if (FDestType == "Html" || FDestType == "Excel")
    Dialogs().ShellOpen(file);
  else
    TFileViewerForm::ShowFile(QApplication::activeWindow(), file);
}

// ---- the output folder ----

void TDestFolderUIPackage::Bind(QWidget* form) {
  FFolderEdit = Required<QLineEdit>(form, "edtDataFolder");
  FEncodingCombo = Required<QComboBox>(form, "cbbEncoding");
}

TDestFolderView::TDestFolderView(TDestFolderUIPackage& package)
    : FFolderEdit(package.FolderEdit()), FEncodingCombo(package.EncodingCombo()) {
  std::error_code ignored;
  // Makes the export_tables folder in the documents folder when the page opens. A failure is
  // ignored here, because Validate creates and tests the folder that is really chosen.
  std::filesystem::create_directories(foundation::GetDocumentsPath() + "/export_tables", ignored);
  // The textEdited signal reports typing but not setText, so unlike the file view's edit this one
  // stays quiet when SetFolder fills it.
  Watch(*this, FFolderEdit, "OnChange", &QLineEdit::textEdited);
  Watch(*this, FEncodingCombo, "OnChange", &QComboBox::activated);
}

std::string TDestFolderView::GetFolder() const {
  return Text(FFolderEdit->text().trimmed());
}

void TDestFolderView::SetFolder(const std::string& folder) {
  FFolderEdit->setText(Q(folder));
}

std::string TDestFolderView::GetEncoding() const {
  return Text(FEncodingCombo->currentText());
}

void TDestFolderView::SetEncoding(const std::string& encoding) {
  SelectComboText(FEncodingCombo, encoding);
}

bool TDestFolderView::HasEncoding() const {
  return FEncodingCombo->currentIndex() >= 0;
}

// Like the file view's Validate, it writes the resolved path back and creates what is missing.
bool TDestFolderView::Validate() {
  std::string folder = GetFolder();
  if (folder.empty()) return Refuse(FFolderEdit, "Please choice data file folder.");
  const std::filesystem::path path = InDocuments(folder);
  // Slashes at the end are cut from the text put into the edit: "/out/tables//" becomes
  // "/out/tables". The length test keeps the root folder "/" from becoming empty.
  folder = path.string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  FFolderEdit->setText(Q(folder));
  // A folder that does not exist yet is made, as a one-file page makes the file's folder.
  std::error_code error;
  // The result of the creation does not decide, as it also answers false for a folder that was
  // already there. The is_directory test below covers that case, a failed creation, and a plain
  // file standing under the name.
  std::filesystem::create_directories(path, error);
  if (!std::filesystem::is_directory(path, error))
    return Refuse(FFolderEdit, "Can not create data file folder \"" + folder + "\"");
  return true;
}

conversion::TDestFolderOptions& TDestFolderController::Folder() const {
  return *foundation::TRttiUtil::Cast<conversion::TDestFolderOptions>(Model());
}

void TDestFolderController::InitUI() {
  SetView(std::make_unique<TDestFolderView>(PackageAs<TDestFolderUIPackage>(*this)));
  // A new folder writes UTF-8, as a new file does; an encoding read from a session stays.
  if (Folder().Encoding().empty()) Folder().SetEncoding("UTF-8");
}

void TDestFolderController::UpdateView() {
  auto& view = ViewAs<TDestFolderView>(*this);
  // Events stay off until both controls are filled, so no half-updated page is reported.
  view.DisableEvents();
  view.SetFolder(Folder().DestFolder());
  view.SetEncoding(Folder().Encoding());
  view.EnableEvents();
}

void TDestFolderController::UpdateModel() {
  auto& view = ViewAs<TDestFolderView>(*this);
  Folder().SetDestFolder(view.GetFolder());
  // An encoding the list lacks ("Unicode Big Endian" from a session) stays as it was.
  if (view.HasEncoding()) Folder().SetEncoding(view.GetEncoding());
}

// The item type picks the format part of the page. TFolderContainController must be made with the
// same type, since its format controller casts this part to its own package class.
TFolderContainUIPackage::TFolderContainUIPackage(const std::string& itemType)
    : FExportPackage(NewFileExportUIPackage(itemType)) {}

TFolderContainUIPackage::~TFolderContainUIPackage() = default;

void TFolderContainUIPackage::Bind(QWidget* form) {
  FFolderPackage.Bind(form);
  FExportPackage->Bind(form);
}

// As in TFileDestController, the format's controller is made from the member and not from the
// moved parameter, so FItemType must stay declared before it. No OnChange handlers are needed
// between the parts, as a folder has no single file name to hand over.
TFolderContainController::TFolderContainController(std::string itemType)
    : FItemType(std::move(itemType)), FExportController(NewFileExportController(FItemType)) {
  AddSubController(&FFolderController);
  AddSubController(FExportController.get());
}

TFolderContainController::~TFolderContainController() = default;

conversion::TFolderContainOptions& TFolderContainController::Contain() const {
  return *foundation::TRttiUtil::Cast<conversion::TFolderContainOptions>(Model());
}

// The base class has to store the model before Contain() can read it; a null model has no parts to
// hand out.
void TFolderContainController::SetModel(conversion::TDataConvertModel* model) {
  TDestSetContainController::SetModel(model);
  if (model == nullptr) return;
  FFolderController.SetModel(&Contain().FolderOptions());
  FExportController->SetModel(&Contain().ExportOptions());
}

void TFolderContainController::InitUIForSubControllers() {
  auto& package = PackageAs<TFolderContainUIPackage>(*this);
  FFolderController.Init(&package.FolderPackage());
  FExportController->Init(&package.ExportPackage());
}

// Reads the page into the options first. The XML, JSON and SQL controllers answer a new source by
// copying names from the options to the page, which would otherwise undo the user's unsaved
// typing.
void TFolderContainController::SourceChanged(conversion::TSourceOptions* source) {
  if (source == nullptr) return;
  FFolderController.UpdateModel();
  FExportController->UpdateModel();
  FExportController->SourceChanged(source);
}

TNItemDestSetUIPackage::TNItemDestSetUIPackage(const std::string& itemType)
    : FContainPackage(NewDestSetContainUIPackage(itemType)) {}

TNItemDestSetUIPackage::~TNItemDestSetUIPackage() = default;

// Adds no controls of its own: the container package chosen for the item type binds the form.
void TNItemDestSetUIPackage::Bind(QWidget* form) {
  FContainPackage->Bind(form);
}

// ---- text ----

void TTxtExportUIPackage::Bind(QWidget* form) {
  // The optional controls are missing on some pages. The view then reads quoted numbers as on and
  // trailing as off, and no handler is connected for the blob button.
  FDelimiterCombo = Required<QComboBox>(form, "cbbDelimiter");
  FQuoteCombo = Required<QComboBox>(form, "cbbQuote");
  FQuotedNumberCheck = Optional<QCheckBox>(form, "chkQuotedNumber");
  FHeaderCheck = Required<QCheckBox>(form, "chkHeader");
  FTrailingCheck = Optional<QCheckBox>(form, "chkAppendTrailing");
  FReplaceCRLFCheck = Required<QCheckBox>(form, "chkReplaceCRLF");
  FDelimiterButton = Required<QPushButton>(form, "btnDelimiterCustom");
  FQuoteButton = Required<QPushButton>(form, "btnQuoteCustom");
  FBlobButton = Optional<QPushButton>(form, "btnBlobFieldSetting");
}

TTxtExportView::TTxtExportView(TTxtExportUIPackage& package)
    : FDelimiterCombo(package.DelimiterCombo()),
      FQuoteCombo(package.QuoteCombo()),
      FQuotedNumberCheck(package.QuotedNumberCheck()),
      FHeaderCheck(package.HeaderCheck()),
      FTrailingCheck(package.TrailingCheck()),
      FReplaceCRLFCheck(package.ReplaceCRLFCheck()) {
  // The handler calls into the view while the connection lasts as long as the button, so the view
  // must live for as long as the button can be clicked.
  if (QPushButton* blob = package.BlobButton())
    QObject::connect(blob, &QPushButton::clicked, blob,
                     Guarded([this, blob](bool) { DoChange(blob); }));
  ConnectCustomButton(package.DelimiterButton(), FDelimiterCombo, "Custom Delimiter", "Delimiter");
  ConnectCustomButton(package.QuoteButton(), FQuoteCombo, "Custom Quote", "Quote");
  // The delimiter the form was designed with tells which kind of text page this is, so it is read
  // before a remembered one replaces it. "|" means "txt", "," means "csv" and "TAB" means "tsv".
  // Only the "|" page takes over the remembered delimiter: if ";" was stored, it opens with ";"
  // and still proposes "txt".
  const QString shown = FDelimiterCombo->currentText();
  if (shown == "|") {
    FFileExt = "txt";
    const std::string last = foundation::ReadUserRegString(app::kProductRegKey, "Delimiter");
    if (!last.empty()) FDelimiterCombo->setCurrentText(Q(last));
  } else if (shown == ",") {
    FFileExt = "csv";
  } else if (shown == "TAB") {
    FFileExt = "tsv";
  }
  // The remembered quote, unlike the delimiter, applies to whichever text page is opened.
  const std::string quote = foundation::ReadUserRegString(app::kProductRegKey, "QuotedBy");
  if (!quote.empty()) FQuoteCombo->setCurrentText(Q(quote));
}

// Stores the delimiter and quote last shown, for the constructor of the next text view. The combo
// boxes are read here, so they must still exist or their pointers read as null. Exceptions are
// caught and logged, because one leaving a destructor would end the program.
TTxtExportView::~TTxtExportView() {
  try {
    if (FDelimiterCombo != nullptr && !FDelimiterCombo->currentText().isEmpty())
      foundation::WriteUserRegString(app::kProductRegKey, "Delimiter",
                                     Text(FDelimiterCombo->currentText()));
    if (FQuoteCombo != nullptr && !FQuoteCombo->currentText().isEmpty())
      foundation::WriteUserRegString(app::kProductRegKey, "QuotedBy",
                                     Text(FQuoteCombo->currentText()));
  } catch (const std::exception& error) {
    foundation::TLog::Global().Error("Can not remember the text page's delimiter: " +
                                     std::string(error.what()));
  }
}

std::string TTxtExportView::Delimiter() const {
  return Text(FDelimiterCombo->currentText());
}

void TTxtExportView::SetDelimiter(const std::string& text) {
  SelectComboText(FDelimiterCombo, text);
}

std::string TTxtExportView::Quote() const {
  return Text(FQuoteCombo->currentText());
}

void TTxtExportView::SetQuote(const std::string& text) {
  SelectComboText(FQuoteCombo, text);
}

bool TTxtExportView::Header() const {
  return FHeaderCheck->isChecked();
}

void TTxtExportView::SetHeader(bool value) {
  FHeaderCheck->setChecked(value);
}

bool TTxtExportView::ReplaceCRLF() const {
  return FReplaceCRLFCheck->isChecked();
}

void TTxtExportView::SetReplaceCRLF(bool value) {
  FReplaceCRLFCheck->setChecked(value);
}

// A page without the box counts as ticked, in line with the value that InitUI gives a new session.
bool TTxtExportView::QuotedNumber() const {
  return FQuotedNumberCheck == nullptr || FQuotedNumberCheck->isChecked();
}

void TTxtExportView::SetQuotedNumber(bool value) {
  if (FQuotedNumberCheck != nullptr) FQuotedNumberCheck->setChecked(value);
}

// The opposite default of QuotedNumber: without the box, nothing trailing is asked for.
bool TTxtExportView::Trailing() const {
  return FTrailingCheck != nullptr && FTrailingCheck->isChecked();
}

void TTxtExportView::SetTrailing(bool value) {
  if (FTrailingCheck != nullptr) FTrailingCheck->setChecked(value);
}

exporters::TTxtExportOptions& TTxtExportController::Txt() const {
  return *foundation::TRttiUtil::Cast<exporters::TTxtExportOptions>(Model());
}

TTxtExportView& TTxtExportController::TxtView() const {
  return ViewAs<TTxtExportView>(*this);
}

void TTxtExportController::InitUI() {
  SetView(std::make_unique<TTxtExportView>(PackageAs<TTxtExportUIPackage>(*this)));
  // A text session made on a page (no delimiter yet) starts with what the page shows: its
  // delimiter and quote, "Replace CRLF With Space" ticked and numbers quoted.
  exporters::TTxtExportOptions& txt = Txt();
  // An empty delimiter marks options that no page has filled yet. The view was created just above,
  // so its constructor has already put the remembered delimiter and quote in place, and these are
  // the values taken over.
  if (txt.Delimiter().empty()) {
    txt.SetDelimiter(TxtView().Delimiter());
    if (txt.QuotedBy().empty()) txt.SetQuotedBy(TxtView().Quote());
    txt.SetReplaceCRLF(TxtView().ReplaceCRLF());
    txt.SetQuotedNumber(true);
  }
  // Stands outside the block above, so a session that has a delimiter but no extension still gets
  // the page's one. TFileDestController uses it for its default file names.
  if (txt.FileExt().empty()) txt.SetFileExt(TxtView().FileExt());
}

void TTxtExportController::UpdateView() {
  TTxtExportView& view = TxtView();
  // Filling the controls must not be reported as a change by the user while part of them still
  // shows the old options.
  view.DisableEvents();
  view.SetDelimiter(Txt().Delimiter());
  view.SetQuote(Txt().QuotedBy());
  view.SetHeader(Txt().Header());
  view.SetReplaceCRLF(Txt().ReplaceCRLF());
  view.SetQuotedNumber(Txt().QuotedNumber());
  view.SetTrailing(Txt().Trailing());
  view.EnableEvents();
}

// The extension stays the session's own: a CSV session reopened on a plain text page still
// names its files ".csv".
void TTxtExportController::UpdateModel() {
  const TTxtExportView& view = TxtView();
  Txt().SetDelimiter(view.Delimiter());
  Txt().SetQuotedBy(view.Quote());
  Txt().SetHeader(view.Header());
  Txt().SetReplaceCRLF(view.ReplaceCRLF());
  Txt().SetQuotedNumber(view.QuotedNumber());
  Txt().SetTrailing(view.Trailing());
}

// Ticks the header box if the source has column names. Only the page changes here;
// TFileDestController::SourceChanged reads the tick into the options with the UpdateModel that
// follows.
void TTxtExportController::SourceChanged(conversion::TSourceOptions* source) {
  if (source == nullptr) return;
  View()->DisableEvents();
  TxtView().SetHeader(source->HasColumnNames());
  View()->EnableEvents();
}

// ---- XML ----

void TXmlExportUIPackage::Bind(QWidget* form) {
  FNodeTypeCombo = Required<QComboBox>(form, "cbbFieldNodeType");
  FRootNameEdit = Optional<QLineEdit>(form, "edtRootName");
  FRecordNameEdit = Optional<QLineEdit>(form, "edtRecordName");
}

TXmlExportView::TXmlExportView(TXmlExportUIPackage& package)
    : FNodeTypeCombo(package.NodeTypeCombo()),
      FRootNameEdit(package.RootNameEdit()),
      FRecordNameEdit(package.RecordNameEdit()) {}

std::string TXmlExportView::NodeType() const {
  return Text(FNodeTypeCombo->currentText());
}

void TXmlExportView::SetNodeType(const std::string& type) {
  // The text must match an entry exactly. For an unknown type the user is warned and the selection
  // stays, so the next UpdateModel stores the type that is shown.
  if (const int index = FNodeTypeCombo->findText(Q(type)); index >= 0)
    FNodeTypeCombo->setCurrentIndex(index);
  else
    Dialogs().Warning(FNodeTypeCombo->window(), "Can not set Node Type to \"" + type + "\".");
}

// Without an edit the name comes from the copy that SetRootName keeps. A name from a session
// therefore survives UpdateView followed by UpdateModel on a page that cannot show it. RecordName
// works in the same way.
std::string TXmlExportView::RootName() const {
  return FRootNameEdit == nullptr ? FRootName : Text(FRootNameEdit->text());
}

void TXmlExportView::SetRootName(const std::string& name) {
  FRootName = name;
  if (FRootNameEdit != nullptr) FRootNameEdit->setText(Q(name));
}

std::string TXmlExportView::RecordName() const {
  return FRecordNameEdit == nullptr ? FRecordName : Text(FRecordNameEdit->text());
}

void TXmlExportView::SetRecordName(const std::string& name) {
  FRecordName = name;
  if (FRecordNameEdit != nullptr) FRecordNameEdit->setText(Q(name));
}

// Stops at the first control that fails and puts the focus there. Names are checked only where the
// page has an edit for them.
bool TXmlExportView::Validate() {
  if (FNodeTypeCombo->currentText().isEmpty()) return Refuse(FNodeTypeCombo, "Choice Node Type");
  if (FRootNameEdit != nullptr && FRootNameEdit->text().isEmpty())
    return Refuse(FRootNameEdit, "Input Root Name");
  if (FRecordNameEdit != nullptr && FRecordNameEdit->text().isEmpty())
    return Refuse(FRecordNameEdit, "Input Record Name");
  return true;
}

exporters::TXmlExportOptions& TXmlExportController::Xml() const {
  return *foundation::TRttiUtil::Cast<exporters::TXmlExportOptions>(Model());
}

TXmlExportView& TXmlExportController::XmlView() const {
  return ViewAs<TXmlExportView>(*this);
}

void TXmlExportController::InitUI() {
  SetView(std::make_unique<TXmlExportView>(PackageAs<TXmlExportUIPackage>(*this)));
  // An empty type would match no entry and make SetNodeType warn as soon as UpdateView runs, so
  // new options get a type beforehand.
  if (Xml().FieldNodeType().empty()) Xml().SetFieldNodeType("Child Element");
}

void TXmlExportController::UpdateView() {
  TXmlExportView& view = XmlView();
  view.DisableEvents();
  view.SetRootName(Xml().RootName());
  view.SetRecordName(Xml().RecordName());
  // A node type the list lacks (from a session file) is refused; the selection stays.
  view.SetNodeType(Xml().FieldNodeType());
  view.EnableEvents();
}

void TXmlExportController::UpdateModel() {
  Xml().SetRootName(XmlView().RootName());
  Xml().SetRecordName(XmlView().RecordName());
  Xml().SetFieldNodeType(XmlView().NodeType());
}

// The source itself is not used. In the one-file case TFileDestController has already called
// SetDefaultNames on the options, and this brings the names it left there to the page.
void TXmlExportController::SourceChanged(conversion::TSourceOptions* /*source*/) {
  View()->DisableEvents();
  XmlView().SetRootName(Xml().RootName());
  XmlView().SetRecordName(Xml().RecordName());
  View()->EnableEvents();
}

// ---- JSON ----

void TJsonExportUIPackage::Bind(QWidget* form) {
  FFormatCombo = Required<QComboBox>(form, "cbbJsonFormat");
  FArrayNameEdit = Required<QLineEdit>(form, "edtArrayName");
}

TJsonExportView::TJsonExportView(TJsonExportUIPackage& package)
    : FFormatCombo(package.FormatCombo()), FArrayNameEdit(package.ArrayNameEdit()) {
  // Uses currentIndexChanged and not activated, so the array name follows selections made in code
  // as well as those of the user.
  QObject::connect(FFormatCombo, &QComboBox::currentIndexChanged, FFormatCombo,
                   Guarded([this](int) { ShowArrayName(); }));
}

std::string TJsonExportView::Format() const {
  return Text(FFormatCombo->currentText());
}

void TJsonExportView::SetFormat(const std::string& format) {
  SelectComboText(FFormatCombo, format);
  // Called explicitly because the combo box sends no signal when the format was already selected,
  // and the visibility must be right in that case too.
  ShowArrayName();
}

std::string TJsonExportView::ArrayName() const {
  return Text(FArrayNameEdit->text());
}

void TJsonExportView::SetArrayName(const std::string& name) {
  FArrayNameEdit->setText(Q(name));
}

// The array name matters for one format only and is hidden for the others. A disabled edit stays
// hidden whatever the format. Hiding does not clear the text, so ArrayName() still answers it and
// UpdateModel keeps it.
void TJsonExportView::ShowArrayName() {
  FArrayNameEdit->setVisible(FArrayNameEdit->isEnabled() &&
                             FFormatCombo->currentText() == "Array With Name");
}

// Only the format is required; an empty array name is accepted.
bool TJsonExportView::Validate() {
  if (FFormatCombo->currentText().isEmpty()) return Refuse(FFormatCombo, "Choice JSON Format");
  return true;
}

exporters::TJsonExportOptions& TJsonExportController::Json() const {
  return *foundation::TRttiUtil::Cast<exporters::TJsonExportOptions>(Model());
}

TJsonExportView& TJsonExportController::JsonView() const {
  return ViewAs<TJsonExportView>(*this);
}

void TJsonExportController::InitUI() {
  SetView(std::make_unique<TJsonExportView>(PackageAs<TJsonExportUIPackage>(*this)));
  // Filled in before UpdateView runs, so that new options show a format and the array name edit
  // that goes with it.
  if (Json().JsonFormat().empty()) Json().SetJsonFormat("Array With Name");
}

void TJsonExportController::UpdateView() {
  TJsonExportView& view = JsonView();
  view.DisableEvents();
  view.SetFormat(Json().JsonFormat());
  view.SetArrayName(Json().ArrayName());
  view.EnableEvents();
}

void TJsonExportController::UpdateModel() {
  Json().SetJsonFormat(JsonView().Format());
  Json().SetArrayName(JsonView().ArrayName());
}

// As on the XML page, the name comes from the options, where the one-file controller has already
// set the defaults; the source is not needed.
void TJsonExportController::SourceChanged(conversion::TSourceOptions* /*source*/) {
  View()->DisableEvents();
  JsonView().SetArrayName(Json().ArrayName());
  View()->EnableEvents();
}

// ---- HTML ----

void THtmlExportController::InitUI() {
  // No control of the HTML package is read, so the result of the cast is dropped. The plain view
  // gives the controller a view object although there is nothing to show or check.
  PackageAs<THtmlExportUIPackage>(*this);
  SetView(std::make_unique<TDataConvertView>());
}

// ---- SQL ----

void TSqlExportUIPackage::Bind(QWidget* form) {
  // Only the database type is needed on every page. For the table, mode and key the view keeps its
  // own copies, which it answers when the control is missing.
  FDBTypeCombo = Required<QComboBox>(form, "cbbDBType");
  FTableEdit = Optional<QLineEdit>(form, "edtTable");
  FModeCombo = Optional<QComboBox>(form, "cbbMode");
  FUpdateKeyLabel = Optional<QLabel>(form, "lblUpdateKey");
  FUpdateKeyEdit = Optional<QLineEdit>(form, "edtUpdateKey");
  FUpdateKeyCombo = Optional<QComboBox>(form, "cbbUpdateKey");
  FFieldGrid = Optional<QTableWidget>(form, "grdFields");
}

TSqlExportView::TSqlExportView(TSqlExportUIPackage& package)
    : FDBTypeCombo(package.DBTypeCombo()),
      FTableEdit(package.TableEdit()),
      FModeCombo(package.ModeCombo()),
      FUpdateKeyLabel(package.UpdateKeyLabel()),
      FUpdateKeyEdit(package.UpdateKeyEdit()),
      FFieldGrid(package.FieldGrid()) {
  // The page's grid lets the destination names be edited, so the key is typed; the key list
  // stays hidden.
  if (QComboBox* keys = package.UpdateKeyCombo()) keys->hide();
  // Without a mode list there is neither an Upsert entry to manage nor a mode to choose, so
  // nothing is connected and the key controls stay as designed.
  if (FModeCombo == nullptr) return;
  // The activated signal covers choices by the user. SetDBType and SetMode select in code, which
  // does not raise it, so they call the two handlers themselves.
  QObject::connect(FDBTypeCombo, &QComboBox::activated, FDBTypeCombo,
                   Guarded([this](int) { DBTypeChanged(); }));
  QObject::connect(FModeCombo, &QComboBox::activated, FModeCombo,
                   Guarded([this](int) { ModeChanged(); }));
  // Brings the key controls into line with the mode the form was designed with, before any options
  // are shown.
  ModeChanged();
}

std::string TSqlExportView::DBType() const {
  return Text(FDBTypeCombo->currentText());
}

void TSqlExportView::SetDBType(const std::string& type) {
  SelectComboText(FDBTypeCombo, type);
  DBTypeChanged();
}

// Falls back on the kept copy when the page has no edit, so UpdateModel hands back the name it was
// given; Mode and UpdateKey do the same.
std::string TSqlExportView::TableName() const {
  return FTableEdit == nullptr ? FTableName : Text(FTableEdit->text());
}

void TSqlExportView::SetTableName(const std::string& name) {
  FTableName = name;
  if (FTableEdit != nullptr) FTableEdit->setText(Q(name));
}

std::string TSqlExportView::Mode() const {
  return FModeCombo == nullptr ? FMode : Text(FModeCombo->currentText());
}

void TSqlExportView::SetMode(const std::string& mode) {
  // Kept even if the page has a list, but read back only when it has none.
  FMode = mode;
  if (FModeCombo == nullptr) return;
  SelectComboText(FModeCombo, mode);
  ModeChanged();
}

std::string TSqlExportView::UpdateKey() const {
  return FUpdateKeyEdit == nullptr ? FUpdateKey : Text(FUpdateKeyEdit->text());
}

void TSqlExportView::SetUpdateKey(const std::string& key) {
  FUpdateKey = key;
  if (FUpdateKeyEdit != nullptr) FUpdateKeyEdit->setText(Q(key));
}

// Keeps the mode list in step with the engine: "access" and "dbf" offer no Upsert, the others do.
// The entry is looked up first, so choosing two other engines in a row does not add it twice.
// Adding it leaves the key controls alone, since the selected mode has not changed.
void TSqlExportView::DBTypeChanged() {
  if (FModeCombo == nullptr) return;
  const QString engine = FDBTypeCombo->currentText().toLower();
  const int upsert = FModeCombo->findText("Upsert");
  if (engine == "access" || engine == "dbf") {
    if (upsert >= 0) FModeCombo->removeItem(upsert);
    ShowKeyControls(false);
  } else if (upsert < 0) {
    FModeCombo->addItem("Upsert");
  }
}

// The key is needed for update and upsert only. The mode is compared in lower case, so the
// spelling in the list or in a session does not matter.
void TSqlExportView::ModeChanged() {
  const QString mode = Q(Mode()).toLower();
  ShowKeyControls(mode == "update" || mode == "upsert");
}

void TSqlExportView::ShowKeyControls(bool shown) {
  if (FUpdateKeyLabel != nullptr) FUpdateKeyLabel->setVisible(shown);
  if (FUpdateKeyEdit != nullptr) FUpdateKeyEdit->setVisible(shown);
}

bool TSqlExportView::Validate() {
  if (FDBTypeCombo->currentText().isEmpty()) return Refuse(FDBTypeCombo, "Choice DB Type");
  if (FTableEdit != nullptr && FTableEdit->text().isEmpty())
    return Refuse(FTableEdit, "Input Table Name");
  const QString mode = Q(Mode()).toLower();
  // Plain inserts need no key, and a page without the edit has none to check.
  if (FUpdateKeyEdit == nullptr || (mode != "update" && mode != "upsert")) return true;
  if (FUpdateKeyEdit->text().isEmpty()) return Refuse(FUpdateKeyEdit, "Input Update Key");
  if (FFieldGrid == nullptr) return true;
  // The key must be the destination name (column 2) of a row whose box (column 0) is ticked. With
  // the key "ID", an unticked row "ID" and a ticked row "NAME", the page is refused. The
  // comparison respects case, cells without an item are passed over, and an empty grid refuses any
  // key.
  for (int row = 0; row < FFieldGrid->rowCount(); ++row) {
    const QTableWidgetItem* include = FFieldGrid->item(row, 0);
    const QTableWidgetItem* dest = FFieldGrid->item(row, 2);
    if (include != nullptr && dest != nullptr && include->checkState() == Qt::Checked &&
        dest->text() == FUpdateKeyEdit->text())
      return true;
  }
  return Refuse(FUpdateKeyEdit, "The update key Must in selected Destination Columns");
}

exporters::TSqlExportOptions& TSqlExportController::Sql() const {
  return *foundation::TRttiUtil::Cast<exporters::TSqlExportOptions>(Model());
}

TSqlExportView& TSqlExportController::SqlView() const {
  return ViewAs<TSqlExportView>(*this);
}

void TSqlExportController::InitUI() {
  SetView(std::make_unique<TSqlExportView>(PackageAs<TSqlExportUIPackage>(*this)));
  // A mode is set before UpdateView selects it in the list; modes from a session are kept.
  if (Sql().DestMode().empty()) Sql().SetDestMode("Insert");
}

void TSqlExportController::UpdateView() {
  TSqlExportView& view = SqlView();
  view.DisableEvents();
  // The type goes before the mode: SetDBType puts a removed "Upsert" entry back when the engine
  // allows it, and SetMode could not select the entry before that. SetMode in turn settles whether
  // the key controls are shown.
  view.SetDBType(Sql().DestDBType());
  view.SetTableName(Sql().DestTable());
  view.SetMode(Sql().DestMode());
  view.SetUpdateKey(Sql().DestUpdateKey());
  view.EnableEvents();
}

// Values the page has no control for come from the view's copies, which UpdateView filled, so they
// return to the options unchanged.
void TSqlExportController::UpdateModel() {
  const TSqlExportView& view = SqlView();
  Sql().SetDBType(view.DBType());
  Sql().SetDestTable(view.TableName());
  Sql().SetDestMode(view.Mode());
  Sql().SetDestUpdateKey(view.UpdateKey());
}

// Shows the table name that the options now hold. Only the view changes, with events off; the
// one-file controller reads the result back with its closing UpdateModel.
void TSqlExportController::SourceChanged(conversion::TSourceOptions* /*source*/) {
  TSqlExportView& view = SqlView();
  view.DisableEvents();
  view.SetTableName(Sql().DestTable());
  // A new table name starts over with plain inserts.
  if (view.HasMode()) view.SetMode("Insert");
  view.EnableEvents();
}

}  // namespace ui
