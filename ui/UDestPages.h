// The destination pages of the export wizards, split into their parts: the output file (name
// and encoding) or the output folder (folder and encoding), each beside the options of the
// file format. One export controller per format serves both the one-file page and the folder
// page; a control the folder page lacks keeps its value in the format's view.
#pragma once

#include "ui/UConvertSessionViewConfiguration.h"

#include <QPointer>

#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace conversion {
class TDestFileOptions;
class TDestFolderOptions;
class TFileDestOptions;
class TFileExportOptions;
class TFolderContainOptions;
class TNItemDestSetOptions;
}  // namespace conversion

namespace exporters {
class TJsonExportOptions;
class TSqlExportOptions;
class TTxtExportOptions;
class TXmlExportOptions;
}  // namespace exporters

namespace ui {

// ---- creation by role ----

// The package of a destination type: a file type gets the file destination of that type.
std::unique_ptr<TPartUIPackage> NewDestUIPackage(const std::string& destType);
// The format's package and controller of a destination type ("Csv" and "Tsv" are text).
std::unique_ptr<TPartUIPackage> NewFileExportUIPackage(const std::string& destType);
std::unique_ptr<TFileExportController> NewFileExportController(const std::string& destType);
// The folder part's package of the item type ("Csv" of "CsvSet").
std::unique_ptr<TPartUIPackage> NewDestSetContainUIPackage(const std::string& itemType);

// ---- the output file ----

// "edtDataFile" when the page has it, and "cbbEncoding".
class TDestFileUIPackage : public TPartUIPackage {
 public:
  void Bind(QWidget* form) override;
  QLineEdit* FileEdit() const { return FFileEdit; }
  QComboBox* EncodingCombo() const { return FEncodingCombo; }

 private:
  QLineEdit* FFileEdit = nullptr;
  QComboBox* FEncodingCombo = nullptr;
};

// The file part and the format's part of a destination type, bound to the same page.
class TFileDestUIPackage : public TPartUIPackage {
 public:
  explicit TFileDestUIPackage(const std::string& destType);
  ~TFileDestUIPackage() override;
  void Bind(QWidget* form) override;
  TDestFileUIPackage& FilePackage() { return FFilePackage; }
  TPartUIPackage& ExportPackage() { return *FExportPackage; }

 private:
  TDestFileUIPackage FFilePackage;
  std::unique_ptr<TPartUIPackage> FExportPackage;
};

class TDestFileView : public TDataConvertView {
 public:
  // The edit's text changes (typed or browsed) and the encoding choice reach the view's change.
  explicit TDestFileView(TDestFileUIPackage& package);
  std::string GetFileName() const;
  void SetFileName(const std::string& name);
  std::string GetEncoding() const;
  // The equal item, or none.
  void SetEncoding(const std::string& encoding);
  // An encoding the list lacks ("Unicode Big Endian" from a session file) shows none.
  bool HasEncoding() const;
  // Folder of the current name (else the documents folder) + the cleaned item name + the
  // extension (the edit's default extension when empty).
  void SetDefaultFileName(const std::string& item, const std::string& ext = {});
  // The kind's extension ("xls (excel)" gives "xls", "sql loader file" "ctl", any other kind
  // its own lower-case text) and browse filter become the page's; a name with a point takes
  // the new extension.
  void SetFileKind(const std::string& kind);
  // A name is needed; a bare name lies in the documents folder, the whole name is kept, a
  // missing folder is made and the file must be writable (an existing file keeps its bytes).
  bool Validate() override;

 private:
  QLineEdit* FFileEdit;
  QComboBox* FEncodingCombo;
};

class TDestFileController : public TDataConvertController {
 public:
  conversion::TDestFileOptions& File() const;
  TDestFileView& FileView() const;
  // A new output writes UTF-8; a name the model lacks is taken from the page.
  void InitUI() override;
  void UpdateView() override;
  void UpdateModel() override;
};

// One output file: the file part, then the format's part of the destination type.
class TFileDestController : public TDestController {
 public:
  explicit TFileDestController(std::string destType);
  ~TFileDestController() override;
  const std::string& DestType() const { return FDestType; }
  conversion::TFileDestOptions& Dest() const;
  TDestFileController& FileController() { return FFileController; }
  TFileExportController& ExportController() { return *FExportController; }

