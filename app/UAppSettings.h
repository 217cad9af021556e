// Start-up settings kept in the current user's registry under Software\Tarvolin\Brannoch.
#pragma once

#include <string>

namespace app {

constexpr const char* kProductRegKey = "Software\\Tarvolin\\Brannoch";

// A registry text as a Boolean: "True"/"False" and numbers (non-zero is true); anything else,
// the empty text too, reads as false.
bool RegTextIsTrue(const std::string& text);

class TAppSettings {
 public:
  // "NotShowLaunch": -1 (do not show) or 0; missing, empty or not a Boolean means show.
  static void Load();
  static void Save();
  static bool ShowLaunch();
  static void SetShowLaunch(bool show);
};

}  // namespace app
