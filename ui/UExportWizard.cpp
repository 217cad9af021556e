#include "ui/UExportWizard.h"

#include "ui/EUi.h"
#include "ui/UControls.h"
#include "ui/UConvertSessionSaveLoadAgent.h"
#include "ui/UDestPages.h"
#include "ui/UDialogs.h"
#include "ui/UExcelExportViews.h"
#include "ui/UFileViewerForm.h"
#include "ui/UGuard.h"
#include "ui/UPageParts_p.h"
#include "ui/URunPagePackages.h"
#include "ui/USessionSaveDlg.h"
#include "ui/USourcePages.h"
#include "ui/USummaryNotes.h"
#include "ui/UViewDataForm.h"
#include "ui/UWizardLauncher.h"

#include "app/UAppSettings.h"
#include "app/UDBConvertApp.h"
#include "conversion/UConvertSession.h"
#include "conversion/UConvertStatus.h"
#include "conversion/UConvertTypeOptions.h"
#include "conversion/UDataReader.h"
#include "conversion/UFileDestOptions.h"
#include "conversion/UFolderContainOptions.h"
#include "conversion/UItemMapOptions.h"
#include "conversion/UIterativeConverter.h"
#include "conversion/UNameValueList.h"
#include "conversion/UOutputer.h"
#include "conversion/UQuerySourceOptions.h"
#include "conversion/URunOptions.h"
#include "conversion/USchemaChoiceOptions.h"
#include "conversion/USessionExecutor.h"
#include "conversion/USessionObjectFactory.h"
#include "conversion/USimilarTables.h"
#include "conversion/USourceDatabase.h"
#include "conversion/USourceOptions.h"
#include "conversion/USourceSetOptions.h"
#include "conversion/UTableSourceOptions.h"
#include "conversion/UTableStruct.h"
#include "database/UDBLogon.h"
#include "database/UDBObjectFactory.h"
#include "exporters/UExcelExportOptions.h"
#include "exporters/UExcelWriter.h"
#include "exporters/UJsonExportOptions.h"
#include "exporters/USqlExportOptions.h"
#include "exporters/UTxtExportOptions.h"
#include "exporters/UXmlExportOptions.h"
#include "foundation/UDataTypeUtil.h"
#include "foundation/UFileUtil.h"
#include "foundation/ULog.h"
#include "foundation/USystemUtil.h"
#include "platform/LongWork.h"
#include "platform/StagedFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QThread>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace ui {

template <class T>
T* TPagePackage::Control(const std::string& name) const {
  QWidget* control = FindControlOrFail(FForm, name);
  auto* typed = qobject_cast<T*>(control);
  if (typed == nullptr)
    throw EUi("Can not find '" + name + "' in '" + FForm->objectName().toStdString() + "'");
  return typed;
}

namespace {

TPagePackage& PackageOf(const TDataConvertController& controller) {
  auto* package = dynamic_cast<TPagePackage*>(controller.UIPackage());
  if (package == nullptr) throw EUi("Cast Error: TPartUIPackage to TPagePackage");
  return *package;
}

// ---- source page ----

// The source set of a one-item export: the source controller of the source type is its only
// sub-controller, and a pick on the page shows the source's rows there. The other pages hear of
// a changed source from the wizard at Next, when its key differs from the one they were given:
// going Back and Next again keeps the target page as the user left it.
class T1ItemSourceSetController : public TSourceSetController {
 public:
  explicit T1ItemSourceSetController(const std::string& sourceType)
      : FSourceController(NewSourceController(sourceType)) {
    AddSubController(FSourceController.get());
  }

  conversion::TSourceOptions& Source() const {
    return static_cast<conversion::TSourceSetOptions*>(Model())->SourceOptions();
  }

  void SetModel(conversion::TDataConvertModel* model) override {
    TSourceSetController::SetModel(model);
    FSourceController->SetModel(&Source());
  }

  void InitUIForSubControllers() override { FSourceController->Init(UIPackage()); }

  // The query's whole text, or the schema and the table.
  std::string SourceKey() const override {
    if (auto* query = dynamic_cast<conversion::TQuerySourceOptions*>(&Source()))
      return query->Sql();
    if (auto* table = dynamic_cast<conversion::TTableSourceOptions*>(&Source()))
      return table->GetSchema() + "\n" + table->GetTable();
    return TSourceSetController::SourceKey();
  }

  // The page takes the model's source, reads its first rows and shows them.
  void ShowData() {
    if (TShowDataSourceController* shown = Shown()) shown->ShowData();
  }
  void ReadSamples() {
    if (TShowDataSourceController* shown = Shown()) shown->ReadSamples();
  }

 private:
  TShowDataSourceController* Shown() const {
    return dynamic_cast<TShowDataSourceController*>(FSourceController.get());
  }

  std::unique_ptr<TSourceController> FSourceController;
};

// The destination set of one output (a one-item export, or several tables into one file): the
// destination controller of the type is its only sub-controller, and its changes are the set's.
class T1ItemDestSetController : public TDestSetController {
 public:
  explicit T1ItemDestSetController(const std::string& destType)
      : FDestController(NewDestController(destType)) {
    AddSubController(FDestController.get());
    FDestController->OnChange = [this](QObject* sender) { ViewChanged(sender); };
  }

  void SetModel(conversion::TDataConvertModel* model) override {
    TDestSetController::SetModel(model);
    FDestController->SetModel(
        &foundation::TRttiUtil::Cast<conversion::TDestSetOptions>(model)->DestOptions());
  }
  void SetSourceSetOptions(conversion::TSourceSetOptions* options) override {
    FSourceSet = options;
    FDestController->SetSourceOptions(options == nullptr ? nullptr : &options->SourceOptions());
  }
  void InitUIForSubControllers() override { FDestController->Init(UIPackage()); }
  // The set's current item (the first chosen table of a set) is the destination's source.
  void SourceChanged() override {
    SetSourceSetOptions(FSourceSet);
    FDestController->SourceChanged();
  }
  void ViewOutput() override { FDestController->ViewOutput(); }

 private:
  conversion::TSourceSetOptions* FSourceSet = nullptr;
  std::unique_ptr<TDestController> FDestController;
};

// ---- field map: which source columns go out, under which names ----

class TGridFieldMapController : public TFieldMapController {
 public:
  enum { kInclude, kSource, kDest, kDateFormat, kNullIf, kIsNumeric };

  conversion::TSourceOptions& Source() const {
    return *static_cast<conversion::TSourceOptions*>(Model());
  }
  void SetDestOptions(conversion::TDestOptions* options) override {
    FDest = options;
    AttachDest();
  }

  void InitUI() override {
    TPagePackage& page = PackageOf(*this);
    FGrid = page.Control<QTableWidget>("grdFields");
    FDateFormats = new TComboColumnDelegate(FGrid);
    FGrid->setItemDelegateForColumn(kDateFormat, FDateFormats);
    auto* selectAll = page.Control<QPushButton>("btnSelectAll");
    auto* selectNone = page.Control<QPushButton>("btnSelectNone");
    QObject::connect(selectAll, &QPushButton::clicked, page.Form(),
                     Guarded([this] { SetAll(true); }));
    QObject::connect(selectNone, &QPushButton::clicked, page.Form(),
                     Guarded([this] { SetAll(false); }));
    // A folder page maps columns only when "Map Columns For Similar Files" is ticked; the grid
    // and its buttons show with the tick.
    FMapColumns = qobject_cast<QCheckBox*>(FindControlOrNil(page.Form(), "cbMapColumns"));
    if (FMapColumns != nullptr) {
      const auto follow = [grid = FGrid, selectAll, selectNone](bool shown) {
        for (QWidget* widget : std::initializer_list<QWidget*>{grid, selectAll, selectNone})
          widget->setVisible(shown);
      };
      follow(false);
      QObject::connect(FMapColumns, &QCheckBox::toggled, page.Form(), follow);
    }
    AttachDest();
  }

  // The source's columns, all ticked, each under its own name.
  void SourceChanged() override { FillDefaultMap(); }