  void SetModel(conversion::TDataConvertModel* model) override;
  // The file and format parts on their packages; a new session proposes "query" in the
  // documents folder with the page's extension.
  void InitUIForSubControllers() override;
  // The format's part hears of the file the model holds (a loaded session's workbook).
  void UpdateView() override;
  // A source item proposes its own file in the folder of the current name, and the format's
  // part takes its names from it.
  void SourceChanged() override;
  // HTML and workbooks open in the desktop's program; every other output in the file viewer.
  void ViewOutput() override;

 private:
  // A file-name change goes to the format's part only.
  void FileChanged();
  // A format with a file kind of its own gives the file its kind; any other change of the
  // format's part is the destination's change.
  void ExportChanged(QObject* sender);

  std::string FDestType;
  TDestFileController FFileController;
  std::unique_ptr<TFileExportController> FExportController;
};

// ---- the output folder ----

// "edtDataFolder" and "cbbEncoding".
class TDestFolderUIPackage : public TPartUIPackage {
 public:
  void Bind(QWidget* form) override;
  QLineEdit* FolderEdit() const { return FFolderEdit; }
  QComboBox* EncodingCombo() const { return FEncodingCombo; }

 private:
  QLineEdit* FFolderEdit = nullptr;
  QComboBox* FEncodingCombo = nullptr;
};

class TDestFolderView : public TDataConvertView {
 public:
  // Makes export_tables in the documents folder when it is missing (the proposed folder).
  explicit TDestFolderView(TDestFolderUIPackage& package);
  std::string GetFolder() const;
  void SetFolder(const std::string& folder);
  std::string GetEncoding() const;
  void SetEncoding(const std::string& encoding);
  bool HasEncoding() const;
  // A folder is needed (else the item files would land in the root); a bare name lies in the
  // documents folder and a missing folder is made.
  bool Validate() override;

 private:
  QLineEdit* FFolderEdit;
  QComboBox* FEncodingCombo;
};

class TDestFolderController : public TDestController {
 public:
  conversion::TDestFolderOptions& Folder() const;
  void InitUI() override;
  void UpdateView() override;
  void UpdateModel() override;
  // The folder has no output of its own to show.
  void ViewOutput() override {}
};

// The folder part and the format's part of an item type, bound to the same page.
class TFolderContainUIPackage : public TPartUIPackage {
 public:
  explicit TFolderContainUIPackage(const std::string& itemType);
  ~TFolderContainUIPackage() override;
  void Bind(QWidget* form) override;
  TDestFolderUIPackage& FolderPackage() { return FFolderPackage; }
  TPartUIPackage& ExportPackage() { return *FExportPackage; }

 private:
  TDestFolderUIPackage FFolderPackage;
  std::unique_ptr<TPartUIPackage> FExportPackage;
};

// Many outputs in one folder: the folder part, then the format's part of the item type.
class TFolderContainController : public TDestSetContainController {
 public:
  explicit TFolderContainController(std::string itemType);
  ~TFolderContainController() override;
  conversion::TFolderContainOptions& Contain() const;
  TDestFolderController& FolderController() { return FFolderController; }
  TFileExportController& ExportController() { return *FExportController; }

  void SetModel(conversion::TDataConvertModel* model) override;
  void InitUIForSubControllers() override;
  void SourceChanged(conversion::TSourceOptions* source) override;

 private:
  std::string FItemType;
  TDestFolderController FFolderController;
  std::unique_ptr<TFileExportController> FExportController;
};

// The destination area of many outputs: the folder part's package of the item type.
class TNItemDestSetUIPackage : public TPartUIPackage {
 public:
  explicit TNItemDestSetUIPackage(const std::string& itemType);
  ~TNItemDestSetUIPackage() override;
  void Bind(QWidget* form) override;
  TPartUIPackage& ContainPackage() { return *FContainPackage; }

 private:
  std::unique_ptr<TPartUIPackage> FContainPackage;
};

// ---- text: delimiter, quote, header line, line breaks ----

class TTxtExportUIPackage : public TPartUIPackage {
 public:
  // "cbbDelimiter", "cbbQuote", "chkHeader", "chkReplaceCRLF", "btnDelimiterCustom" and
  // "btnQuoteCustom"; "chkQuotedNumber", "chkAppendTrailing" and "btnBlobFieldSetting" when
  // the page has them.
  void Bind(QWidget* form) override;
  QComboBox* DelimiterCombo() const { return FDelimiterCombo; }
  QComboBox* QuoteCombo() const { return FQuoteCombo; }
  QCheckBox* QuotedNumberCheck() const { return FQuotedNumberCheck; }
  QCheckBox* HeaderCheck() const { return FHeaderCheck; }
  QCheckBox* TrailingCheck() const { return FTrailingCheck; }
  QCheckBox* ReplaceCRLFCheck() const { return FReplaceCRLFCheck; }
  QPushButton* DelimiterButton() const { return FDelimiterButton; }
  QPushButton* QuoteButton() const { return FQuoteButton; }
  QPushButton* BlobButton() const { return FBlobButton; }

