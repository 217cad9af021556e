#include "database/db2/UDB2DBLogonOption.h"

#include "database/EDatabase.h"
#include "database/UConnection.h"
#include "database/UCryptUtil.h"

#include "foundation/UMyIniFile.h"
#include "platform/UserReg.h"
#include "platform/tests/EnvironmentGuard.h"
#include "platform/tests/TestFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace db2 {
namespace {

using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using testing_support::TEnvironmentGuard;
using testing_support::TTestFolder;

constexpr const char* kKey = "Software\\Tarvolin\\VI2Vave";
constexpr auto kOwnerOnly =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

std::filesystem::perms ModeOf(const std::string& path) {
  return std::filesystem::status(path).permissions() & std::filesystem::perms::all;
}

class DB2DBLogonOptionTest : public ::testing::Test {
 protected:
  static void SetTcpip(TDB2DBLogonOption& option) {
    option.SetUsername("db2inst1");
    option.SetPassword("s3cret ");
    option.SetSavePassword(true);
    option.SetDatabase("sample");
    option.SetProtocol("TCPIP");
    option.SetHostname("db.example");
    option.SetPort("50001");
    option.SetUseUnicode("True");
  }

  static void ExpectSameLogon(const TDB2DBLogonOption& loaded, const TDB2DBLogonOption& saved) {
    EXPECT_EQ(loaded.Username(), saved.Username());
    EXPECT_EQ(loaded.Password(), saved.Password());
    EXPECT_EQ(loaded.SavePassword(), saved.SavePassword());
    EXPECT_EQ(loaded.Database(), saved.Database());
    EXPECT_EQ(loaded.Protocol(), saved.Protocol());
    EXPECT_EQ(loaded.Hostname(), saved.Hostname());
    EXPECT_EQ(loaded.Port(), saved.Port());
    EXPECT_EQ(loaded.UseUnicode(), saved.UseUnicode());
    EXPECT_EQ(loaded.UseSSH(), saved.UseSSH());
  }