  // Another destination may read dates with another engine's formats: the list follows it.
  // The rows keep the formats already chosen: the destination changes with every key typed
  // into the file name.
  void DestChanged() override {
    if (CanDetect()) RefreshDateFormats();
  }

  // Every column ticked, under a name a file or a table can carry ("A.B" as "A_B"), or
  // "Column_<n>" for a source without names; the text "NULL" stands for a null value; the date
  // format and the numeric flag as the sample rows suggest.
  void FillDefaultMap() override {
    const auto& names = Source().OriginNames();
    const bool named = Source().HasColumnNames();
    FGrid->setRowCount(0);
    for (std::size_t index = 0; index < names.size(); ++index) {
      const int row = static_cast<int>(index);
      AddRow(true, names[index],
             named ? SafeName(names[index]) : "Column_" + std::to_string(index + 1),
             DetectFormat(names[index], row), "NULL", SampleIsNumber(row));
    }
  }

  static std::string SafeName(std::string name) {
    for (char& c : name)
      if (c == '.' || c == ':' || c == '\\') c = '_';
    return name;
  }

  // The source's selected columns with the destination fields beside them; rows past the
  // destination fields keep the source name.
  void UpdateView() override {
    FGrid->setRowCount(0);
    if (FMapColumns != nullptr) FMapColumns->setChecked(Source().MapColumns());
    const auto& selected = Source().SelectedNames();
    // Unticked, the grid holds the first item's columns, ready for a tick.
    if (selected.empty() || !MapsColumns()) {
      FillDefaultMap();
      return;
    }
    for (std::size_t i = 0; i < selected.size(); ++i) {
      const int k = static_cast<int>(i);
      const bool mapped = k < FDest->GetFieldCount();
      const int origin = Source().IndexOfColumn(selected[i]);
      AddRow(true, selected[i], mapped ? FDest->GetFieldName(k) : selected[i],
             mapped ? FDest->GetDateFormat(k) : DetectFormat(selected[i], origin),
             mapped ? FDest->GetNullIf(k) : "",
             mapped ? FDest->IsNumericField(k) : SampleIsNumber(origin));
    }
    const auto& names = Source().OriginNames();
    for (std::size_t index = 0; index < names.size(); ++index) {
      bool listed = false;
      for (const std::string& chosen : selected) listed = listed || chosen == names[index];
      const int origin = static_cast<int>(index);
      if (!listed)
        AddRow(false, names[index], SafeName(names[index]), DetectFormat(names[index], origin),
               "NULL", SampleIsNumber(origin));
    }
  }

  void UpdateModel() override {
    // Unticked, every item keeps its own columns: the selection stays as it was.
    if (FMapColumns != nullptr) {
      Source().SetMapColumns(MapsColumns());
      if (!MapsColumns()) return;
    }
    Source().ClearSelectedColumns();
    FDest->ClearFields();
    for (int row = 0; row < FGrid->rowCount(); ++row) {
      if (FGrid->item(row, kInclude)->checkState() != Qt::Checked) continue;
      const std::string source = Cell(row, kSource);
      Source().AddSelectedColumn(Source().IndexOfColumn(source), source);
      conversion::TDestItemInfo info;
      info.DestColumn = Cell(row, kDest);
      info.DateFormat = Cell(row, kDateFormat);
      info.NullIf = Cell(row, kNullIf);
      info.IsNumeric = IsNumeric(row);
      FDest->AddMappedField(info);
    }
  }

  bool Validate() override {
    if (!MapsColumns()) return true;
    std::vector<int> ticked;
    for (int row = 0; row < FGrid->rowCount(); ++row)
      if (FGrid->item(row, kInclude)->checkState() == Qt::Checked) ticked.push_back(row);
    if (ticked.empty()) {
      Dialogs().Warning(FGrid->window(), "please select table fields.");
      FGrid->setFocus();
      return false;
    }
    for (int i : ticked) {
      for (int j : ticked) {
        if (j <= i || Cell(i, kDest) != Cell(j, kDest)) continue;
        Dialogs().Warning(FGrid->window(), "field #" + std::to_string(j + 1) +
                                               " should not same as field #" +
                                               std::to_string(i + 1) + " please change it.");
        FGrid->setFocus();
        FGrid->setCurrentCell(j, kDest);
        return false;
      }
    }
    return true;
  }

 private:
  foundation::TDateFormatMatcher* Matcher() const {
    return FDest == nullptr ? nullptr : FDest->DateFormatMatcher();
  }
  bool CanDetect() const { return Matcher() != nullptr && Matcher()->CanDetect(); }
  // A page without the tick box always maps.
  bool MapsColumns() const { return FMapColumns == nullptr || FMapColumns->isChecked(); }

  void AttachDest() {
    if (FGrid != nullptr && FDest != nullptr && CanDetect()) RefreshDateFormats();
  }

  // "Not A Date", "Auto Detect" and the parser's formats; without any, the column goes and the
  // two name columns share its width.
  void RefreshDateFormats() {
    const std::vector<std::string> formats =
        foundation::TDateFormatMatcher::GetFormatChoices(Matcher());
    if (formats.empty()) {
      if (!FGrid->isColumnHidden(kDateFormat))
        HideAndShareColumn(FGrid, kDateFormat, kSource, kDest);
      return;
    }
    QStringList choices{"Not A Date"};
    for (const std::string& format : formats) choices << Q(format);
    FDateFormats->SetChoices(choices);
  }

  // The format the sample rows of the column suggest; "yyyymm" and "yymmdd" digits are more
  // likely numbers, so they suggest none.
  std::string DetectFormat(const std::string& column, int origin) const {
    if (origin < 0) return {};
    const std::string format = foundation::TDateFormatMatcher::MatchColumnFormat(
        Matcher(), column, static_cast<std::size_t>(origin), Source().SampleRows());
    return format == "yyyymm" || format == "yymmdd" ? std::string() : format;
  }

  bool HasNumericColumn() const { return FGrid->columnCount() > kIsNumeric; }

  bool SampleIsNumber(int origin) const {
    return origin >= 0 && HasNumericColumn() &&
           conversion::ColumnIsNumber(Source().SampleRows(), origin);
  }

  bool IsNumeric(int row) const {
    const QTableWidgetItem* item = HasNumericColumn() ? FGrid->item(row, kIsNumeric) : nullptr;
    return item != nullptr && item->checkState() == Qt::Checked;
  }

  std::string Cell(int row, int column) const {
    const QTableWidgetItem* item = FGrid->item(row, column);
    return item == nullptr ? std::string() : Text(item->text());
  }

  void AddRow(bool include, const std::string& source, const std::string& dest,
              const std::string& dateFormat, const std::string& nullIf, bool numeric) {
    const int row = FGrid->rowCount();
    FGrid->insertRow(row);
    FGrid->setItem(row, kInclude, NewCheckItem(include));
    auto* sourceItem = new QTableWidgetItem(Q(source));
    sourceItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    FGrid->setItem(row, kSource, sourceItem);
    FGrid->setItem(row, kDest, new QTableWidgetItem(Q(dest)));
    FGrid->setItem(row, kDateFormat, new QTableWidgetItem(Q(dateFormat)));
    FGrid->setItem(row, kNullIf, new QTableWidgetItem(Q(nullIf)));
    if (HasNumericColumn()) FGrid->setItem(row, kIsNumeric, NewCheckItem(numeric));
  }

  static QTableWidgetItem* NewCheckItem(bool ticked) {
    auto* check = new QTableWidgetItem();
    check->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    check->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    return check;
  }

  void SetAll(bool include) {
    for (int row = 0; row < FGrid->rowCount(); ++row)
      FGrid->item(row, kInclude)->setCheckState(include ? Qt::Checked : Qt::Unchecked);
  }

