// The export wizard for one table or query into one file: its pages, the parts that move values
// between the pages and the session's models, the run with its progress window, and the
// installation of the wizard as the main window's export command.
#pragma once

#include "ui/UConvertSessionViewConfiguration.h"
#include "ui/UWizardFactory.h"
#include "ui/UWizardPages.h"

#include "conversion/UOutputer.h"

#include <QEventLoop>

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QTableWidget;

namespace conversion {
class TConvertSession;
class TConvertTypeOptions;
class TSourceOptions;
struct TRunOutcome;
}  // namespace conversion

namespace ui {

class TConvertSessionSaveLoadAgent;

// A part package bound to a whole page; its controller finds the controls by name.
class TPagePackage : public TPartUIPackage {
 public:
  void Bind(QWidget* form) override { FForm = form; }
  QWidget* Form() const { return FForm; }
  template <class T>
  T* Control(const std::string& name) const;

 private:
  QWidget* FForm = nullptr;
};

// The progress of a run on the run page: bar, percent, message and notify labels.
class TGUIProgressMonitor {
 public:
  void Bind(QProgressBar* bar, QLabel* message, QLabel* percent, QLabel* notify);
  // -1: the total is not known.
  void SetTotal(std::int64_t total);
  void SetUpdateInterval(std::int64_t totalRows);
  void Progress(std::int64_t done);
  void Finish(std::int64_t done);
  void Reset();
  // How the notice line is coloured: a notice blue, a warning dark orange, a failure red.
  enum class TNotifyKind { Notice, Warning, Failure };
  // A text that starts with "Failed" is a failure, any other a notice.
  void SetNotify(const std::string& text);
  void SetNotify(const std::string& text, TNotifyKind kind);
  std::string NotifyText() const;
  void SetMessage(const std::string& text);
  void SetPosition(std::int64_t value);
  void StartNow();
  std::int64_t UpdateStep() const { return FUpdateStep; }
  std::string UnitWord = "records";

 private:
  QProgressBar* FBar = nullptr;
  QLabel* FMessage = nullptr;
  QLabel* FPercent = nullptr;
  QLabel* FNotify = nullptr;
  std::int64_t FTotal = 0;
  bool FTotalUnknown = false;
  std::int64_t FUpdateStep = 1;
  double FStartTick = 0;
};

// The item bar of a many-item run: it advances per item that did not fail, and its message line
// ends with "Total Records: N".
class TProgressBatchOutputer : public conversion::TBatchOutputer {
 public:
  void Bind(QProgressBar* bar, QLabel* message, const std::string& unitWord, QLabel* percent,
            QLabel* notify);
  void SetItemName(const std::string& text) override;
  void SetItemStatus(const std::string& text) override;
  void SetItemRows(std::int64_t rows) override;
  void SetItemResult(const std::string& text) override;
  void Reset() override;
  void SetItemCount(int count) override;
  void SetTotalRows(std::int64_t rows) override;
  void Notify(const std::string& text) override;
  int DoneItems() const { return FDoneItems; }

 private:
  void Update();
  TGUIProgressMonitor FMonitor;
  std::string FItemName;
  std::string FItemResult;
  std::int64_t FItemRows = 0;
  int FDoneItems = 0;
  int FItemTotal = 0;
};

// Hides a column of an item grid and gives half its width (rounded to the nearest, ties to
// even) to each of two other columns.
void HideAndShareColumn(QTableWidget* grid, int hidden, int left, int right);

// The run page's result line: "Succeeded", "Partly converted (N rows can not convert)",
// "Stopped after N rows" or "Failed: <reason>".
std::string RunResultText(const conversion::TRunOutcome& outcome, bool stopped, std::int64_t rows,
                          std::int64_t errorRows);

// The wizard of a convert type: one item into one file, several tables into one file, or a
// schema's tables into one file each (with its item map page).
class TConvertWizard {
 public:
  // Builds the pages, the session, the parts and their configuration.
  TConvertWizard(const conversion::TConvertTypeOptions& options, QWidget* parent);
  ~TConvertWizard();
  TConvertWizard(const TConvertWizard&) = delete;
  TConvertWizard& operator=(const TConvertWizard&) = delete;

  // Shows the first page and returns when the pages are closed.
  void Execute();
  // Loads the session file into the pages and shows the summary page until the pages close.
  void LoadSessionFile(const std::string& fileName);

  // Closes every page but the sender, once.
  void CloseAllDialogs(QObject* sender);
  void ShowPreviousDialog(QObject* sender);
  void SourceNext();
  // The chosen tables are saved and the first becomes the source the next pages show.
  void SourceSetNext();
  void TargetNext();
  void MapNext();
  void RunConversion();
  void AfterRun();
  bool SaveIfChanged();
  void Save();

  conversion::TConvertSession& Session() { return *FSession; }
  TWizardDlg* MapPage() const { return FMapPage; }
  const std::vector<std::unique_ptr<TWizardDlg>>& Pages() const { return FPages; }
  const TStepList& Steps() const { return FSteps; }
  TConvertSessionViewConfiguration& ViewConfiguration() { return *FViewConfiguration; }
  TConvertSessionSaveLoadAgent& Agent() { return *FAgent; }

 private:
  void ShowPage(TWizardDlg* page, TWizardDlg* hide);
  // The session's summary and what the run does to its tables and workbook.
  void ShowSessionSummary();
  // Why the chosen similar tables cannot share one header (empty when they can).
  std::string WhyNotSimilar();
  void RunLoop();
  void PreselectTreeTable();
  void ShowPickedTable();
  // The loaded session's source is the one the target page shows.
  void RememberShownSource();
  static std::string WhyNoColumns(conversion::TSourceOptions& options);

  bool FClosing = false;
  // The source the target page was last filled for.
  bool FSourceShown = false;
  std::string FShownSourceKey;
  // A new table export took the table selected in the object tree.
  bool FTreeTablePicked = false;
  std::unique_ptr<conversion::TConvertSession> FSession;
  std::unique_ptr<TConvertUIPackage> FPackages;
  std::unique_ptr<IViewPartFactory> FPartFactory;
  std::unique_ptr<TConvertSessionViewConfiguration> FViewConfiguration;
  std::unique_ptr<TConvertSessionSaveLoadAgent> FAgent;
  TStepList FSteps;
  using TKind = TConvertKind;
  TKind FKind = TKind::OneToOne;
  TWizardDlg* FSourcePage = nullptr;
  TWizardDlg* FDestPage = nullptr;
  TWizardDlg* FMapPage = nullptr;
  TSummaryDlg* FSummaryPage = nullptr;
  TConvertDlg* FRunPage = nullptr;
  std::vector<std::unique_ptr<TWizardDlg>> FPages;
  QEventLoop FLoop;
};

// Makes the wizard the main window's export command and installs the record-loop pump.
void InstallExportWizards();

}  // namespace ui
