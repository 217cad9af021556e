#include "ui/UGuard.h"

#include "app/UApp.h"
#include "foundation/UExceptionStat.h"
#include "foundation/ULog.h"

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

}  // namespace ui
