#include "database/db2/UDB2LogonForm.h"

#include "database/EDatabase.h"
#include "database/UConnection.h"
#include "database/UDBLogon.h"
#include "database/USSHConnection.h"
#include "database/db2/UDB2DBLogonOption.h"

#include "database/tests/TestServer.h"
#include "platform/UserReg.h"
#include "platform/tests/EnvironmentGuard.h"
#include "platform/tests/TestFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace db2 {
namespace {

using database::TFormUseMode;
using database::TStatusColour;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Records what the logic does to the window.
class TFakeDB2View : public IDB2LogonView {
 public:
  void SetCaption(const std::string& caption) override { Caption = caption; }
  void SetStatus(const std::string& text, TStatusColour colour) override {
    Status = text;
    Colour = colour;
  }
  void SetConnectCaption(const std::string& caption) override { ConnectCaption = caption; }
  void WidenConnectButton(int pixels) override { Widened += pixels; }
  void HideConnectControls() override { ConnectControlsHidden = true; }
  void SetRecentLogons(const std::vector<std::string>& names, int selectedIndex) override {
    Recent = names;
    Selected = selectedIndex;
  }
  std::string SelectedRecentLogon() const override {
    return Selected < 0 ? std::string() : Recent[static_cast<std::size_t>(Selected)];
  }
  void ShowMessage(const std::string& text) override { Messages.push_back(text); }
  void FocusControl(const std::string& controlName) override { Focused = controlName; }
  void SetBusyCursor(bool busy) override { Busy = busy; }
  void ShowModal() override {}
  void CloseForm() override { Closed = true; }
  void OpenHelp(const std::string& helpFile, const std::string& topic) override {
    HelpFile = helpFile;
    HelpTopic = topic;
  }
  TDB2LogonFields Fields() const override { return Values; }
  void SetFields(const TDB2LogonFields& fields) override { Values = fields; }
  void SetHostFieldsVisible(bool visible) override { HostFieldsVisible = visible; }
  bool ExecuteConfigCliDialog() override { return true; }

  std::string Caption, Status, ConnectCaption, HelpFile, HelpTopic, Focused;
  TStatusColour Colour = TStatusColour::WindowText;
  int Widened = 0;
  bool ConnectControlsHidden = false, Busy = false, Closed = false, HostFieldsVisible = true;
  std::vector<std::string> Recent, Messages;
  int Selected = -1;
  TDB2LogonFields Values;
};

class DB2LogonFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FConnection.SetProviderName("DB2");
    auto view = std::make_unique<TFakeDB2View>();
    FView = view.get();
    FForm.SetView(std::move(view));
    FForm.SetLogonOption(&FOption);
    FForm.SetSSHTunnel(&FTunnel);
  }

  static TDB2LogonFields Filled() {
    TDB2LogonFields fields;
    fields.Username = " db2inst1 ";
    fields.Password = testserver::kPassword;
    fields.Server = "sample";
    fields.Protocol = "TCPIP";
    fields.Hostname = "127.0.0.1";
    fields.Port = testserver::Env("BRANNOCH_TEST_PGPORT").empty()
                      ? "55432"
                      : testserver::Env("BRANNOCH_TEST_PGPORT");
    fields.SavePassword = true;
    return fields;
  }

  testing_support::TTestFolder FFolder;
  testing_support::TEnvironmentGuard FConfig{"XDG_CONFIG_HOME", FFolder.Path()};
  database::TConnection FConnection;
  database::TSSHConnection FTunnel;
  TDB2DBLogonOption FOption;
  TDB2LogonForm FForm;
  TFakeDB2View* FView = nullptr;
};

TEST_F(DB2LogonFormTest, UseModes) {
  FForm.SetConnection(&FConnection);
  FForm.SetFormUseMode(TFormUseMode::fumConfig);
  EXPECT_EQ(FView->ConnectCaption, "Test Connection");
  EXPECT_EQ(FView->Widened, 16);
  EXPECT_EQ(FView->Status, "");
  FForm.SetFormUseMode(TFormUseMode::fumSingleLogon);
  EXPECT_EQ(FView->Caption, "Logon - Brannoch");
  EXPECT_EQ(FView->ConnectCaption, "Connect");
  EXPECT_EQ(FView->Status, "Not Connected.");
  EXPECT_FALSE(FView->ConnectControlsHidden);
  FForm.SetFormUseMode(TFormUseMode::fumSwitchLogon);
  EXPECT_TRUE(FView->ConnectControlsHidden);
  EXPECT_EQ(FView->Colour, TStatusColour::WindowText);
}

