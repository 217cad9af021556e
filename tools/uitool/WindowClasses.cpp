/*
 * Builds the table behind "uitool classes" and "uitool show": each entry pairs a class name and
 * its modes with a function that opens that window alone. The table is made on the first lookup
 * and only stores the functions, so listing or checking names creates no window and needs no
 * QApplication; calling Show does. Most entries run a dialog modally and come back when it closes,
 * while the script engine's timer works the window from inside the modal loop. The main window is
 * the exception: it is only shown, and the caller's event loop keeps it alive.
 */
#include "WindowClasses.h"

#include "ui/UConfigCliDlg.h"
#include "ui/UDialogFactory.h"
#include "ui/UExceptionReportDlg.h"
#include "ui/UInfoDialogs.h"
#include "ui/UMDIPager.h"
#include "ui/UMainForm.h"
#include "ui/UNotifyUpdateDlg.h"
#include "ui/UOpenUrlDlg.h"
#include "ui/UPreviewAndLobParts.h"
#include "ui/USelectDestFileTypeDlg.h"
#include "ui/UStartTaskDlg.h"

#include "app/UAppSettings.h"
#include "app/UMakerServices.h"
#include "conversion/URunOptions.h"
#include "database/UDBLogon.h"
#include "database/UDBLogonForm.h"
#include "database/UDBObjectFactory.h"
#include "foundation/UDebugHelper.h"
#include "foundation/USystemUtil.h"
#include "platform/Version.h"

#include <QApplication>

#include <memory>