  conversion::TDestOptions* FDest = nullptr;
  QTableWidget* FGrid = nullptr;
  TComboColumnDelegate* FDateFormats = nullptr;  // owned by the grid
  QCheckBox* FMapColumns = nullptr;              // on folder pages only
};

// ---- summary page: rows and run options ----

class TRowsSelectController : public TDataConvertController {
 public:
  conversion::TConvertRowsSelectOptions& Rows() const {
    return *static_cast<conversion::TConvertRowsSelectOptions*>(Model());
  }
  void InitUI() override {
    TPagePackage& page = PackageOf(*this);
    FType = page.Control<QComboBox>("cbbConvertRows");
    FRows = page.Control<QSpinBox>("edtConvertRows");
    FSkip = page.Control<QSpinBox>("edtSkipRows");
    FSkipLabel = page.Control<QLabel>("lblSkipRows");
    // "All" needs no row count and no skip: those controls show for "Part" only.
    QObject::connect(FType, &QComboBox::currentIndexChanged, FType,
                     Guarded([this](int) { ShowPartControls(); }));
    FType->setCurrentIndex(0);
    ShowPartControls();
  }
  void UpdateView() override {
    const bool part =
        QString::fromStdString(Rows().LoadRowsType()).compare("part", Qt::CaseInsensitive) == 0;
    FType->setCurrentIndex(part ? 1 : 0);
    FRows->setValue(Rows().LoadRows());
    FSkip->setValue(Rows().SkipRows());
    ShowPartControls();
  }
  void UpdateModel() override {
    Rows().SetLoadRowsType(Text(FType->currentText()));
    Rows().SetLoadRows(IsPart() ? FRows->value() : 0);
    Rows().SetSkipRows(FSkip->value());
  }

 private:
  bool IsPart() const { return FType->currentText().compare("part", Qt::CaseInsensitive) == 0; }
  void ShowPartControls() {
    for (QWidget* control : {static_cast<QWidget*>(FRows), static_cast<QWidget*>(FSkip),
                             static_cast<QWidget*>(FSkipLabel)})
      control->setVisible(IsPart());
  }

  QLabel* FSkipLabel = nullptr;
  QComboBox* FType = nullptr;
  QSpinBox* FRows = nullptr;
  QSpinBox* FSkip = nullptr;
};

class TMiscController : public TDataConvertController {
 public:
  conversion::TConvertMiscOptions& Misc() const {
    return *static_cast<conversion::TConvertMiscOptions*>(Model());
  }
  void InitUI() override {
    TPagePackage& page = PackageOf(*this);
    FErrors = page.Control<QSpinBox>("edtErrorsToAllow");
    FLog = page.Control<QLineEdit>("edtLogFile");
    // Only the browse button changes the log file. A chosen file must be writable; the test
    // appends nothing and empties nothing.
    FLog->setReadOnly(true);
    QObject::connect(FLog, &QLineEdit::textChanged, FLog, Guarded([this] { LogFileChanged(); }));
    // A new session logs into today's file in the application-data folder; a loaded session's
    // own log file replaces it.
    if (Misc().LogFile().empty())
      Misc().SetLogFile(foundation::GetAppDataDir("Brannoch") +
                        Text(QDate::currentDate().toString("yyyyMMdd")) + ".log");
  }
  // The log file shown is tried at once (an existing log keeps its lines).
  void UpdateView() override {
    FErrors->setValue(Misc().ErrorsToAllow());
    {
      const QSignalBlocker quiet(FLog);  // tried once, below, even when the name is the same
      FLog->setText(Q(Misc().LogFile()));
    }
    LogFileChanged();
  }
  void UpdateModel() override {
    Misc().SetErrorsToAllow(FErrors->value());
    Misc().SetLogFile(Text(FLog->text()));
  }
  void LogFileChanged() {
    const std::string name = Text(FLog->text());
    if (name.empty()) return;
    const std::string error = foundation::TryCreateFile(name);
    if (error.empty()) return;
    Dialogs().Warning(FLog->window(), "Can not create log file \"" + name + "\": " + error +
                                          ", please select another file.");
    FLog->clear();
  }

 private:
  QSpinBox* FErrors = nullptr;
  QLineEdit* FLog = nullptr;
};

// ---- run page ----

class TProgressConvertOutputer : public conversion::TConvertOutputer {
 public:
  TGUIProgressMonitor Monitor;
  QPlainTextEdit* Memo = nullptr;

  void Output(const std::string& line) override {
    if (Memo != nullptr) Memo->appendPlainText(Q(line));
    conversion::TConvertOutputer::Output(line);
  }
  void Clear() override {
    if (Memo != nullptr) Memo->clear();
    Monitor.Reset();
  }
  void OnError() override { Output(Status()->ErrorText()); }
  void OnMessage() override {}
  void OnStart() override {
    Monitor.StartNow();
    Monitor.SetTotal(Status()->TotalRows());
    Monitor.SetUpdateInterval(Status()->TotalRows());
    Monitor.Progress(0);
    FShown.start();
  }
  // Laying out and painting the bar and the labels costs more than converting the rows between
  // two refresh steps, so a run shows its position a few times a second; OnEnd shows the last.
  void OnProgress() override {
    const std::int64_t done = Status()->ConvertedRows();
    if (done % Monitor.UpdateStep() != 0) return;
    if (FShown.isValid() && FShown.elapsed() < kShowEveryMs) return;
    FShown.start();
    Monitor.Progress(done);
  }
  void OnEnd() override {
    const conversion::TConvertStatus& status = *Status();
    Monitor.SetTotal(status.TotalRows());
    Monitor.Finish(status.ConvertedRows());
    std::string line = std::to_string(status.ConvertedRows()) + " records" +
                       ",    Elapsed: " + foundation::FormatDuration(status.GetElapsed());
    if (!status.SourceDescription().empty() && !status.DestDescription().empty())
      line += ".    " + status.SourceDescription() + ",    " + status.DestDescription();
    line += ".    ";
    if (status.ErrorCount() > 0)
      line += std::to_string(status.ErrorCount()) + " rows can not convert.";
    Monitor.SetMessage(line);
    Output(line);
    std::string notify;
    if (!status.ErrorText().empty()) notify = "Error, please see log.    ";
    if (!notify.empty() || !status.Message().empty()) notify += status.Message();
    if (!notify.empty()) Monitor.SetNotify(notify);
  }

 private:
  static constexpr qint64 kShowEveryMs = 100;
  QElapsedTimer FShown;
};

// While a run reads a large workbook before its first row, the run page says what it waits for,
// its windows keep answering (Stop among them) and a stop ends the reading at once.
class TRunLongWork : public platform::ILongWorkHandler {
 public:
  TRunLongWork(TGUIProgressMonitor& monitor, const bool& stopped)
      : FMonitor(monitor), FStopped(stopped) {
    platform::SetLongWorkHandler(this);
  }
  ~TRunLongWork() override { platform::SetLongWorkHandler(nullptr); }
  TRunLongWork(const TRunLongWork&) = delete;
  TRunLongWork& operator=(const TRunLongWork&) = delete;

  void Begin(const std::string& what) override {
    FMonitor.SetMessage(what + "...");
    FPumped.invalidate();
    Poll();
  }
  void Poll() override {
    // Only the thread of the windows may let them work.
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) return;
    if (!FStopped && FPumped.isValid() && FPumped.elapsed() < kPumpEveryMs) return;
    QApplication::processEvents();
    FPumped.start();
    if (FStopped) throw platform::ELongWorkStopped("Stopped");
  }
  // The line of what it waited for goes with the wait (a stop leaves no row to replace it).
  void End() noexcept override { FMonitor.SetMessage(std::string()); }

 private:
  static constexpr qint64 kPumpEveryMs = 10;
  TGUIProgressMonitor& FMonitor;
  const bool& FStopped;
  QElapsedTimer FPumped;
};

