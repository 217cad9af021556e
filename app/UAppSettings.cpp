#include "app/UAppSettings.h"

#include "foundation/USystemUtil.h"
#include "foundation/UTextUtil.h"

#include <charconv>
#include <string>

namespace app {

namespace {

bool gShowLaunch = true;

}  // namespace

bool RegTextIsTrue(const std::string& raw) {
  const std::string text = foundation::TrimText(raw);
  if (text == "True" || text == "true" || text == "TRUE") return true;
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty() && value != 0;
}

void TAppSettings::Load() {
  gShowLaunch = !RegTextIsTrue(foundation::ReadUserRegString(kProductRegKey, "NotShowLaunch"));
}

void TAppSettings::Save() {
  foundation::WriteUserRegString(kProductRegKey, "NotShowLaunch", gShowLaunch ? "0" : "-1");
}

bool TAppSettings::ShowLaunch() {
  return gShowLaunch;
}

void TAppSettings::SetShowLaunch(bool show) {
  gShowLaunch = show;
}

}  // namespace app