TEST_F(DB2LogonFormTest, ValidationOrderMessagesAndFocus) {
  struct TCase {
    void (*change)(TDB2LogonFields&);
    const char* message;
    const char* control;
  };
  const TCase cases[] = {
      {[](TDB2LogonFields& f) { f.Hostname = " "; }, "Please input Hostname.", "edtHostname"},
      {[](TDB2LogonFields& f) { f.Port = ""; }, "Please input Port.", "edtPort"},
      {[](TDB2LogonFields& f) { f.Server = ""; }, "Please input Database.", "edtServer"},
      {[](TDB2LogonFields& f) { f.Username = ""; }, "Please input Username.", "edtUsername"},
      {[](TDB2LogonFields& f) { f.Password = ""; }, "Please input edtPassword.", "edtPassword"},
  };
  FForm.SetConnection(&FConnection);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TDB2LogonFields fields = Filled();
    c.change(fields);
    FView->Values = fields;
    FView->Messages.clear();
    FForm.TestConnection();  // stops at the check: no connection attempt, no status change
    EXPECT_THAT(FView->Messages, ElementsAre(c.message));
    EXPECT_EQ(FView->Focused, c.control);
    EXPECT_FALSE(FConnection.Connected());
  }

  // "Standard" never looks at host and port, and hides them.
  TDB2LogonFields standard = Filled();
  standard.Protocol = "Standard";
  standard.Hostname = "";
  standard.Port = "";
  standard.Password = "";
  FView->Values = standard;
  FView->Messages.clear();
  FForm.TestConnection();
  EXPECT_THAT(FView->Messages, ElementsAre("Please input edtPassword."));
  FForm.ProtocolClick();
  EXPECT_FALSE(FView->HostFieldsVisible);
}

TEST_F(DB2LogonFormTest, FailedConnectShowsCannotConnectAndRaisesTheMessage) {
  FForm.SetConnection(&FConnection);
  FForm.SetFormUseMode(TFormUseMode::fumSingleLogon);
  TDB2LogonFields fields = Filled();
  fields.Protocol = "Standard";
  fields.Server = "NO_SUCH_ALIAS";
  FView->Values = fields;
  EXPECT_THROW(FForm.ConnectClick(), database::EDatabase);
  EXPECT_EQ(FView->Status, "Cannot Connect.");
  EXPECT_EQ(FView->Colour, TStatusColour::Red);
  EXPECT_FALSE(FView->Busy);
  EXPECT_FALSE(FView->Closed);
  EXPECT_TRUE(FOption.GetSavedLogonNames().empty());
}

TEST_F(DB2LogonFormTest, SavedLogonsFillTheControls) {
  FOption.SetUsername("u");
  FOption.SetDatabase("ALIAS");
  FOption.SetProtocol("Standard");
  FOption.SetUseUnicode("True");
  FOption.SaveToRegistry("u@ALIAS");
  FOption.SetPort("50000");
  FOption.SetProtocol("TCPIP");
  FOption.SetHostname("h");
  FOption.SaveToRegistry("u@h:50000:ALIAS");
  FOption.SetLastServer("u@h:50000:ALIAS", "");

  FForm.SetConnection(&FConnection);
  EXPECT_THAT(FView->Recent, ElementsAre("u@ALIAS", "u@h:50000:ALIAS"));
  EXPECT_EQ(FView->Selected, 1);
  EXPECT_EQ(FView->Values.Hostname, "h");
  EXPECT_EQ(FView->Values.Port, "50000");
  EXPECT_TRUE(FView->Values.UseUnicode);
  EXPECT_TRUE(FView->HostFieldsVisible);

  // A saved "Standard" logon has no port: the controls show none instead of failing.
  FView->Selected = 0;
  FForm.RecentDatabasesChange();
  EXPECT_EQ(FView->Values.Protocol, "Standard");
  EXPECT_EQ(FView->Values.Port, "");
  EXPECT_FALSE(FView->HostFieldsVisible);
}

TEST_F(DB2LogonFormTest, HelpOpensTheProvidersTopicBesideTheProgram) {
  FForm.SetConnection(&FConnection);
  FForm.HelpClick();
  EXPECT_EQ(FView->HelpTopic, "/logon/db2_logon.html");
  EXPECT_THAT(FView->HelpFile, testing::EndsWith("/Help.chm"));
}

TEST(DBLogon, CommandLineRunsNeverCreateAForm) {
  database::TDBLogon logon("DB2");
  EXPECT_THAT([&] { logon.LogonByForm(); },
              ThrowsMessage<database::EDatabase>(
                  StrEq("No logon window is available for UDB2LogonForm.TDB2LogonForm")));
}