class TExecuteController : public TConvertSessionExecuteController {
 public:
  TExecuteController() : FExecutor(conversion::SessionObjectFactory().NewExecutor()) {
    FExecutor->SetOutputer(&FOutputer);
  }
  void InitUI() override {
    auto* package = foundation::TRttiUtil::Cast<TConvertExecuteUIPackage>(UIPackage());
    if (package == nullptr) throw EUi("Cast Error: nil to TConvertExecuteUIPackage");
    TOutputUIPackage& output = package->OutputPackage();
    FOutputer.Monitor.Bind(output.Bar(), output.MessageLabel(), output.PercentLabel(),
                           output.NotifyLabel());
    FOutputer.Memo = output.Memo();
    FView = package->ViewButton();
    // A run of several items has the item bar: it counts the items in the source's own word.
    if (auto* many = dynamic_cast<TNItemConvertExecuteUIPackage*>(package)) {
      TProgressBatchOutputUIPackage& batch = many->BatchPackage();
      const std::string noun = conversion::TConvertSessionObjectFactory::GetItemNoun(
          FSession == nullptr ? std::string() : FSession->ConvertTypeOptions().SourceType());
      FBatch = std::make_unique<TProgressBatchOutputer>();
      FBatch->Bind(batch.Bar(), batch.MessageLabel(), noun, batch.PercentLabel(),
                   batch.NotifyLabel());
      FExecutor->SetBatchOutputer(FBatch.get());
    }
  }
  void SetSession(conversion::TConvertSession* session) override {
    FSession = session;
    FExecutor->SetSession(session);
  }
  // A dead connection is reopened first; when that fails nothing runs, and the page says why.
  void Run() override {
    FOutputer.SetLogFile(FSession->MiscOptions().LogFile());
    FOutputer.Clear();
    if (const std::string why = CheckLogons(); !why.empty()) {
      FOutputer.Output("Failed: " + why);
      FOutputer.Monitor.SetNotify("Failed: " + why);
      return;
    }
    if (!CheckDestinationFree()) return;
    FOutputer.Output("Converting...");
    FStopped = false;
    {
      const TRunLongWork longWork(FOutputer.Monitor, FStopped);
      FExecutor->Execute();
    }
    const conversion::TConvertStatus* status = FOutputer.Status();
    // The result first; what the run noted ("Error, please see log.") stays after it.
    std::string line = RunResultText(FExecutor->Outcome(), FStopped,
                                     status == nullptr ? 0 : status->ConvertedRows(),
                                     status == nullptr ? 0 : status->ErrorCount());
    using TKind = TGUIProgressMonitor::TNotifyKind;
    // What the items noted (rows under a header of other columns, say) is a warning, as rows
    // that could not be converted are.
    TKind kind = line.rfind("Failed", 0) == 0 ? TKind::Failure : TKind::Notice;
    if (kind == TKind::Notice &&
        (!FExecutor->Outcome().Notes.empty() || line.rfind("Partly", 0) == 0))
      kind = TKind::Warning;
    for (const std::string& note : FExecutor->Outcome().Notes) line += ".    " + note;
    const std::string noted = FOutputer.Monitor.NotifyText();
    if (!noted.empty()) line += ".    " + noted;
    FOutputer.Monitor.SetNotify(line, kind);
  }
  // Another run writing the same file refuses this one; that is said plainly, before the run.
  bool CheckDestinationFree() {
    auto* dest =
        dynamic_cast<conversion::TFileDestOptions*>(&FSession->DestSetOptions().DestOptions());
    if (dest == nullptr || !platform::DestinationBeingWritten(dest->GetDestFile())) return true;
    Dialogs().Warning(FView == nullptr ? nullptr : FView->window(),
                      "Cannot write \"" + dest->GetDestFile() + "\": another run is writing it");
    FOutputer.Monitor.SetNotify("Failed: another run is writing \"" + dest->GetDestFile() + "\"");
    return false;
  }

  // Opens a dropped connection again; why it could not be opened, or empty.
  static std::string CheckLogons() {
    if (!app::TApp::HasInstance()) return {};
    auto* application = dynamic_cast<app::TDBConvertApp*>(&app::TApp::Instance());
    if (application == nullptr) return {};
    for (database::TDBObjectFactory* factory :
         {application->SourceDBFactory(), application->TargetDBFactory()}) {
      std::string why;
      if (factory != nullptr && !factory->GetLogon().EnsureConnected(&why))
        return "the database cannot be reached: " + why;
    }
    return {};
  }

  void Stop() override {
    FStopped = true;
    FExecutor->Stop();
  }

 private:
  bool FStopped = false;
  conversion::TConvertSession* FSession = nullptr;
  TProgressConvertOutputer FOutputer;
  std::unique_ptr<conversion::TConvertSessionExecutor> FExecutor;
  std::unique_ptr<TProgressBatchOutputer> FBatch;
  QPushButton* FView = nullptr;
};

// ---- many tables: the schema page ----

