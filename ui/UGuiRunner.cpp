#include "ui/UGuiRunner.h"

#include "ui/UBatchFileCreateDlg.h"
#include "ui/UDB2LogonForm.h"
#include "ui/UDialogs.h"
#include "ui/UExceptionReportDlg.h"
#include "ui/UExportWizard.h"
#include "ui/UGuard.h"
#include "ui/UMainForm.h"
#include "ui/UNotifyUpdateDlg.h"
#include "ui/UWizardLauncher.h"

#include "app/UAppSettings.h"
#include "app/ULomberic.h"
#include "database/UDBLogon.h"
#include "database/UDBObjectFactory.h"
#include "database/USSHConnection.h"
#include "foundation/UExceptionStat.h"
#include "foundation/ULog.h"

#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <iostream>

namespace ui {

namespace {

class TGuardedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
      HandleUiException(error);
      return false;
    }
  }
};

bool EnvSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

void ReportSafely(const std::string& message) {
  try {
    ShowExceptionReport(message);
  } catch (const std::exception& error) {
    // The report itself failed (no application-data folder): the message stays in the logs.
    foundation::TLog::Global().Error(std::string("Exception report: ") + error.what());
  }
}

// The window layer installs its runner before main runs; nothing here creates a Qt object.
const bool kRunnerInstalled = [] {
  app::TLomberic::SetGUIRunner(
      [](app::TLomberic& application) { return RunWindowMode(application); });
  return true;
}();

}  // namespace

bool HasDisplay() {
  if (EnvSet("QT_QPA_PLATFORM")) {
    const std::string platform = std::getenv("QT_QPA_PLATFORM");
    for (const char* headless : {"offscreen", "minimal", "vnc"}) {
      if (platform.rfind(headless, 0) == 0) return true;
    }
  }
  return EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY");
}

std::unique_ptr<QApplication> NewApplication(int& argc, char** argv) {
  return std::make_unique<TGuardedApplication>(argc, argv);
}

void InstallWindowLayer() {
  RegisterDB2LogonWindow();
  InstallExportWizards();
  InstallBatchFileDialog();
  foundation::TExceptionStat::SetReporter(&ReportSafely);
  // A connection that could not be reopened before a run says why.
  database::TDBLogon::SetMessageHandler([](const std::string& text) {
    Dialogs().Warning(QApplication::activeWindow(), LostConnectionText(text));
  });
  // An SSH server's unknown host key is accepted only when the user says so.
  database::TSSHConnection::SetHostKeyConfirmation([](const std::string& question) {
    return Dialogs().Question(QApplication::activeWindow(), question, TQuestionButtons::YesNo) ==
           TAnswer::Yes;
  });
}

int RunWindowMode(app::TLomberic& application) {
  (void)kRunnerInstalled;
  if (!HasDisplay()) {
    std::cerr << application.AppName()
              << ": no display for the window mode (DISPLAY is not set); run it with "
                 "parameters, e.g. session=<file> logfile=<file>\n";
    return 1;
  }
  static int argc = 1;
  static char name[] = "brannoch";
  static char* argv[] = {name, nullptr};
  std::unique_ptr<QApplication> owned;
  if (QApplication::instance() == nullptr) owned = NewApplication(argc, argv);
  // No display name: Qt would append it to every title, and the titles name the program
  // themselves.
  QApplication::setApplicationName("Brannoch");
  InstallWindowLayer();
  app::TAppSettings::Load();
  TNotifyUpdateDlg::NotifyUpdate();
  int status = 0;
  {
    TMainForm mainForm;
    mainForm.show();
    status = QApplication::exec();
  }
  TNotifyUpdateDlg::StopChecks();
  FinishAbandonedLogons();
  // Windows go before the window system: the logon forms live in the database factories.
  if (auto* factory = application.SourceDBFactory()) factory->GetLogon().FreeLogonForm();
  if (auto* factory = application.TargetDBFactory()) factory->GetLogon().FreeLogonForm();
  foundation::TExceptionStat::SetReporter({});
  database::TSSHConnection::SetHostKeyConfirmation({});
  database::TDBLogon::SetMessageHandler({});
  return status;
}

}  // namespace ui
