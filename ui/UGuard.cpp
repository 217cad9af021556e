/*
 * Sorts an exception into two paths. A program fault passes its text to the string overload, which
 * hands it to the application object or, without one, logs and reports it. Any other failure is
 * logged and shown in a message box worded by PlainFailureText.
 */
#include "ui/UGuard.h"

#include "ui/UDialogs.h"

#include "app/UApp.h"
#include "database/EDatabase.h"
#include "foundation/UExceptionStat.h"
#include "foundation/ULog.h"
#include "platform/EBrannoch.h"
#include "platform/Odbc.h"
#include "platform/SshTunnel.h"
#include "spreadsheet/runtime/ESpreadsheet.h"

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

// The type is tested first: std::bad_alloc is outside EBrannoch, so it is a fault whatever its
// text. For the rest, rfind at position 0 matches only a prefix: "Cast Error: x" counts, "A Cast
// Error: x" does not.
bool IsProgramFault(const std::exception& error) {
  if (dynamic_cast<const EBrannoch*>(&error) == nullptr) return true;
  // A class cast that fails is a wrong assumption of the program's, whoever throws it.
  return std::string(error.what()).rfind("Cast Error: ", 0) == 0;
}

std::string PlainFailureText(const std::exception& error) {
  const std::string text = error.what();
  const char* what = nullptr;
  if (dynamic_cast<const database::EDatabase*>(&error) != nullptr ||
      dynamic_cast<const platform::EOdbc*>(&error) != nullptr)
    what = "The database reported an error:";
  else if (dynamic_cast<const ssruntime::ESpreadsheet*>(&error) != nullptr)
    what = "The workbook could not be read or written:";
  else if (dynamic_cast<const platform::ESshError*>(&error) != nullptr)
    what = "The SSH tunnel to the database server failed:";
  // An ESshError saying "timeout" gives the tunnel sentence, a blank line, then "timeout".
  return what == nullptr ? text : std::string(what) + "\n\n" + text;
}

void HandleUiException(const std::exception& error) {
  if (IsProgramFault(error)) {
    // The std::string selects the message overload; passing the exception itself would call this
    // function again without end.
    HandleUiException(std::string(error.what()));
    return;
  }
  foundation::TLog::Global().Error(error.what());
  // The error log of a window run keeps faults for the report; this one is said here.
  foundation::TExceptionStat::Clear();
  Dialogs().Failure(QApplication::activeWindow(), PlainFailureText(error));
}

}  // namespace ui