 private:
  QComboBox* FDelimiterCombo = nullptr;
  QComboBox* FQuoteCombo = nullptr;
  QCheckBox* FQuotedNumberCheck = nullptr;
  QCheckBox* FHeaderCheck = nullptr;
  QCheckBox* FTrailingCheck = nullptr;
  QCheckBox* FReplaceCRLFCheck = nullptr;
  QPushButton* FDelimiterButton = nullptr;
  QPushButton* FQuoteButton = nullptr;
  QPushButton* FBlobButton = nullptr;
};

class TTxtExportView : public TDataConvertView {
 public:
  // The page's extension from its delimiter ("|" txt, "," csv, "TAB" tsv); a plain text page
  // then starts with the user's last delimiter, every text page with the last quote.
  explicit TTxtExportView(TTxtExportUIPackage& package);
  // The delimiter and quote shown last are the user's next ones.
  ~TTxtExportView() override;
  std::string Delimiter() const;
  void SetDelimiter(const std::string& text);
  std::string Quote() const;
  void SetQuote(const std::string& text);
  bool Header() const;
  void SetHeader(bool value);
  bool ReplaceCRLF() const;
  void SetReplaceCRLF(bool value);
  // True without its control: numbers are quoted as other values are.
  bool QuotedNumber() const;
  void SetQuotedNumber(bool value);
  // False without its control: no line ends with a delimiter.
  bool Trailing() const;
  void SetTrailing(bool value);
  const std::string& FileExt() const { return FFileExt; }

 private:
  QPointer<QComboBox> FDelimiterCombo;
  QPointer<QComboBox> FQuoteCombo;
  QCheckBox* FQuotedNumberCheck;
  QCheckBox* FHeaderCheck;
  QCheckBox* FTrailingCheck;
  QCheckBox* FReplaceCRLFCheck;
  std::string FFileExt;
};

class TTxtExportController : public TFileExportController {
 public:
  exporters::TTxtExportOptions& Txt() const;
  TTxtExportView& TxtView() const;
  // A new text session starts with what the page shows and the page's extension.
  void InitUI() override;
  void UpdateView() override;
  void UpdateModel() override;
  // A source with column names ticks the header line.
  void SourceChanged(conversion::TSourceOptions* source) override;
};

// ---- XML: root, record and node type ----

class TXmlExportUIPackage : public TPartUIPackage {
 public:
  // "cbbFieldNodeType"; "edtRootName" and "edtRecordName" when the page has them.
  void Bind(QWidget* form) override;
  QComboBox* NodeTypeCombo() const { return FNodeTypeCombo; }
  QLineEdit* RootNameEdit() const { return FRootNameEdit; }
  QLineEdit* RecordNameEdit() const { return FRecordNameEdit; }

 private:
  QComboBox* FNodeTypeCombo = nullptr;
  QLineEdit* FRootNameEdit = nullptr;
  QLineEdit* FRecordNameEdit = nullptr;
};

class TXmlExportView : public TDataConvertView {
 public:
  explicit TXmlExportView(TXmlExportUIPackage& package);
  std::string NodeType() const;
  // A type the list lacks shows "Can not set Node Type to "<type>"." and the selection stays.
  void SetNodeType(const std::string& type);
  std::string RootName() const;
  void SetRootName(const std::string& name);
  std::string RecordName() const;
  void SetRecordName(const std::string& name);
  // "Choice Node Type", "Input Root Name", "Input Record Name".
  bool Validate() override;

 private:
  QComboBox* FNodeTypeCombo;
  QLineEdit* FRootNameEdit;
  QLineEdit* FRecordNameEdit;
  std::string FRootName;
  std::string FRecordName;
};

class TXmlExportController : public TFileExportController {
 public:
  exporters::TXmlExportOptions& Xml() const;
  TXmlExportView& XmlView() const;
  void InitUI() override;
  void UpdateView() override;
  void UpdateModel() override;
  // The root and record names the item gave the options.
  void SourceChanged(conversion::TSourceOptions* source) override;
};

// ---- JSON: layout and array name ----

class TJsonExportUIPackage : public TPartUIPackage {
 public:
  // "cbbJsonFormat" and "edtArrayName".
  void Bind(QWidget* form) override;
  QComboBox* FormatCombo() const { return FFormatCombo; }
  QLineEdit* ArrayNameEdit() const { return FArrayNameEdit; }

