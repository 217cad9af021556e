// The export wizard for one table or query into one file: its pages, the parts that move values
// between the pages and the session's models, the run with its progress window, and the
// installation of the wizard as the main window's export command.
#pragma once

#include "ui/UConvertSessionViewConfiguration.h"
#include "ui/UWizardPages.h"

#include <QEventLoop>

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QProgressBar;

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
  void SetNotify(const std::string& text);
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

// The run page's result line: "Succeeded", "Partly converted (N rows can not convert)",
// "Stopped after N rows" or "Failed: <reason>".
std::string RunResultText(const conversion::TRunOutcome& outcome, bool stopped, std::int64_t rows,
                          std::int64_t errorRows);

// How a wizard is told which one-item convert types it serves.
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
  void TargetNext();
  void RunConversion();
  bool SaveIfChanged();
  void Save();

  conversion::TConvertSession& Session() { return *FSession; }
  const std::vector<std::unique_ptr<TWizardDlg>>& Pages() const { return FPages; }
  const TStepList& Steps() const { return FSteps; }
  TConvertSessionViewConfiguration& ViewConfiguration() { return *FViewConfiguration; }
  TConvertSessionSaveLoadAgent& Agent() { return *FAgent; }

 private:
  void ShowPage(TWizardDlg* page, TWizardDlg* hide);
  void RunLoop();
  // The loaded session's source is the one the target page shows.
  void RememberShownSource();
  static std::string WhyNoColumns(conversion::TSourceOptions& options);

  bool FClosing = false;
  // The source the target page was last filled for.
  bool FSourceShown = false;
  std::string FShownSourceKey;
  std::unique_ptr<conversion::TConvertSession> FSession;
  std::unique_ptr<TConvertUIPackage> FPackages;
  std::unique_ptr<IViewPartFactory> FPartFactory;
  std::unique_ptr<TConvertSessionViewConfiguration> FViewConfiguration;
  std::unique_ptr<TConvertSessionSaveLoadAgent> FAgent;
  TStepList FSteps;
  TWizardDlg* FSourcePage = nullptr;
  TWizardDlg* FDestPage = nullptr;
  TSummaryDlg* FSummaryPage = nullptr;
  TConvertDlg* FRunPage = nullptr;
  std::vector<std::unique_ptr<TWizardDlg>> FPages;
  QEventLoop FLoop;
};

// Makes the wizard the main window's export command and installs the record-loop pump.
void InstallExportWizards();

}  // namespace ui