void TickRow(QTableWidget* grid, int row, bool ticked) {
  grid->item(row, 0)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

bool RowTicked(const QTableWidget* grid, int row) {
  const QTableWidgetItem* item = grid->item(row, 0);
  return item != nullptr && item->checkState() == Qt::Checked;
}

std::string RowName(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item == nullptr ? std::string() : Text(item->text());
}

std::vector<std::string> TickedNames(const QTableWidget* grid, int column) {
  std::vector<std::string> names;
  for (int row = 0; row < grid->rowCount(); ++row)
    if (RowTicked(grid, row)) names.push_back(RowName(grid, row, column));
  return names;
}

// One row per name, each ticked or not; the name column's cells cannot be typed into.
void FillNameRows(QTableWidget* grid, const std::vector<std::string>& names, int column,
                  bool ticked = true) {
  grid->setRowCount(0);
  grid->setRowCount(static_cast<int>(names.size()));
  for (int row = 0; row < grid->rowCount(); ++row) {
    auto* check = new QTableWidgetItem();
    check->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    check->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    grid->setItem(row, 0, check);
    auto* name = new QTableWidgetItem(Q(names[static_cast<std::size_t>(row)]));
    name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    grid->setItem(row, column, name);
  }
}

void ConnectSelectButtons(TPagePackage& page, QTableWidget* grid) {
  QObject::connect(page.Control<QPushButton>("btnSelectAll"), &QPushButton::clicked, grid,
                   Guarded([grid] {
                     for (int row = 0; row < grid->rowCount(); ++row) TickRow(grid, row, true);
                   }));
  QObject::connect(page.Control<QPushButton>("btnSelectNone"), &QPushButton::clicked, grid,
                   Guarded([grid] {
                     for (int row = 0; row < grid->rowCount(); ++row) TickRow(grid, row, false);
                   }));
}

class TSchemaChoiceController : public TSourceSetController {
 public:
  // startFromTree: a new session ticks only the table selected in the object tree (similar
  // tables are picked one by one), else every table of the schema.
  explicit TSchemaChoiceController(bool startFromTree) : FStartFromTree(startFromTree) {}

  conversion::TNItemSourceSetOptions& Set() const {
    return *foundation::TRttiUtil::Cast<conversion::TNItemSourceSetOptions>(Model());
  }
  conversion::TSchemaChoiceOptions& Choice() const {
    return *foundation::TRttiUtil::Cast<conversion::TSchemaChoiceOptions>(&Set().ChoiceOptions());
  }

  void InitUI() override {
    SetView(std::make_unique<TDataConvertView>());
    TPagePackage& page = PackageOf(*this);
    FSchema = page.Control<QComboBox>("cbbSourceSchema");
    FShowViews = page.Control<QCheckBox>("chkShowViews");
    FGrid = page.Control<QTableWidget>("grdTableList");
    // Only a user's choice re-reads the list: every table of the new schema is ticked.
    QObject::connect(FSchema, &QComboBox::activated, FSchema, Guarded([this](int) {
                       if (EnsureDatabase(FSchema)) SchemaChanged();
                     }));
    QObject::connect(FShowViews, &QCheckBox::clicked, FShowViews, Guarded([this](bool) {
                       if (EnsureDatabase(FShowViews)) SchemaChanged();
                     }));
    ConnectSelectButtons(page, FGrid);
  }

  void SchemaChanged() {
    conversion::TSourceSchemaOptions& schema = Choice().SchemaOptions();
    schema.SetSourceSchema(Text(FSchema->currentText()));
    schema.SetShowViews(FShowViews->isChecked());
    schema.RefreshTables();
    FillNameRows(FGrid, schema.Tables(), 1, !FStartFromTree);
  }

  // A new session ticks every table, or only the tree's; a loaded one exactly its own items.
  void UpdateView() override {
    View()->DisableEvents();
    conversion::TSourceSchemaOptions& schema = Choice().SchemaOptions();
    FSchema->clear();
    for (const std::string& name : ListSchemas()) FSchema->addItem(Q(name));
    SelectComboText(FSchema, schema.SourceSchema());
    FShowViews->setChecked(schema.ShowViews());
    schema.RefreshTables();
    FillNameRows(FGrid, schema.Tables(), 1);
    std::vector<std::string> chosen = Choice().ItemsOptions().SelectedItems();
    // Only the tree's table; none when the tree shows no table (an empty name ticks nothing):
    // the user picks the similar ones.
    if (chosen.empty() && FStartFromTree) chosen.push_back(TreeSelectedTable());
    if (!chosen.empty()) {
      for (int row = 0; row < FGrid->rowCount(); ++row) {
        const std::string name = RowName(FGrid, row, 1);
        TickRow(FGrid, row, std::find(chosen.begin(), chosen.end(), name) != chosen.end());
      }
    }
    View()->EnableEvents();
  }

  void UpdateModel() override {
    conversion::TSourceSchemaOptions& schema = Choice().SchemaOptions();
    schema.SetSourceSchema(Text(FSchema->currentText()));
    schema.SetShowViews(FShowViews->isChecked());
    Choice().ItemsOptions().SelectedItems() = TickedNames(FGrid, 1);
  }

  bool Validate() override {
    if (!TickedNames(FGrid, 1).empty()) return true;
    Dialogs().Warning(FGrid->window(), "Please select items.");
    FGrid->setFocus();
    return false;
  }

  // The schema and the chosen tables in their order.
  std::string SourceKey() const override {
    std::string key = Choice().SchemaOptions().SourceSchema();
    for (const std::string& item : Choice().ItemsOptions().SelectedItems()) key += "\n" + item;
    return key;
  }

 private:
  QComboBox* FSchema = nullptr;
  QCheckBox* FShowViews = nullptr;
  QTableWidget* FGrid = nullptr;
  bool FStartFromTree = false;
};

// The destination set of many outputs: the folder part of the item type is its only
// sub-controller; the file destination of the item type (no page of its own) shows the output
// of the item converted last.
class TNItemDestSetController : public TDestSetController {
 public:
  explicit TNItemDestSetController(const std::string& itemType)
      : FDestController(NewDestController(itemType)),
        FContainController(NewDestSetContainController(itemType)) {
    AddSubController(FContainController.get());
    FContainController->OnChange = [this](QObject* sender) { ViewChanged(sender); };
  }

  conversion::TNItemDestSetOptions& Set() const {
    return *foundation::TRttiUtil::Cast<conversion::TNItemDestSetOptions>(Model());
  }

  void SetModel(conversion::TDataConvertModel* model) override {
    TDestSetController::SetModel(model);
    FContainController->SetModel(&Set().ContainOptions());
    FDestController->SetModel(&Set().DestOptions());
  }
  void SetSourceSetOptions(conversion::TSourceSetOptions* options) override {
    FSourceSet = options;
  }
  void InitUIForSubControllers() override {
    FContainController->Init(&PackageAs<TNItemDestSetUIPackage>(*this).ContainPackage());
  }
  void SourceChanged() override {
    FContainController->SourceChanged(FSourceSet == nullptr ? nullptr
                                                            : &FSourceSet->SourceOptions());
  }
  void ViewOutput() override {
    auto* dest = dynamic_cast<conversion::TFileDestOptions*>(&Set().DestOptions());
    if (dest == nullptr || dest->GetDestFile().empty()) {
      Dialogs().Message(QApplication::activeWindow(), "No table has been exported yet.");
      return;
    }
    FDestController->ViewOutput();
  }

 private:
  conversion::TSourceSetOptions* FSourceSet = nullptr;
  std::unique_ptr<TDestController> FDestController;
  std::unique_ptr<TDestSetContainController> FContainController;
};

// ---- many tables into many files: the item map page ----

class TItemMapGridController : public TItemMapController {
 public:
  enum { kInclude, kSource, kDest, kFields, kResult, kRows };

  conversion::TNToNItemMapOptions& Map() const {
    return *foundation::TRttiUtil::Cast<conversion::TNToNItemMapOptions>(Model());
  }

  void InitUI() override {
    SetView(std::make_unique<TDataConvertView>());
    TPagePackage& page = PackageOf(*this);
    FGrid = page.Control<QTableWidget>("grdTables");
    ConnectSelectButtons(page, FGrid);
    // Only the source item shows: the tables are chosen on the schema page, and each file is
    // named after its table.
    HideAndShareColumn(FGrid, kDest, kSource, kFields);
    HideAndShareColumn(FGrid, kFields, kSource, kResult);
    FGrid->hideColumn(kInclude);
    page.Control<QPushButton>("btnSelectAll")->hide();
    page.Control<QPushButton>("btnSelectNone")->hide();
  }

  void SourceChanged() override {
    auto* set = dynamic_cast<conversion::TNItemSourceSetOptions*>(Map().SourceSetOptions());
    if (set != nullptr) FillItems(set->GetItems());
  }

  void UpdateView() override {
    const std::vector<std::string> items = Map().SourceColumnOptions().GetSourceItems();
    if (FGrid->rowCount() == 0) {
      FillItems(items);
      return;
    }
    for (int row = 0; row < FGrid->rowCount(); ++row) {
      const QString name = Q(RowName(FGrid, row, kSource));
      bool listed = false;
      for (const std::string& item : items)
        listed = listed || name.compare(Q(item), Qt::CaseInsensitive) == 0;
      TickRow(FGrid, row, listed);
    }
  }

  void UpdateModel() override {
    Map().SourceColumnOptions().SetSourceItems(TickedNames(FGrid, kSource));
  }

  bool Validate() override {
    if (!TickedNames(FGrid, kSource).empty()) return true;
    Dialogs().Warning(FGrid->window(), "please select items");
    FGrid->setFocus();
    return false;
  }

  // The items' output names exist only while a run goes on.
  void AfterConvert() override {
    for (conversion::TItemMapItem& item : Map().Items()) item.DestItem.clear();
  }

  void FillItems(const std::vector<std::string>& items) {
    FillNameRows(FGrid, items, kSource);
    for (int row = 0; row < FGrid->rowCount(); ++row) {
      QPushButton* button = NewCellButton(FGrid);
      FGrid->setCellWidget(row, kSource, button->parentWidget());
      QObject::connect(button, &QPushButton::clicked, FGrid,
                       Guarded([this, row] { ViewData(row); }));
    }
  }

  // The table's rows in the schema chosen on the schema page.
  void ViewData(int row) {
    auto* set = dynamic_cast<conversion::TNItemSourceSetOptions*>(Map().SourceSetOptions());
    auto* choice = set == nullptr
                       ? nullptr
                       : dynamic_cast<conversion::TSchemaChoiceOptions*>(&set->ChoiceOptions());
    const std::string schema =
        choice == nullptr ? std::string() : choice->SchemaOptions().SourceSchema();
    TViewDataForm::ShowTable(FGrid->window(), schema, RowName(FGrid, row, kSource));
  }

 private:
  QTableWidget* FGrid = nullptr;
};

// The pages every wizard kind shares: preview, rows, run and the rest.
class TWizardPartFactory : public IViewPartFactory {
 public:
  std::unique_ptr<TPreviewController> NewPreviewController() override {
    return std::make_unique<TPreviewController>();
  }
  std::unique_ptr<TDataConvertController> NewRowsSelectController() override {
    return std::make_unique<TRowsSelectController>();
  }
  std::unique_ptr<TConvertSessionExecuteController> NewExecuteController() override {
    return std::make_unique<TExecuteController>();
  }
  std::unique_ptr<TDataConvertController> NewMiscController() override {
    return std::make_unique<TMiscController>();
  }
};

class TOneItemPartFactory : public TWizardPartFactory {
 public:
  TOneItemPartFactory(std::string sourceType, std::string destType)
      : FSourceType(std::move(sourceType)), FDestType(std::move(destType)) {}
  std::unique_ptr<TSourceSetController> NewSourceSetController() override {
    return std::make_unique<T1ItemSourceSetController>(FSourceType);
  }
  std::unique_ptr<TDestSetController> NewDestSetController() override {
    return std::make_unique<T1ItemDestSetController>(FDestType);
  }
  std::unique_ptr<TItemMapController> NewItemMapController() override {
    return std::make_unique<TItemMapController>();
  }
  std::unique_ptr<TFieldMapController> NewFieldMapController() override {
    return std::make_unique<TGridFieldMapController>();
  }

 private:
  std::string FSourceType;
  std::string FDestType;
};

class TSetPartFactory : public TWizardPartFactory {
 public:
  TSetPartFactory(bool manyFiles, std::string destType)
      : FManyFiles(manyFiles), FDestType(std::move(destType)) {}
  std::unique_ptr<TSourceSetController> NewSourceSetController() override {
    return std::make_unique<TSchemaChoiceController>(!FManyFiles);
  }
  std::unique_ptr<TDestSetController> NewDestSetController() override {
    if (FManyFiles)
      return std::make_unique<TNItemDestSetController>(FDestType.substr(0, FDestType.rfind("Set")));
    return std::make_unique<T1ItemDestSetController>(FDestType);
  }
  std::unique_ptr<TItemMapController> NewItemMapController() override {
    if (FManyFiles) return std::make_unique<TItemMapGridController>();
    return std::make_unique<TItemMapController>();
  }
  // A folder page maps the columns of every table only when its tick box says so.
  std::unique_ptr<TFieldMapController> NewFieldMapController() override {
    return std::make_unique<TGridFieldMapController>();
  }

 private:
  bool FManyFiles;
  std::string FDestType;
};

}  // namespace

