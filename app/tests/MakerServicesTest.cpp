/*
 * Checks the service addresses, the update decision and its daily schedule, the fields of an error
 * report, the masking of passwords and the hints drawn from error texts. Before each test the
 * fixture points the XDG folders into a temporary folder, so the registry values and config.ini
 * written here stay apart from the user's own and go when that folder is deleted. The schedule has
 * no object to hold its state: the tests steer it by writing registry values and calling static
 * methods that read them.
 */
#include "app/UAppSettings.h"
#include "app/UMakerServices.h"

#include "foundation/USystemUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace app {
namespace {

// This must be the key that TUpdateSettings itself uses; with another one the values written here
// would have no effect on it.
constexpr const char* kKey = "Software\\Tarvolin\\Brannoch";

// A registry store and application-data folder of their own, and no service address.
class MakerServices : public ::testing::Test {
 protected:
  void SetUp() override {
    FFolder = std::filesystem::path(::testing::TempDir()) /
              ("maker_services_" + std::to_string(std::rand()));
    std::filesystem::create_directories(FFolder);
    ::setenv("XDG_CONFIG_HOME", (FFolder / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (FFolder / "data").c_str(), 1);
    ::unsetenv("BRANNOCH_SERVICE_URL");
  }
  // Environment variables belong to the whole process, so they are unset before the folder they
  // point to is removed.
  void TearDown() override {
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(FFolder);
  }
  // Gives a local calendar date as eight digits, such as "20260131", the form in which the last
  // check is stored. Local time matters because the result is compared with the date that
  // IsCheckDue writes.
  static std::string DaysAgo(int days) {
    const std::time_t when = std::time(nullptr) - static_cast<std::time_t>(days) * 86'400;
    std::tm local{};
    localtime_r(&when, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
  }
  std::filesystem::path FFolder;
};

TEST_F(MakerServices, TheServiceAddressComesFromTheEnvironmentThenConfigIni) {
  // With neither the variable nor a config.ini, the built-in address is used.
  EXPECT_EQ(ServiceBaseUrl(), "https://brannoch.example/");
  std::filesystem::create_directories(FFolder / "data" / "Brannoch");
  std::ofstream(FFolder / "data" / "Brannoch" / "config.ini")
      << "[Web]\nServiceUrl=http://updates.local/svc\n";
  // The address in config.ini has no slash at its end and gets one, so a page name can be appended
  // directly.
  EXPECT_EQ(ServiceBaseUrl(), "http://updates.local/svc/");
  ::setenv("BRANNOCH_SERVICE_URL", "http://127.0.0.1:8000/", 1);
  // The config.ini from above is still there, so this also shows that the environment wins over
  // it.
  EXPECT_EQ(VersionCheckUrl("4.0.1.2"),
            "http://127.0.0.1:8000/versioncheck.php?product=Brannoch&version=4.0.1.2&username=");
  EXPECT_EQ(UpdateNewsUrl(), "http://127.0.0.1:8000/update_news.php?product=Brannoch");
  EXPECT_EQ(ProductPageUrl(), "http://127.0.0.1:8000/brannoch.html");
  EXPECT_EQ(ReportExceptionUrl(), "http://127.0.0.1:8000/report_exception.php");
}

TEST_F(MakerServices, AnUpdateIsAnyOtherNonZeroNumber) {
  struct TCase {
    const char* Latest;
    const char* Current;
    bool Available;
  };
  // A difference counts, not a higher number, so "3.9" is an update for "4.0". Zero, an empty
  // answer, an error page and "4,1" do not count as version numbers, while a line feed after the
  // number is tolerated.
  const TCase cases[] = {{"4.1", "4.0", true},
                         {"4.0", "4.0", false},
                         {"3.9", "4.0", true},
                         {"0", "4.0", false},
                         {"<html>error</html>", "4.0", false},
                         {"", "4.0", false},
                         {"4.1\n", "4.0", true},
                         {"4,1", "4.0", false}};
  for (const TCase& item : cases)
    EXPECT_EQ(IsUpdateAvailable(item.Latest, item.Current), item.Available) << item.Latest;
  // A failed request answers the current version, which is never an update.
  const std::string latest = FetchLatestVersion(
      "4.0", "4.0.1.2",
      [](const std::string&) -> std::string { throw std::runtime_error("down"); });
  EXPECT_EQ(latest, "4.0");
  EXPECT_FALSE(IsUpdateAvailable(latest, "4.0"));
}

TEST_F(MakerServices, TheAutomaticCheckIsDueOnceACalendarDay) {
  // The first call writes the setting and returns true; the second finds it there and returns
  // false.
  EXPECT_TRUE(TUpdateSettings::PrepareFirstCheck());
  EXPECT_EQ(foundation::ReadUserRegString(kKey, "NotNotifyUpdate"), "False");
  EXPECT_FALSE(TUpdateSettings::PrepareFirstCheck());
  EXPECT_FALSE(TUpdateSettings::NotNotifyUpdate());

  // No date yet: today is written and nothing is due.
  EXPECT_FALSE(TUpdateSettings::IsCheckDue());
  EXPECT_EQ(foundation::ReadUserRegString(kKey, "CheckUpdateDate"), DaysAgo(0));
  struct TCase {
    std::string Stored;
    bool Due;
  };
  // Only today's date holds the check back. A stored text that is no date makes it due: "2026-1-1"
  // has eight characters but not eight digits, "20261341" has month 13, and "2026010" is one digit
  // short.
  const TCase cases[] = {{DaysAgo(0), false}, {DaysAgo(1), true}, {DaysAgo(400), true},
                         {"2026-1-1", true},  {"20261341", true}, {"abcdefgh", true},
                         {"2026010", true}};
  for (const TCase& item : cases) {
    foundation::WriteUserRegString(kKey, "CheckUpdateDate", item.Stored);
    EXPECT_EQ(TUpdateSettings::IsCheckDue(), item.Due) << item.Stored;
  }
  for (const char* stored : {"-1", "1", "True"}) {
    foundation::WriteUserRegString(kKey, "NotNotifyUpdate", stored);
    EXPECT_TRUE(TUpdateSettings::NotNotifyUpdate()) << stored;
  }
  TUpdateSettings::SetNotNotifyUpdate(false);
  // The setter stores "0", while PrepareFirstCheck stored "False" for the same choice.
  EXPECT_EQ(foundation::ReadUserRegString(kKey, "NotNotifyUpdate"), "0");
}

TEST_F(MakerServices, ReportFieldsKeepTheirOrderAndEmptyValuesDropOut) {
  TReportFields fields = CollectSystemFields("Boom", "OS\r\nSystem Language: x");
  fields.Set("screenshot", "/tmp/s.jpg");
  fields.Set("log", "lines");
  // Setting an empty value takes the field out again, so "screenshot" is missing from the list
  // below although it was set before "log".
  fields.Set("screenshot", "");
  std::vector<std::string> names;
  for (const auto& field : fields.Items()) names.push_back(field.first);
  EXPECT_EQ(names,
            (std::vector<std::string>{"app_name", "os_version", "app_version", "access_version",
                                      "excel_version", "info", "msg", "log"}));
  EXPECT_EQ(fields.Get("info"), "Exception: Boom\r\n\r\nSystem Info: OS\r\nSystem Language: x");
  EXPECT_EQ(fields.Get("app_version"), foundation::GetAppVersionText());
}

TEST_F(MakerServices, PasswordsAreMaskedWhereverTheyAppear) {
  struct TCase {
    const char* Text;
    const char* Masked;
  };
  // Here the mask has one star for each character, unlike the fixed six of MaskLogonParams. The
  // rows end a value at a semicolon, a comma or a line break, and the separator itself stays.
  const TCase cases[] = {
      {"DRIVER={x};UID=u;PWD=secret;", "DRIVER={x};UID=u;PWD=******;"},
      {"password=abc\r\nnext", "password=***\r\nnext"},
      {"SSHPassword=Tunnel-7, more", "SSHPassword=********, more"},
      {"Password: hunter2", "Password: *******"},
      {"no secrets here", "no secrets here"},
      {"PWD=", "PWD="},
  };
  for (const TCase& item : cases) EXPECT_EQ(RedactPasswords(item.Text), item.Masked) << item.Text;
}

TEST_F(MakerServices, TheAccessEngineHintNeedsAnAccdbAndAnOldOrMissingAccess) {
  // The two calls differ only in the file extension, so the ".accdb" is what brings up the hint.
  EXPECT_EQ(AnalyseOfficeVersion("cannot open x.accdb").second, "office_engine");
  EXPECT_EQ(AnalyseOfficeVersion("cannot open x.mdb").second, "");
  EXPECT_EQ(AnalyseOfficeVersion("Cannot create ODBC alias").second, "");
  EXPECT_EQ(AnalyseOfficeVersion("nothing to see").first, "");
  // The text has to begin with the known phrase; with anything in front of it, the whole message
  // serves as its own category.
  EXPECT_EQ(MessageCategory("Access violation at address 1"), "Memory Error");
  EXPECT_EQ(MessageCategory("x Access violation"), "x Access violation");
}

}  // namespace
}  // namespace app
