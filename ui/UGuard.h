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

// Takes the arguments the handler takes (a signal may offer more; Qt passes what fits).
template <class F>
auto Guarded(F handler) {
  return [handler = std::move(handler)](
      auto&&... args) mutable requires std::invocable<F&, decltype(args)...> {
    try {
      handler(std::forward<decltype(args)>(args)...);
    } catch (const std::exception& error) {
      HandleUiException(error.what());
    }
  };
}

}  // namespace ui