std::unique_ptr<IViewPartFactory> NewViewPartFactory(
    const conversion::TConvertTypeOptions& options) {
  const TConvertKind kind = ConvertKindOf(options);
  if (kind == TConvertKind::OneToOne)
    return std::make_unique<TOneItemPartFactory>(options.SourceType(), options.DestType());
  return std::make_unique<TSetPartFactory>(kind == TConvertKind::ManyToMany, options.DestType());
}

void HideAndShareColumn(QTableWidget* grid, int hidden, int left, int right) {
  const double half = grid->columnWidth(hidden) / 2.0;
  const int share = static_cast<int>(std::nearbyint(half));
  grid->setColumnWidth(left, grid->columnWidth(left) + share);
  grid->setColumnWidth(right, grid->columnWidth(right) + share);
  grid->hideColumn(hidden);
}

// ---- item bar ----

void TProgressBatchOutputer::Bind(QProgressBar* bar, QLabel* message, const std::string& unitWord,
                                  QLabel* percent, QLabel* notify) {
  FMonitor.Bind(bar, message, percent, notify);
  FMonitor.UnitWord = unitWord;
  FMonitor.SetUpdateInterval(1);
}

void TProgressBatchOutputer::SetItemName(const std::string& text) {
  FItemName = text;
  FItemResult.clear();
  FItemRows = 0;
}

void TProgressBatchOutputer::SetItemStatus(const std::string& text) {
  if (text != "Failed") ++FDoneItems;
  Update();
}

void TProgressBatchOutputer::SetItemRows(std::int64_t rows) {
  FItemRows = rows;
  Update();
}

void TProgressBatchOutputer::SetItemResult(const std::string& text) {
  FItemResult = text;
  Update();
}

void TProgressBatchOutputer::Reset() {
  FMonitor.Reset();
  FMonitor.StartNow();
  FItemName.clear();
  FItemResult.clear();
  FDoneItems = 0;
  FItemRows = 0;
}

void TProgressBatchOutputer::SetItemCount(int count) {
  FMonitor.SetTotal(count);
  FItemTotal = count;
}

void TProgressBatchOutputer::SetTotalRows(std::int64_t rows) {
  FMonitor.SetMessage("Total Records: " + std::to_string(rows));
}

void TProgressBatchOutputer::Notify(const std::string& text) {
  FMonitor.SetNotify(text);
}

// The bar moves once the item has its name and its result: a failed item leaves it.
void TProgressBatchOutputer::Update() {
  if (!FItemName.empty() && !FItemResult.empty()) FMonitor.Progress(FDoneItems);
}

std::string RunResultText(const conversion::TRunOutcome& outcome, bool stopped, std::int64_t rows,
                          std::int64_t errorRows) {
  if (outcome.RunFailed || outcome.Failed > 0)
    return "Failed: " +
           (outcome.FirstFailure.empty() ? std::string("see the log") : outcome.FirstFailure);
  const auto count = [](std::int64_t number) {
    return std::to_string(number) + (number == 1 ? " row" : " rows");
  };
  if (stopped) {
    std::string text = "Stopped after " + count(rows);
    for (const std::string& kept : outcome.KeptOnStop)
      text += "; \"" + kept + "\" was left as it was";
    return text;
  }
  if (errorRows > 0 || outcome.Partly > 0)
    return "Partly converted (" + count(errorRows) + " can not convert)";
  return "Succeeded";
}

// ---- progress monitor ----

void TGUIProgressMonitor::Bind(QProgressBar* bar, QLabel* message, QLabel* percent,
                               QLabel* notify) {
  FBar = bar;
  FMessage = message;
  FPercent = percent;
  FNotify = notify;
  UnitWord = "records";
  Reset();
}

void TGUIProgressMonitor::SetTotal(std::int64_t total) {
  FTotalUnknown = total < 0;
  if (FBar != nullptr)
    FBar->setMaximum(FTotalUnknown ? 0
                                   : static_cast<int>(std::min<std::int64_t>(total, INT32_MAX)));
  FTotal = total;
}

void TGUIProgressMonitor::SetUpdateInterval(std::int64_t totalRows) {
  if (totalRows < 100)
    FUpdateStep = 1;
  else if (totalRows <= 10000)
    FUpdateStep = (totalRows + 99) / 100;
  else
    FUpdateStep = 100;
}

void TGUIProgressMonitor::StartNow() {
  FStartTick = static_cast<double>(QDateTime::currentMSecsSinceEpoch());
}

void TGUIProgressMonitor::Progress(std::int64_t done) {
  if (FUpdateStep == 0) FUpdateStep = 1;
  if (done % FUpdateStep != 0) return;
  SetPosition(done);
  std::string totalText;
  if (FTotal <= 0) {
    totalText = "> " + std::to_string(done);
  } else {
    char percent[32];
    std::snprintf(percent, sizeof percent, "%.0f %%",
                  static_cast<double>(done) * 100.0 / static_cast<double>(FTotal));
    if (FPercent != nullptr) FPercent->setText(percent);
    totalText = std::to_string(FTotal);
  }
  const double elapsed = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) - FStartTick;
  const double remaining =
      done == 0 || FTotal <= 0
          ? 0
          : elapsed * static_cast<double>(FTotal) / static_cast<double>(done) - elapsed;
  SetMessage(std::to_string(done) + " " + UnitWord + " / " + totalText + " " + UnitWord +
             "    Elapsed: " + foundation::FormatDuration(elapsed) +
             "    Remaining: " + foundation::FormatDuration(std::max(0.0, remaining)));
}