 private:
  QComboBox* FFormatCombo = nullptr;
  QLineEdit* FArrayNameEdit = nullptr;
};

class TJsonExportView : public TDataConvertView {
 public:
  explicit TJsonExportView(TJsonExportUIPackage& package);
  std::string Format() const;
  void SetFormat(const std::string& format);
  std::string ArrayName() const;
  void SetArrayName(const std::string& name);
  // The array's name shows for "Array With Name" only, and only while its edit is enabled.
  void ShowArrayName();
  // "Choice JSON Format".
  bool Validate() override;

 private:
  QComboBox* FFormatCombo;
  QLineEdit* FArrayNameEdit;
};

class TJsonExportController : public TFileExportController {
 public:
  exporters::TJsonExportOptions& Json() const;
  TJsonExportView& JsonView() const;
  void InitUI() override;
  void UpdateView() override;
  void UpdateModel() override;
  // The array name the item gave the options.
  void SourceChanged(conversion::TSourceOptions* source) override;
};

// ---- HTML: the page has no options of its own ----

class THtmlExportUIPackage : public TPartUIPackage {};

class THtmlExportController : public TFileExportController {
 public:
  void InitUI() override;
};

// ---- SQL script: engine, table, mode and update key ----

class TSqlExportUIPackage : public TPartUIPackage {
 public:
  // "cbbDBType"; "edtTable", "cbbMode", "lblUpdateKey", "edtUpdateKey", "cbbUpdateKey" and
  // the field grid "grdFields" when the page has them (a folder page has only the engine).
  void Bind(QWidget* form) override;
  QComboBox* DBTypeCombo() const { return FDBTypeCombo; }
  QLineEdit* TableEdit() const { return FTableEdit; }
  QComboBox* ModeCombo() const { return FModeCombo; }
  QLabel* UpdateKeyLabel() const { return FUpdateKeyLabel; }
  QLineEdit* UpdateKeyEdit() const { return FUpdateKeyEdit; }
  QComboBox* UpdateKeyCombo() const { return FUpdateKeyCombo; }
  QTableWidget* FieldGrid() const { return FFieldGrid; }

 private:
  QComboBox* FDBTypeCombo = nullptr;
  QLineEdit* FTableEdit = nullptr;
  QComboBox* FModeCombo = nullptr;
  QLabel* FUpdateKeyLabel = nullptr;
  QLineEdit* FUpdateKeyEdit = nullptr;
  QComboBox* FUpdateKeyCombo = nullptr;
  QTableWidget* FFieldGrid = nullptr;
};

class TSqlExportView : public TDataConvertView {
 public:
  explicit TSqlExportView(TSqlExportUIPackage& package);
  std::string DBType() const;
  void SetDBType(const std::string& type);
  std::string TableName() const;
  void SetTableName(const std::string& name);
  std::string Mode() const;
  void SetMode(const std::string& mode);
  std::string UpdateKey() const;
  void SetUpdateKey(const std::string& key);
  bool HasMode() const { return FModeCombo != nullptr; }
  // "Choice DB Type", "Input Table Name", "Input Update Key" and "The update key Must in
  // selected Destination Columns", each for the controls the page has.
  bool Validate() override;

 private:
  // Access and DBF scripts have no upsert statement.
  void DBTypeChanged();
  // Update and upsert statements need the key column.
  void ModeChanged();
  void ShowKeyControls(bool shown);

  QComboBox* FDBTypeCombo;
  QLineEdit* FTableEdit;
  QComboBox* FModeCombo;
  QLabel* FUpdateKeyLabel;
  QLineEdit* FUpdateKeyEdit;
  QTableWidget* FFieldGrid;
  std::string FTableName;
  std::string FMode;
  std::string FUpdateKey;
};

class TSqlExportController : public TFileExportController {
 public:
  exporters::TSqlExportOptions& Sql() const;
  TSqlExportView& SqlView() const;
  void InitUI() override;
  void UpdateView() override;
  void UpdateModel() override;
  // The item's table name; a page with the mode starts over with plain inserts.
  void SourceChanged(conversion::TSourceOptions* source) override;
};

}  // namespace ui