namespace uitool {

namespace {

// Records the start dialog's commands instead of running them.
class TNoCommands : public ui::IStartTaskCommands {
 public:
  // The empty bodies let the start dialog run alone: a command it calls returns at once and opens
  // nothing.
  void TableToFile() override {}
  void QueryToFile() override {}
  void TablesToFiles() override {}
  void TablesToFile() override {}
  void TableToFileSession() override {}
  void QueryToFileSession() override {}
  void TablesToFilesSession() override {}
  void TablesToFileSession() override {}
  void OpenTableSession(const std::string&) override {}
  void OpenQuerySession(const std::string&) override {}
  void OpenAllTablesSession(const std::string&) override {}
  void OpenSimilarTablesSession(const std::string&) override {}
};

// The factory is static, so the logon and its form outlive the call and a second call would reuse
// them. That is why the connection and the use mode are set anew before each ShowModal, and why
// Logoff follows it: no destructor ends the session here.
void ShowLogonForm(const std::string& mode) {
  static auto factory = std::make_unique<database::TDBObjectFactory>("DB2");
  database::TDBLogon& logon = factory->GetLogon();
  database::TDBLogonForm& form = logon.LogonForm();
  form.SetConnection(&logon.Connection());
  // A mode that matches none of the three names falls through to single logon. So "show
  // TDB2LogonForm SCRIPT", which passes an empty mode, opens the same form as "SingleLogon".
  const database::TFormUseMode useMode =
      mode == "Config"        ? database::TFormUseMode::fumConfig
      : mode == "MultiLogon"  ? database::TFormUseMode::fumMultiLogon
      : mode == "SwitchLogon" ? database::TFormUseMode::fumSwitchLogon
                              : database::TFormUseMode::fumSingleLogon;
  form.SetFormUseMode(useMode);
  form.ShowModal();
  logon.Logoff();
}

// T needs a constructor that accepts a null parent, and an exec(). The dialog lives on the stack
// until exec() returns, and its result is dropped.
template <class T>
void ShowModal() {
  T dialog(nullptr);
  dialog.exec();
}

// The wizard windows no command of this program opens: the URL page of a file source, the
// summary page with a preview grid and the LOB options dialog.
void AddWizardOnlyWindows(std::vector<TWindowClass>& classes) {
  classes.push_back(
      {"TOpenUrlDlg", {"Txt", "Csv", "Excel", "Xml", "Json"}, [](const std::string& mode) {
         ui::TOpenUrlDlg page(nullptr, mode);
         page.SetSteps({{"Url", "Open Url"}, {"Source", "Config Source"}}, 0);
         page.HideBackButton();
         // Next closes the page only when CheckDownload returns true; otherwise the page stays
         // open for the script. Capturing page by reference holds because exec() returns before
         // page goes out of scope.
         page.OnNext = [&page](QObject*) {
           if (page.CheckDownload()) page.accept();
         };
         page.exec();
       }});
  classes.push_back({"TPreviewSummaryDlg", {}, [](const std::string&) {
                       ui::TPreviewSummaryDlg page(nullptr);
                       // Counted from zero, 2 is the "Summary" step of the four.
                       page.SetSteps({{"Source", "Open Source"},
                                      {"Target", "Set Target"},
                                      {"Summary", "Summary"},
                                      {"Convert", "Convert Data"}},
                                     2);
                       page.exec();
                     }});
  classes.push_back({"TBlobUnloadOptionForm", {}, [](const std::string&) {
                       // Declared before the form, so the options are destroyed after it.
                       conversion::TBlobUnloadOptions options;
                       ui::TBlobUnloadOptionForm form(nullptr);
                       form.SetBlobTypeName("BLOB");
                       form.SetClobTypeName("CLOB");
                       form.LoadFrom(options);
                       form.Execute();
                     }});
}

std::vector<TWindowClass> MakeClasses() {
  std::vector<TWindowClass> classes;
  classes.push_back({"TMainForm", {}, [](const std::string&) {
                       app::TAppSettings::Load();
                       // On the heap because show() returns at once: a local window would be
                       // destroyed when this function ends. WA_DeleteOnClose frees it instead. The
                       // settings are loaded before the constructor runs.
                       auto* main = new ui::TMainForm;
                       main->setAttribute(Qt::WA_DeleteOnClose);
                       main->show();
                     }});
  classes.push_back(
      {"TDB2LogonForm", {"Config", "SingleLogon", "MultiLogon", "SwitchLogon"}, ShowLogonForm});
  classes.push_back({"TConfigCliDlg", {}, [](const std::string&) {
                       ui::TConfigCliDlg dialog;
                       dialog.Execute();
                     }});
  classes.push_back({"TSelectDestFileTypeDlg", {}, [](const std::string&) {
                       ShowModal<ui::TSelectDestFileTypeDlg>();
                     }});
  classes.push_back({"TDBInfoDlg", {}, [](const std::string&) { ShowModal<ui::TDBInfoDlg>(); }});
  classes.push_back({"TStartTaskDlg", {}, [](const std::string&) {
                       app::TAppSettings::Load();
                       // Static, so the command object outlives each dialog that is given it.
                       static TNoCommands commands;
                       ui::TStartTaskDlg dialog(nullptr, commands);
                       dialog.exec();
                     }});
  classes.push_back({"TAboutBox", {}, [](const std::string&) {
                       ui::TDialogFactory factory;
                       factory.ShowAbout(nullptr);
                     }});
  classes.push_back({"TLogViewerForm", {}, [](const std::string&) {
                       ui::TLogViewerForm viewer(nullptr);
                       viewer.LoadLog(foundation::TDebugHelper::GetLog());
                       viewer.exec();
                     }});
  classes.push_back({"TTabRenameDlg", {}, [](const std::string&) {
                       ui::TTabRenameDlg dialog(nullptr);
                       dialog.Execute("Query");
                     }});
  classes.push_back({"TNotifyUpdateDlg",
                     {"Available", "Latest", "Automatic", "Manual"},
                     [](const std::string& mode) {
                       // These two modes go through the static entry points and return before the
                       // local dialog is made.
                       if (mode == "Automatic" || mode == "Manual") {
                         if (mode == "Automatic")
                           ui::TNotifyUpdateDlg::NotifyUpdate();
                         else
                           ui::TNotifyUpdateDlg::CheckUpdate();
                         return;
                       }
                       ui::TNotifyUpdateDlg dialog;
                       const std::string current =
                           foundation::GetMajorMinorVersion(platform::ExecutablePath());
                       // "Latest" shows this executable's own version. "Available" and an empty
                       // mode both offer the fixed "99.0".
                       if (mode == "Latest")
                         dialog.ShowLatestVersion(current);
                       else
                         dialog.ShowUpdateAvailable("99.0");
                     }});
  classes.push_back({"TExceptionReportDlg", {}, [](const std::string&) {
                       ui::ShowExceptionReport("Access violation at address 00000000");
                     }});
  AddWizardOnlyWindows(classes);
  return classes;
}

}  // namespace

// The match is exact and case-sensitive, and a class without modes accepts none, not even an empty
// one. The caller therefore skips this check when no mode was given, and Show must cope with an
// empty string.
bool TWindowClass::AcceptsMode(const std::string& mode) const {
  for (const std::string& known : Modes) {
    if (known == mode) return true;
  }
  return false;
}

// The vector is never changed after it is built, so pointers to its elements stay valid until the
// process exits.
const std::vector<TWindowClass>& WindowClasses() {
  static const std::vector<TWindowClass> classes = MakeClasses();
  return classes;
}

// Returns a pointer into the static table, not to be deleted, or null for an unknown name. The
// name must match exactly; were one listed twice, the first entry would win.
const TWindowClass* FindWindowClass(const std::string& name) {
  for (const TWindowClass& windowClass : WindowClasses()) {
    if (windowClass.Name == name) return &windowClass;
  }
  return nullptr;
}

}  // namespace uitool