void TGUIProgressMonitor::Finish(std::int64_t done) {
  SetPosition(done);
  if (FTotalUnknown && FBar != nullptr)
    FBar->setMaximum(static_cast<int>(std::min<std::int64_t>(done, INT32_MAX)));
  if (FTotal > 0 && FPercent != nullptr) {
    char percent[32];
    std::snprintf(percent, sizeof percent, "%.0f %%",
                  static_cast<double>(done) * 100.0 / static_cast<double>(FTotal));
    FPercent->setText(percent);
  }
}

void TGUIProgressMonitor::Reset() {
  if (FBar != nullptr) FBar->setValue(0);
  for (QLabel* label : {FMessage, FPercent, FNotify})
    if (label != nullptr) label->clear();
}

std::string TGUIProgressMonitor::NotifyText() const {
  return FNotify == nullptr ? std::string() : FNotify->text().toStdString();
}

void TGUIProgressMonitor::SetNotify(const std::string& text) {
  SetNotify(text, text.rfind("Failed", 0) == 0 ? TNotifyKind::Failure : TNotifyKind::Notice);
}

void TGUIProgressMonitor::SetNotify(const std::string& text, TNotifyKind kind) {
  if (FNotify == nullptr) return;
  FNotify->setText(Q(text));
  FNotify->setToolTip(Q(text));
  // A failure and a warning stand out from the blue notices.
  QPalette palette = FNotify->palette();
  palette.setColor(QPalette::WindowText, kind == TNotifyKind::Failure   ? QColor(Qt::red)
                                         : kind == TNotifyKind::Warning ? QColor(176, 80, 0)
                                                                        : QColor(Qt::blue));
  FNotify->setPalette(palette);
}

void TGUIProgressMonitor::SetMessage(const std::string& text) {
  if (FMessage == nullptr) return;
  FMessage->setText(Q(text));
  FMessage->setToolTip(Q(text));
}

void TGUIProgressMonitor::SetPosition(std::int64_t value) {
  if (FBar == nullptr) return;
  if (FTotalUnknown)
    FBar->setMaximum(static_cast<int>(std::min<std::int64_t>(value + 1, INT32_MAX)));
  const std::int64_t clamped = std::clamp<std::int64_t>(value, 0, FBar->maximum());
  FBar->setValue(static_cast<int>(clamped));
}

// ---- the wizard ----

TConvertWizard::TConvertWizard(const conversion::TConvertTypeOptions& options, QWidget* parent) {
  const std::string sourceType = options.SourceType();
  const std::string destType = options.DestType();
  FKind = ConvertKindOf(options);
  auto addPage = [this](std::unique_ptr<TWizardDlg> page) {
    TWizardDlg* raw = page.get();
    raw->setWindowModality(Qt::ApplicationModal);
    FPages.push_back(std::move(page));
    return raw;
  };
  if (FKind == TKind::OneToOne) {
    FSourcePage = addPage(NewDialog(sourceType, "Source", parent));
    FSourcePage->HideBackButton();
    FSourcePage->OnNext = [this](QObject*) { SourceNext(); };
  } else {
    FSourcePage = addPage(NewDialog(sourceType, "SourceSet", parent));
    FSourcePage->OnNext = [this](QObject*) { SourceSetNext(); };
  }
  FDestPage = addPage(NewDialog(destType, FKind == TKind::ManyToMany ? "DestSet" : "Dest", parent));
  if (FKind == TKind::ManyToMany) {
    FMapPage = addPage(std::make_unique<TItemMapDlg>(parent));
    FMapPage->OnNext = [this](QObject*) { MapNext(); };
  }
  FSummaryPage = dynamic_cast<TSummaryDlg*>(addPage(NewDialog(destType, "Summary", parent)));
  FRunPage = dynamic_cast<TConvertDlg*>(addPage(NewDialog(sourceType, "Convert", parent)));
  FDestPage->OnNext = [this](QObject*) { TargetNext(); };
  FSummaryPage->OnNext = [this](QObject*) { RunConversion(); };
  for (auto& page : FPages) {
    page->OnBack = [this](QObject* sender) { ShowPreviousDialog(sender); };
    page->OnPageClose = [this](QObject* sender) { CloseAllDialogs(sender); };
  }
  FRunPage->OnStop = [this](QObject*) { FViewConfiguration->StopSession(); };
  FRunPage->OnSaveSession = [this](QObject*) { Save(); };
  FRunPage->OnCloseQuery = [this](QObject*) { return SaveIfChanged(); };
  FRunPage->OnViewOutput = [this](QObject*) { FViewConfiguration->ViewOutput(); };

  FPackages = NewConvertUIPackage(options);
  FPackages->SourceArea->Bind(FSourcePage);
  FPackages->DestArea->Bind(FDestPage);
  FPackages->FieldMap->Bind(FDestPage);
  if (FMapPage != nullptr) FPackages->ItemMap->Bind(FMapPage);
  FPackages->RowsSelect->Bind(FSummaryPage);
  FPackages->Misc->Bind(FSummaryPage);
  FPackages->Preview->Bind(FSummaryPage);
  FPackages->Execute->Bind(FRunPage);

  FSession = conversion::SessionObjectFactory().NewSession(
      conversion::TConvertTypeOptions::Clone(options));
  // Several tables into one file share that file.
  if (FKind == TKind::ManyToOne) FSession->DestSetOptions().DestOptions().SetSharedOutput(true);
  FPartFactory = NewViewPartFactory(options);
  if (FKind == TKind::OneToOne && sourceType == "Table") PreselectTreeTable();
  FViewConfiguration = NewViewConfiguration(*FSession, *FPackages, *FPartFactory);
  FViewConfiguration->LoadAllViews();
  if (FTreeTablePicked) ShowPickedTable();
  FAgent = std::make_unique<TConvertSessionSaveLoadAgent>(
      *FSession, FViewConfiguration->FormMapper(), WindowSessionManager());
  FAgent->SetMessageParent(FRunPage);
  // A new table export writes the column names first.
  if (sourceType == "Table" || sourceType == "TableSet") {
    if (auto* header = FDestPage->findChild<QCheckBox*>("chkHeader")) header->setChecked(true);
  }
  // The run page's View shows the last table's file of a folder export.
  if (FKind == TKind::ManyToMany)
    static_cast<TConvertExecuteUIPackage&>(*FPackages->Execute).SetViewLastCaption();

  switch (FKind) {
    case TKind::OneToOne:
      FSteps = {{"Source", "Open Source"},
                {"Target", "Set Target"},
                {"Summary", "Summary"},
                {"Convert", "Convert Data"}};
      break;
    case TKind::ManyToOne:
      FSteps = {{"Open Source", "Open Source Set"},
                {"Target", "Set Target"},
                {"Summary", "Summary"},
                {"Convert", "Convert Data"}};
      break;
    case TKind::ManyToMany:
      FSteps = {{"Open Source", "Open Source Set"},
                {"Target", "Set Target Set"},
                {"Map", "Map Items"},
                {"Summary", "Summary"},
                {"Convert", "Convert Data"}};
      break;
  }
  for (std::size_t i = 0; i < FPages.size(); ++i) FPages[i]->SetSteps(FSteps, static_cast<int>(i));
}

TConvertWizard::~TConvertWizard() {
  FAgent.reset();
  FViewConfiguration.reset();
  FPackages.reset();
  FSession.reset();
  FPages.clear();
}

// A new table export starts with the table selected in the object tree (the source page's
// schema is the tree's); ShowPickedTable shows its first rows once the page shows the table,
// and rows that cannot be read leave the grid empty.
void TConvertWizard::PreselectTreeTable() {
  auto& table =
      static_cast<conversion::TTableSourceOptions&>(FSession->SourceSetOptions().SourceOptions());
  const std::string picked = TreeSelectedTable();
  if (picked.empty() || !table.GetTable().empty()) return;
  table.SetTable(picked);
  FTreeTablePicked = true;
}

void TConvertWizard::ShowPickedTable() {
  auto* source =
      dynamic_cast<T1ItemSourceSetController*>(FViewConfiguration->FormMapper().Controllers()[0]);
  if (source == nullptr) return;
  try {
    source->ShowData();
  } catch (const std::exception& error) {
    foundation::TLog::Global().Error("Can not read the first rows of the table: " +
                                     std::string(error.what()));
  }
}