TEST(DBLogon, BadPortIsAnErrorOfTheLogonAndSshIsRefusedClearly) {
  testing_support::TTestFolder folder;
  const testing_support::TEnvironmentGuard config("XDG_CONFIG_HOME", folder.Path());
  database::TDBLogon logon("DB2");
  EXPECT_THAT(
      [&] {
        logon.LogonFromParams({"server=sample", "username=u", "password=p", "port=5x"});
      },
      ThrowsMessage<database::EDatabase>(
          StrEq("Can not via cmd login database . '5x' is not a valid integer value")));

  TDB2DBLogonOption option;
  option.SetUsername("u");
  option.SetPassword("p");
  option.SetDatabase("sample");
  option.SetUseSSH(true);
  option.SSHOption().SetSSHHost("127.0.0.1");
  option.SSHOption().SetSSHPort(1);  // nothing listens there
  const std::string file = folder.File("s.ini");
  option.SaveToIni(file, "SourceDB");
  EXPECT_THAT([&] { logon.LogonFromIni(file, "SourceDB"); },
              ThrowsMessage<database::EDatabase>(
                  StartsWith("Can not via ini login database sample. At SSH connect: Can not "
                             "connect to SSH server 127.0.0.1:1: ")));
}

// Against the test database (scripts/services/postgres.sh).
class DbServerDB2Logon : public DB2LogonFormTest {};

TEST_F(DbServerDB2Logon, ParametersConnectAndAWrongPasswordFailsWithTheServersMessage) {
  BRANNOCH_REQUIRE_TEST_SERVER();
  database::TDBLogon logon("DB2");
  // No port given: none is used (the catalogued alias knows where the server is).
  EXPECT_TRUE(logon.LogonFromParams(
      {"db2_server=" + testserver::Dsn(), "db2_username=db2inst1", "db2_password=secret"}));
  EXPECT_EQ(logon.GetConnectionText(), "db2inst1@" + testserver::Dsn());
  logon.Logoff();
  EXPECT_FALSE(logon.IsConnected());
  EXPECT_TRUE(logon.EnsureConnected());

  database::TDBLogon wrong("DB2");
  EXPECT_THAT(
      [&] {
        wrong.LogonFromParams({"server=" + testserver::Dsn(), "username=db2inst1", "password=x"});
      },
      ThrowsMessage<database::EDatabase>(
          AllOf(StartsWith("Can not via cmd login database " + testserver::Dsn() + ". "),
                HasSubstr("password"))));
}

TEST_F(DbServerDB2Logon, IniSectionWrittenBySaveToIniConnectsOverTcpip) {
  BRANNOCH_REQUIRE_TEST_SERVER();
  TDB2DBLogonOption option;
  option.SetUsername("db2inst1");
  option.SetPassword("secret");
  option.SetDatabase("sample");
  option.SetProtocol("TCPIP");
  option.SetHostname("127.0.0.1");
  option.SetPort(Filled().Port);
  const std::string file = FFolder.File("session.ini");
  option.SaveToIniForUnattendedRun(file, "SourceDB");

  database::TDBLogon logon("DB2");
  EXPECT_TRUE(logon.LogonFromIni(file, "SourceDB"));
  EXPECT_EQ(logon.GetConnectionText(), "db2inst1@127.0.0.1:" + Filled().Port + ":sample");
}

TEST_F(DbServerDB2Logon, FormLogonIsSavedAndPreselectedNextTime) {
  BRANNOCH_REQUIRE_TEST_SERVER();
  FForm.SetConnection(&FConnection);
  FForm.SetFormUseMode(TFormUseMode::fumSingleLogon);
  FView->Values = Filled();
  FForm.ConnectClick();
  EXPECT_EQ(FView->Status, "Connected.");
  EXPECT_EQ(FView->Colour, TStatusColour::Green);
  EXPECT_TRUE(FView->Closed);
  const std::string name = "db2inst1@127.0.0.1:" + Filled().Port + ":sample";
  EXPECT_THAT(FOption.GetSavedLogonNames(), ElementsAre(name));
  EXPECT_EQ(FOption.GetLastServer(""), name);

  TDB2DBLogonOption otherOption;
  TDB2LogonForm next;
  auto view = std::make_unique<TFakeDB2View>();
  TFakeDB2View& nextView = *view;
  next.SetView(std::move(view));
  next.SetLogonOption(&otherOption);
  next.SetConnection(&FConnection);
  EXPECT_EQ(nextView.SelectedRecentLogon(), name);
  EXPECT_EQ(nextView.Values.Password, "secret");
}

}  // namespace
}  // namespace db2
