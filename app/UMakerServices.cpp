#include "app/UMakerServices.h"

#include "app/UAppSettings.h"

#include "foundation/UFileUtil.h"
#include "foundation/UMyIniFile.h"
#include "foundation/USystemUtil.h"
#include "foundation/UTextUtil.h"
#include "platform/Clock.h"
#include "platform/Http.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace app {

namespace {

constexpr const char* kDefaultServiceUrl = "https://brannoch.example/";

std::string Today() {
  const platform::TLocalTime now = platform::NowLocal();
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", now.Year, now.Month, now.Day);
  return text;
}

bool ValidDate(int year, int month, int day) {
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= kDays[month - 1];
}

}  // namespace

std::string ServiceBaseUrl() {
  std::string base;
  if (const char* fromEnv = std::getenv("BRANNOCH_SERVICE_URL"); fromEnv != nullptr) base = fromEnv;
  if (base.empty()) {
    const std::string dataPath = foundation::GetAppDataPath();
    const std::string config = dataPath + "/" + foundation::kProductName + "/config.ini";
    std::error_code error;
    if (!dataPath.empty() && std::filesystem::exists(config, error))
      base = foundation::TMyIniFile(config).ReadString("Web", "ServiceUrl", "");
  }
  if (base.empty()) base = kDefaultServiceUrl;
  if (base.back() != '/') base += '/';
  return base;
}

std::string VersionCheckUrl(const std::string& fileVersion) {
  return ServiceBaseUrl() + "versioncheck.php?product=Brannoch&version=" + fileVersion +
         "&username=";
}

std::string ProductPageUrl() {
  return ServiceBaseUrl() + "brannoch.html";
}

std::string UpdateNewsUrl() {
  return ServiceBaseUrl() + "update_news.php?product=Brannoch";
}

std::string ReportExceptionUrl() {
  return ServiceBaseUrl() + "report_exception.php";
}

std::string HttpGetText(const std::string& url) {
  const platform::THttpResponse response = platform::HttpGet(url);
  return response.Status == 200 ? response.Body : std::string();
}

std::string FetchLatestVersion(const std::string& currentVersion, const std::string& fileVersion,
                               const THttpGetText& getText) {
  try {
    std::string latest = getText(VersionCheckUrl(fileVersion));
    return foundation::TrimText(latest);
  } catch (const std::exception&) {
    return currentVersion;
  }
}

bool IsUpdateAvailable(const std::string& latest, const std::string& current) {
  const std::string text = foundation::TrimText(latest);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return false;
  return value != 0 && latest != current;
}

bool TUpdateSettings::PrepareFirstCheck() {
  if (!foundation::ReadUserRegString(kProductRegKey, "NotNotifyUpdate").empty()) return false;
  foundation::WriteUserRegString(kProductRegKey, "NotNotifyUpdate", "False");
  return true;
}

bool TUpdateSettings::NotNotifyUpdate() {
  return RegTextIsTrue(foundation::ReadUserRegString(kProductRegKey, "NotNotifyUpdate"));
}

void TUpdateSettings::SetNotNotifyUpdate(bool notNotify) {
  foundation::WriteUserRegString(kProductRegKey, "NotNotifyUpdate", notNotify ? "-1" : "0");
}

bool TUpdateSettings::IsCheckDue() {
  const std::string stored =
      foundation::TrimText(foundation::ReadUserRegString(kProductRegKey, "CheckUpdateDate"));
  if (stored.empty()) {
    SaveCheckDate();
    return false;
  }
  // A damaged date would otherwise end every automatic check for good: it counts as due, and
  // the check rewrites it.
  if (stored.size() != 8 || stored.find_first_not_of("0123456789") != std::string::npos)
    return true;
  const int year = std::stoi(stored.substr(0, 4));
  const int month = std::stoi(stored.substr(4, 2));
  const int day = std::stoi(stored.substr(6, 2));
  if (!ValidDate(year, month, day)) return true;
  return stored < Today();
}

void TUpdateSettings::SaveCheckDate() {
  foundation::WriteUserRegString(kProductRegKey, "CheckUpdateDate", Today());
}

void TReportFields::Set(const std::string& name, const std::string& value) {
  for (auto it = FItems.begin(); it != FItems.end(); ++it) {
    if (it->first != name) continue;
    if (value.empty())
      FItems.erase(it);
    else
      it->second = value;
    return;
  }
  if (!value.empty()) FItems.emplace_back(name, value);
}

std::string TReportFields::Get(const std::string& name) const {
  for (const auto& item : FItems) {
    if (item.first == name) return item.second;
  }
  return {};
}

TReportFields CollectSystemFields(const std::string& message, const std::string& systemInfo) {
  TReportFields fields;
  fields.Set("app_name", "Brannoch");
  fields.Set("os_version", foundation::GetOSVersionText());
  fields.Set("app_version", foundation::GetAppVersionText());
  fields.Set("access_version",
             foundation::GetAccessVersion() + " (" + foundation::GetAccessArch() + ")");
  fields.Set("excel_version",
             foundation::GetExcelVersion() + " (" + foundation::GetExcelArch() + ")");
  fields.Set("info", "Exception: " + message + "\r\n\r\nSystem Info: " + systemInfo);
  fields.Set("msg", message);
  return fields;
}

std::string MessageCategory(const std::string& message) {
  if (message.rfind("Assertion failure", 0) == 0) return "Assertion failure";
  if (message.rfind("Access violation", 0) == 0) return "Memory Error";
  if (message.find("UniDAC") != std::string::npos) return "Database Error";
  return message;
}

std::pair<std::string, std::string> AnalyseOfficeVersion(const std::string& errorText) {
  const bool access = errorText.find(".mdb") != std::string::npos ||
                      errorText.find(".accdb") != std::string::npos ||
                      errorText.find("Cannot create ODBC alias") != std::string::npos;
  if (!access || errorText.find(".accdb") == std::string::npos) return {};
  const std::string accessArch = foundation::GetAccessArch();
  bool hint = accessArch == "x64";
  if (!hint) {
    const std::string version = foundation::GetAccessVersion();
    const std::size_t v = version.find('v');
    const std::size_t dot = v == std::string::npos ? std::string::npos : version.find('.', v);
    int major = 0;
    if (dot != std::string::npos)
      std::from_chars(version.data() + v + 1, version.data() + dot, major);
    hint = version.empty() || major < 12;
  }
  if (!hint) return {};
  return {
      "If you can not open Office 2007 and above file (*.accdb, *.xlsx), please download and "
      "install Microsoft Access Database Engine.",
      "office_engine"};
}

std::string RedactPasswords(const std::string& text) {
  std::string out = text;
  std::string lower = text;  // ASCII only, so positions stay those of the text
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  static const char* const kKeys[] = {"pwd=", "password=", "password:", "sshpassword="};
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (const char* key : kKeys) {
    const std::string wanted = key;
    for (std::size_t at = lower.find(wanted); at != std::string::npos;
         at = lower.find(wanted, at + 1)) {
      std::size_t start = at + wanted.size();
      while (start < text.size() && text[start] == ' ') ++start;
      std::size_t end = start;
      while (end < text.size() && text[end] != ';' && text[end] != '\r' && text[end] != '\n' &&
             text[end] != ',' && text[end] != ' ')
        ++end;
      if (end > start) spans.emplace_back(start, end);
    }
  }
  for (const auto& [start, end] : spans)
    for (std::size_t index = start; index < end; ++index) out[index] = '*';
  return out;
}

}  // namespace app
