#include "ui/UGuard.h"

#include "ui/UDialogs.h"

#include "app/UApp.h"
#include "foundation/UExceptionStat.h"
#include "foundation/ULog.h"
#include "platform/EBrannoch.h"

#include <QApplication>

namespace ui {

void HandleUiException(const std::string& message) {
  if (app::TApp::HasInstance()) {
    app::TApp::Instance().HandleException(message);
    return;
  }
  foundation::TLog::Global().Error(message);
  foundation::TExceptionStat::ShowExceptionReport(message);
  foundation::TExceptionStat::Clear();
}

bool IsProgramFault(const std::exception& error) {
  if (dynamic_cast<const EBrannoch*>(&error) == nullptr) return true;
  // A class cast that fails is a wrong assumption of the program's, whoever throws it.
  return std::string(error.what()).rfind("Cast Error: ", 0) == 0;
}

void HandleUiException(const std::exception& error) {
  if (IsProgramFault(error)) {
    HandleUiException(std::string(error.what()));
    return;
  }
  foundation::TLog::Global().Error(error.what());
  // The error log of a window run keeps faults for the report; this one is said here.
  foundation::TExceptionStat::Clear();
  Dialogs().Message(QApplication::activeWindow(), error.what());
}

}  // namespace ui
