// The maker's web services: where they live, the version check's decisions and the exception
// report's fields. No window here: the update notice and the report dialog are in the window
// layer and call these.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace app {

// BRANNOCH_SERVICE_URL, else "ServiceUrl" of section "Web" in config.ini of the product's
// application-data folder, else "https://brannoch.example/"; always ends with "/".
std::string ServiceBaseUrl();
// base + "versioncheck.php?product=Brannoch&version=" + fileVersion + "&username=" (the parts
// are joined as they are).
std::string VersionCheckUrl(const std::string& fileVersion);
std::string ProductPageUrl();      // base + "brannoch.html"
std::string UpdateNewsUrl();       // base + "update_news.php?product=Brannoch"
std::string ReportExceptionUrl();  // base + "report_exception.php"

// The latest version: the body of a 200 answer; the current version when the request raises or
// answers another status.
using THttpGetText = std::function<std::string(const std::string& url)>;
std::string FetchLatestVersion(const std::string& currentVersion, const std::string& fileVersion,
                               const THttpGetText& getText);
// The body of a 200 answer through the HTTP layer, else empty; transport errors raise.
std::string HttpGetText(const std::string& url);
// True when latest reads as a number (point as decimal separator) other than 0 and differs
// from the current version's text.
bool IsUpdateAvailable(const std::string& latest, const std::string& current);

// The registry side of the automatic check, Software\Tarvolin\Brannoch.
class TUpdateSettings {
 public:
  // "NotNotifyUpdate": writes "False" when missing and answers true (first check).
  static bool PrepareFirstCheck();
  static bool NotNotifyUpdate();
  static void SetNotNotifyUpdate(bool notNotify);
  // "CheckUpdateDate" (yyyymmdd) lies on a calendar day before today. A missing value is
  // written as today (not due); a value that is not a valid date of eight digits is due.
  static bool IsCheckDue();
  static void SaveCheckDate();
};

// The fields of an exception report, in order; setting the empty text removes a field.
class TReportFields {
 public:
  void Set(const std::string& name, const std::string& value);
  std::string Get(const std::string& name) const;
  const std::vector<std::pair<std::string, std::string>>& Items() const { return FItems; }

 private:
  std::vector<std::pair<std::string, std::string>> FItems;
};

// "app_name" to "msg" for the message; systemInfo is the application's system information.
TReportFields CollectSystemFields(const std::string& message, const std::string& systemInfo);
// What the report dialog shows for a message: "Assertion failure", "Memory Error",
// "Database Error" or the message itself.
std::string MessageCategory(const std::string& message);
// The Access-engine hint for an error text: {hint, keyword}, or empty texts for none.
std::pair<std::string, std::string> AnalyseOfficeVersion(const std::string& errorText);
// Masks the values of password keys ("PWD=...;", "Password=...") so that no password leaves
// the machine in a report.
std::string RedactPasswords(const std::string& text);

}  // namespace app