  TTestFolder FFolder;
  TEnvironmentGuard FConfig{"XDG_CONFIG_HOME", FFolder.Path()};
};

TEST_F(DB2DBLogonOptionTest, RegistryRoundTripInWrittenOrder) {
  TDB2DBLogonOption saved;
  SetTcpip(saved);
  const std::string name = saved.GetDisplayText();
  EXPECT_EQ(name, "db2inst1@db.example:50001:sample");
  saved.SaveToRegistry(name);

  const std::string logonKey = std::string(kKey) + "\\" + name;
  EXPECT_THAT(platform::UserRegValueNames(logonKey),
              ElementsAre("Save Password", "PasswordEncrypted", "Password", "UseUnicode", "UseSSH",
                          "Hostname", "Port", "Username", "Database", "Protocol"));
  EXPECT_EQ(platform::ReadUserRegValue(logonKey, "Save Password"), "1");
  EXPECT_EQ(platform::ReadUserRegValue(logonKey, "UseUnicode"), "1");
  EXPECT_EQ(platform::ReadUserRegValue(logonKey, "Password"), database::EncryptPassword("s3cret "));

  TDB2DBLogonOption loaded;
  loaded.LoadFromRegistry(name);
  ExpectSameLogon(loaded, saved);
  EXPECT_TRUE(loaded.PasswordEncrypted());
  EXPECT_EQ(ModeOf(platform::UserRegistryPath()), kOwnerOnly);
}

TEST_F(DB2DBLogonOptionTest, RegistryWithSshKeepsItsValuesBetweenUseSshAndTheDb2Fields) {
  TDB2DBLogonOption saved;
  SetTcpip(saved);
  saved.SetUseSSH(true);
  saved.SSHOption().SetSSHHost("gateway");
  saved.SSHOption().SetSSHPort(2222);
  saved.SSHOption().SetSSHUserName("tunnel");
  saved.SSHOption().SetSSHPassword("pw");
  saved.SSHOption().SetSSHSavePassword(true);
  saved.SaveToRegistry("ssh logon");

  const std::string logonKey = std::string(kKey) + "\\ssh logon";
  EXPECT_THAT(
      platform::UserRegValueNames(logonKey),
      ElementsAre("Save Password", "PasswordEncrypted", "Password", "UseUnicode", "UseSSH",
                  "SSHHost", "SSHPort", "SSHUserName", "SSHSavePassword", "SSHPasswordEncrypted",
                  "SSHPassword", "Hostname", "Port", "Username", "Database", "Protocol"));
  TDB2DBLogonOption loaded;
  loaded.LoadFromRegistry("ssh logon");
  ExpectSameLogon(loaded, saved);
  EXPECT_EQ(loaded.SSHOption().SSHHost(), "gateway");
  EXPECT_EQ(loaded.SSHOption().SSHPort(), 2222);
  EXPECT_EQ(loaded.SSHOption().SSHUserName(), "tunnel");
  EXPECT_EQ(loaded.SSHOption().SSHPassword(), "pw");

  // A saved logon with the tunnel on but no port cannot be used as it stands.
  platform::DeleteUserRegValue(logonKey, "SSHPort");
  EXPECT_THAT([&] { loaded.LoadFromRegistry("ssh logon"); },
              ThrowsMessage<database::EDatabase>(StrEq(
                  "Can not read registry value 'SSHPort' of key "
                  "'Software\\Tarvolin\\VI2Vave\\ssh logon': it is missing or not an integer")));
}

// Without SavePassword neither the registry nor a session's logon keys hold a password (nor
// the SSH password without SSHSavePassword); only the logon section of an unattended run does,
// in an owner-only file.
TEST_F(DB2DBLogonOptionTest, PasswordsAreKeptOnlyWhenChosenOrForAnUnattendedRun) {
  TDB2DBLogonOption saved;
  SetTcpip(saved);
  saved.SetSavePassword(false);
  saved.SetUseSSH(true);
  saved.SSHOption().SetSSHHost("127.0.0.1");
  saved.SSHOption().SetSSHPassword("tunnel");
  saved.SaveToRegistry("x");
  EXPECT_EQ(platform::ReadUserRegValue(std::string(kKey) + "\\x", "Password"), "");
  TDB2DBLogonOption fromRegistry;
  fromRegistry.LoadFromRegistry("x");
  EXPECT_EQ(fromRegistry.Password(), "");

  const std::string file = FFolder.File("session.ini");
  saved.SaveToIni(file, "SourceDB");
  EXPECT_EQ(foundation::TMyIniFile(file).ReadString("SourceDB", "Password", "-"), "");
  EXPECT_EQ(foundation::TMyIniFile(file).ReadString("SourceDB", "SSHPassword", "-"), "");

  const std::string batch = FFolder.File("batch.ini");
  saved.SaveToIniForUnattendedRun(batch, "SourceDB");
  EXPECT_EQ(foundation::TMyIniFile(batch).ReadString("SourceDB", "Password", ""),
            database::EncryptPassword("s3cret "));
  EXPECT_EQ(foundation::TMyIniFile(batch).ReadString("SourceDB", "SSHPassword", ""),
            database::EncryptPassword("tunnel"));
  EXPECT_EQ(ModeOf(batch), kOwnerOnly);
  // The choice is the caller's: a later ordinary save keeps no password again.
  saved.SaveToIni(batch, "SourceDB");
  EXPECT_EQ(foundation::TMyIniFile(batch).ReadString("SourceDB", "Password", "-"), "");
}

TEST_F(DB2DBLogonOptionTest, RegistryReadsOlderValuesAndDefaults) {
  const std::string logonKey = std::string(kKey) + "\\old";
  platform::WriteUserRegValue(logonKey, "Server", "OLDALIAS");
  platform::WriteUserRegValue(logonKey, "PasswordEncrypted", "-1");
  platform::WriteUserRegValue(logonKey, "Password", "8a65e0e80532b5fa");
  TDB2DBLogonOption loaded;
  loaded.LoadFromRegistry("old");
  EXPECT_EQ(loaded.Database(), "OLDALIAS");
  EXPECT_EQ(loaded.UseUnicode(), "0");  // absent
  EXPECT_FALSE(loaded.SavePassword());
  EXPECT_TRUE(loaded.PasswordEncrypted());

  platform::WriteUserRegValue(logonKey, "Password", "not hex");
  EXPECT_THAT([&] { loaded.LoadFromRegistry("old"); },
              ThrowsMessage<database::EDatabase>(StrEq("Error: not a Hex String")));
}

TEST_F(DB2DBLogonOptionTest, SavedLogonNamesAreEncodedAndLastTimeIsNoLogon) {
  TDB2DBLogonOption option;
  SetTcpip(option);
  option.SaveToRegistry("user@DOMAIN\\alias");
  platform::CreateUserRegKey(std::string(kKey) + "\\LastTime");
  platform::CreateUserRegKey(std::string(kKey) + "\\a_$slash$_b");
  EXPECT_TRUE(platform::UserRegKeyExists(std::string(kKey) + "\\user@DOMAIN//alias"));
  EXPECT_THAT(option.GetSavedLogonNames(), ElementsAre("a\\b", "user@DOMAIN\\alias"));

  TDB2DBLogonOption loaded;
  loaded.LoadFromRegistry("user@DOMAIN\\alias");
  EXPECT_EQ(loaded.Username(), "db2inst1");
}

TEST_F(DB2DBLogonOptionTest, LastServerPerDirection) {
  TDB2DBLogonOption option;
  EXPECT_EQ(option.GetLastServer(""), "");
  option.SetLastServer("a@b", "");
  option.SetLastServer("c@d", "Source");
  EXPECT_EQ(option.GetLastServer(""), "a@b");
  EXPECT_EQ(option.GetLastServer("Source"), "c@d");
  EXPECT_EQ(platform::ReadUserRegValue(kKey, "LastSourceServer"), "c@d");
}

TEST_F(DB2DBLogonOptionTest, IniSectionRoundTripInWrittenOrderWithOwnerOnlyFile) {
  const std::string file = FFolder.File("session.ini");
  TDB2DBLogonOption saved;
  SetTcpip(saved);
  saved.SaveToIni(file, "TargetDB");

  const foundation::TMyIniFile ini(file);
  EXPECT_THAT(ini.ReadSection("TargetDB"),
              ElementsAre("SavePassword", "PasswordEncrypted", "Password", "UseUnicode", "UseSSH",
                          "DBType", "Hostname", "Port", "Username", "Database", "Protocol"));
  EXPECT_EQ(ini.ReadString("TargetDB", "UseSSH", ""), "0");
  EXPECT_EQ(ini.ReadString("TargetDB", "UseUnicode", ""), "1");
  EXPECT_EQ(ini.ReadString("TargetDB", "DBType", ""), "DB2");
  EXPECT_EQ(ModeOf(file), kOwnerOnly);

  TDB2DBLogonOption loaded;
  loaded.LoadFromIni(file, "TargetDB");
  ExpectSameLogon(loaded, saved);
}

TEST_F(DB2DBLogonOptionTest, IniSectionDefaults) {
  const std::string file = FFolder.File("session.ini");
  testing_support::WriteBytes(file, "[SourceDB]\nUsername=u\nDatabase=SAMPLE\nUseUnicode=-1\n");
  TDB2DBLogonOption loaded;
  loaded.LoadFromIni(file, "SourceDB");
  EXPECT_EQ(loaded.Port(), "50000");
  EXPECT_EQ(loaded.Protocol(), "");
  EXPECT_EQ(loaded.Password(), "");
  EXPECT_EQ(loaded.UseUnicode(), "True");
  EXPECT_FALSE(loaded.UseSSH());
  EXPECT_FALSE(loaded.SavePassword());
}

TEST_F(DB2DBLogonOptionTest, PasswordsTheCipherCannotKeepAreRefusedBeforeAnythingIsWritten) {
  TDB2DBLogonOption option;
  SetTcpip(option);
  option.SetUseSSH(true);
  option.SSHOption().SetSSHPassword("\xD0\x9F\xD0\xB0\xD1\x80");  // Cyrillic
  option.SSHOption().SetSSHSavePassword(true);
  const std::string file = FFolder.File("session.ini");
  EXPECT_THROW(option.SaveToRegistry("cyrillic"), database::EDatabase);
  EXPECT_THROW(option.SaveToIni(file, "SourceDB"), database::EDatabase);
  EXPECT_FALSE(platform::UserRegKeyExists(std::string(kKey) + "\\cyrillic"));
  EXPECT_FALSE(std::filesystem::exists(file));

  option.SetUseSSH(false);
  option.SetPassword("p\xC4\x80ss");
  EXPECT_THROW(option.SaveToRegistry("latin-a"), database::EDatabase);
  EXPECT_FALSE(platform::UserRegKeyExists(std::string(kKey) + "\\latin-a"));
}

TEST(DB2DBLogonOption, ParametersAndTheirText) {
  TDB2DBLogonOption option;
  option.LoadFromParams({"SERVER= SAMPLE ", "username=db2inst1", "session=x.ini"});
  EXPECT_EQ(option.Database(), "SAMPLE");
  EXPECT_EQ(option.Protocol(), "Standard");
  EXPECT_EQ(option.UseUnicode(), "False");
  EXPECT_EQ(option.Port(), "");
  EXPECT_EQ(option.GetDisplayText(), "db2inst1@SAMPLE");

  option.LoadFromParams({"db2_username=a", "username=b", "password=pw", "db2_protocol=TCPIP",
                         "db2_hostname=h", "port=1", "db2_server=db", "db2_unicode=TRUE"});
  EXPECT_EQ(option.Username(), "a");
  EXPECT_EQ(option.UseUnicode(), "true");
  EXPECT_EQ(option.GetDisplayText(), "a@h:1:db");
  EXPECT_EQ(option.GetParamsText(),
            " db2_username=\"a\" db2_password=\"pw\" db2_server=\"db\" db2_protocol=\"TCPIP\" "
            "db2_hostname=\"h\" db2_port=\"1\" db2_unicode=\"true\"");
  EXPECT_FALSE(option.SavePassword());
  EXPECT_FALSE(option.UseSSH());

  // A password holding sh's special characters must not end its value or run a command.
  option.SetPassword(R"(p"w$(x)`\)");
  EXPECT_EQ(option.GetParamsText(),
            R"( db2_username="a" db2_password="p\"w\$(x)\`\\" db2_server="db" )"
            R"(db2_protocol="TCPIP" db2_hostname="h" db2_port="1" db2_unicode="true")");
}

// The query timeout travels from the command line and the session file to the connection, and
// into the command line of a scheduled run; "0" is no bound and is written nowhere.
TEST_F(DB2DBLogonOptionTest, QueryTimeoutFromParametersAndSessionToTheConnection) {
  TDB2DBLogonOption option;
  option.LoadFromParams({"db2_server=db", "username=u", "db2_querytimeout=30"});
  EXPECT_EQ(option.QueryTimeout(), "30");
  EXPECT_THAT(option.GetParamsText(), ::testing::EndsWith(R"( db2_querytimeout="30")"));
  database::TConnection connection;
  option.ApplyToConnection(connection);
  EXPECT_EQ(connection.SpecificOption("QueryTimeout"), "30");

  const std::string file = FFolder.File("session.ini");
  option.SaveToIni(file, "SourceDB");
  TDB2DBLogonOption loaded;
  loaded.LoadFromIni(file, "SourceDB");
  EXPECT_EQ(loaded.QueryTimeout(), "30");

  for (const char* none : {"", "0"}) {
    option.SetQueryTimeout(none);
    EXPECT_THAT(option.GetParamsText(), ::testing::Not(::testing::HasSubstr("querytimeout")));
    std::filesystem::remove(file);
    option.SaveToIni(file, "SourceDB");
    EXPECT_EQ(foundation::TMyIniFile(file).ReadString("SourceDB", "QueryTimeout", "absent"),
              "absent");
    option.ApplyToConnection(connection);
    EXPECT_EQ(connection.SpecificOption("QueryTimeout"), "0");
  }
  for (const char* bad : {"x", "-5", "1.5"}) {
    option.SetQueryTimeout(bad);
    EXPECT_THROW(option.ApplyToConnection(connection), database::EDatabase) << bad;
  }
}

TEST(DB2DBLogonOption, ValidateNamesTheFirstMissingField) {
  struct TCase {
    const char* username;
    const char* password;
    const char* database;
    const char* message;
  };
  const TCase cases[] = {
      {"", "", "", "Please enter Username."},
      {"u", "", "", "Please enter Password."},
      {"u", "p", "", "Please choose/enter Server."},
      {"u", "p", "d", "previous"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TDB2DBLogonOption option;
    option.SetErrorMessage("previous");
    option.SetUsername(c.username);
    option.SetPassword(c.password);
    option.SetDatabase(c.database);
    EXPECT_EQ(option.Validate(), std::string(c.message) == "previous");
    EXPECT_EQ(option.ErrorMessage(), c.message);
  }
}

TEST(DB2DBLogonOption, ToStringAndRegistryKey) {
  TDB2DBLogonOption option;
  option.SetUseUnicode("True");
  EXPECT_EQ(option.ToString(), "DBType: DB2, UseSSH: 0, UseUnicode: True");
  option.SetUseSSH(true);
  EXPECT_EQ(option.ToString(), "DBType: DB2, UseSSH: -1, UseUnicode: True");
  EXPECT_EQ(option.GetRegistryKey(), kKey);
  EXPECT_EQ(option.GetTypeName(), "DB2");
}

}  // namespace
}  // namespace db2