void TConvertWizard::RunLoop() {
  FLoop.exec();
}

void TConvertWizard::Execute() {
  ShowPage(FPages.front().get(), nullptr);
  RunLoop();
}

void TConvertWizard::LoadSessionFile(const std::string& fileName) {
  FAgent->Load(fileName);
  RememberShownSource();
  ShowSessionSummary();
  ShowPage(FSummaryPage, nullptr);
  RunLoop();
}

void TConvertWizard::ShowSessionSummary() {
  FSummaryPage->ShowSession(*FSession);
  FSummaryPage->AppendSummary(SummaryNotes(*FSession));
}

void TConvertWizard::ShowPage(TWizardDlg* page, TWizardDlg* hide) {
  if (hide != nullptr) page->PlaceLike(hide);
  page->show();
  page->raise();
  page->activateWindow();
  if (hide != nullptr) hide->hide();
}

void TConvertWizard::CloseAllDialogs(QObject* sender) {
  if (FClosing) return;
  FClosing = true;
  for (auto& page : FPages) {
    if (page.get() != sender) page->close();
  }
  FClosing = false;
  FLoop.quit();
}

void TConvertWizard::ShowPreviousDialog(QObject* sender) {
  for (std::size_t i = 1; i < FPages.size(); ++i) {
    if (FPages[i].get() == sender) {
      ShowPage(FPages[i - 1].get(), FPages[i].get());
      return;
    }
  }
}

// Back and Next keep the target page as the user left it: only another source starts the
// destination and the field map over.
void TConvertWizard::SourceNext() {
  auto* source =
      dynamic_cast<TSourceSetController*>(FViewConfiguration->FormMapper().Controllers()[0]);
  if (source == nullptr) throw EUi("Cast Error: TDataConvertController to TSourceSetController");
  if (!source->ValidateAll() || !EnsureDatabase(FSourcePage)) return;
  source->SaveSessionOptions();
  const std::string key = source->SourceKey();
  if (!FSourceShown || key != FShownSourceKey) {
    // The source is described now (a query need not have been shown): a query the server
    // refuses says why and stays on its page.
    conversion::TSourceOptions& options = FSession->SourceSetOptions().SourceOptions();
    try {
      options.Refresh();
    } catch (const std::exception& error) {
      Dialogs().Failure(FSourcePage, PlainFailureText(error));
      return;
    }
    if (options.OriginNames().empty()) {
      Dialogs().Warning(FSourcePage, WhyNoColumns(options));
      return;
    }
    if (auto* oneItem = dynamic_cast<T1ItemSourceSetController*>(source)) {
      try {
        oneItem->ReadSamples();
      } catch (const std::exception& error) {
        foundation::TLog::Global().Error("Can not read the source's first rows: " +
                                         std::string(error.what()));
      }
    }
    source->NotifyChange(nullptr);
    FShownSourceKey = key;
    FSourceShown = true;
  }
  ShowPage(FDestPage, FSourcePage);
}

// A source that gives no columns: the server's answer to reading it, when it has one.
std::string TConvertWizard::WhyNoColumns(conversion::TSourceOptions& options) {
  conversion::TDataReader* reader = options.BaseReader();
  if (reader == nullptr) return "The source has no columns.";
  try {
    options.SetupSampleReader();
    reader->Open();
    reader->Close();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "The source has no columns.";
}

// Similar tables follow one another under the first table's header: a table whose columns
// differ from the first's (their count, or a name at its place) would put its values under the
// wrong titles.
std::string TConvertWizard::WhyNotSimilar() {
  return conversion::WhyNotSimilar(*FSession);
}

void TConvertWizard::RememberShownSource() {
  auto* source =
      dynamic_cast<TSourceSetController*>(FViewConfiguration->FormMapper().Controllers()[0]);
  if (source == nullptr) return;
  FShownSourceKey = source->SourceKey();
  FSourceShown = true;
}

void TConvertWizard::SourceSetNext() {
  auto* source =
      dynamic_cast<TSourceSetController*>(FViewConfiguration->FormMapper().Controllers()[0]);
  if (source == nullptr) throw EUi("Cast Error: TDataConvertController to TSourceSetController");
  if (!source->ValidateAll() || !EnsureDatabase(FSourcePage)) return;
  source->SaveSessionOptions();
  const std::string key = source->SourceKey();
  if (!FSourceShown || key != FShownSourceKey) {
    // The first chosen table is the source the next pages show; one that cannot be read says
    // why and the page stays.
    conversion::TSourceSetOptions& set = FSession->SourceSetOptions();
    try {
      set.SelectItem(0);
    } catch (const std::exception& error) {
      Dialogs().Failure(FSourcePage, PlainFailureText(error));
      return;
    }
    if (set.SourceOptions().OriginNames().empty()) {
      Dialogs().Warning(FSourcePage, WhyNoColumns(set.SourceOptions()));
      return;
    }
    if (FKind == TKind::ManyToOne) {
      if (const std::string why = WhyNotSimilar(); !why.empty()) {
        Dialogs().Warning(FSourcePage, why);
        return;
      }
    }
    source->NotifyChange(nullptr);
    FShownSourceKey = key;
    FSourceShown = true;
  }
  ShowPage(FDestPage, FSourcePage);
}

void TConvertWizard::TargetNext() {
  const auto& controllers = FViewConfiguration->FormMapper().Controllers();
  TDataConvertController* dest = controllers[1];
  TDataConvertController* fieldMap = controllers[3];
  if (!dest->ValidateAll() || !fieldMap->ValidateAll()) return;
  dest->SaveSessionOptions();
  fieldMap->SaveSessionOptions();
  if (FMapPage != nullptr) {
    ShowPage(FMapPage, FDestPage);
    return;
  }
  ShowSessionSummary();
  ShowPage(FSummaryPage, FDestPage);
}

void TConvertWizard::MapNext() {
  TDataConvertController* itemMap = FViewConfiguration->FormMapper().Controllers()[2];
  if (!itemMap->ValidateAll()) return;
  itemMap->SaveSessionOptions();
  ShowSessionSummary();
  ShowPage(FSummaryPage, FMapPage);
}

void TConvertWizard::RunConversion() {
  ShowPage(FRunPage, FSummaryPage);
  FViewConfiguration->SaveAllViews();
  FRunPage->BeginRun();
  try {
    FViewConfiguration->RunSession();
  } catch (...) {
    FRunPage->EndRun();
    AfterRun();
    throw;
  }
  FRunPage->EndRun();
  AfterRun();
}

// A run walks the chosen tables; afterwards the session is again what the pages show (its first
// table current, no item names of the run), so a saved session is not taken as changed.
void TConvertWizard::AfterRun() {
  if (auto* itemMap =
          dynamic_cast<TItemMapController*>(FViewConfiguration->FormMapper().Controllers()[2]))
    itemMap->AfterConvert();
  if (FKind == TKind::OneToOne) return;
  try {
    FSession->SourceSetOptions().SelectItem(0);
  } catch (const std::exception& error) {
    foundation::TLog::Global().Error("Can not select the first table again: " +
                                     std::string(error.what()));
  }
}

bool TConvertWizard::SaveIfChanged() {
  return FAgent->SaveIfChanged();
}

void TConvertWizard::Save() {
  FAgent->Save();
}

void InstallExportWizards() {
  static QElapsedTimer pumped;
  pumped.start();
  conversion::SetRecordPump([] {
    if (pumped.elapsed() < 10) return;
    QApplication::processEvents();
    pumped.restart();
  });
  SetWizardLauncher([](QWidget* parent, const conversion::TConvertTypeOptions& options,
                       const std::string& sessionFile) {
    const std::unique_ptr<TConvertWizard> wizard = NewWizard(options, parent);
    if (sessionFile.empty())
      wizard->Execute();
    else
      wizard->LoadSessionFile(sessionFile);
  });
}

}  // namespace ui
