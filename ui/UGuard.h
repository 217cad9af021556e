// Every window handler runs guarded: an exception that leaves it reaches the application's
// handler (logged, reported) and never ends the process.
#pragma once

#include <concepts>
#include <exception>
#include <string>
#include <utility>

namespace ui {

// The application's HandleException when an application object exists; otherwise the message
// is logged at error level and the exception report is shown.
void HandleUiException(const std::string& message);

// A fault of the program itself: an exception outside the program's own families (a standard
// library failure, an exhausted memory), or a failed class cast. Anything else is an ordinary
// mistake or condition the user can mend: a refused logon, a lost server, a statement the
// server refuses, a file that cannot be read or written.
bool IsProgramFault(const std::exception& error);

// A program fault goes to HandleUiException (the exception report); an ordinary failure is
// logged at error level and shown over the active window with the critical icon, its text after
// a plain sentence when it is a driver's or a reader's own (PlainFailureText).
void HandleUiException(const std::exception& error);

// The failure's text for a message box: the texts of the database driver, of the workbook
// readers and of the SSH tunnel after a sentence that says what failed ("The database reported
// an error:"); the program's own texts as they are.
std::string PlainFailureText(const std::exception& error);

// Takes the arguments the handler takes (a signal may offer more; Qt passes what fits).
template <class F>
auto Guarded(F handler) {
  return [handler = std::move(handler)](
      auto&&... args) mutable requires std::invocable<F&, decltype(args)...> {
    try {
      handler(std::forward<decltype(args)>(args)...);
    } catch (const std::exception& error) {
      HandleUiException(error);
    }
  };
}

}  // namespace ui
