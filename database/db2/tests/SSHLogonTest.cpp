// The SSH tunnel of a DB2 logon: the local port search and, against the test SSH server and the
// test database (scripts/services/sshd.sh and postgres.sh), logons through the tunnel.
#include "database/EDatabase.h"
#include "database/UConnection.h"
#include "database/UDBLogon.h"
#include "database/UQuery.h"
#include "database/USSHConnection.h"
#include "database/db2/UDB2DBLogonOption.h"

#include "database/tests/TestServer.h"
#include "platform/tests/EnvironmentGuard.h"
#include "platform/tests/TestFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace db2 {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Holds loopback ports in the listening state for the life of the object.
class TListeningPorts {
 public:
  bool Listen(int port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket, 1) != 0) {
      ::close(socket);
      return false;
    }
    FSockets.push_back(socket);
    return true;
  }
  ~TListeningPorts() {
    for (const int socket : FSockets) ::close(socket);
  }

 private:
  std::vector<int> FSockets;
};

TEST(SSHConnection, SearchesTwentyLocalPortsAndKeepsTheOneItFound) {
  // A run of 24 free ports far from the default, so the test meets neither a real tunnel nor
  // another copy of itself running at the same time. The search goes round the whole range
  // from where this process starts it: on a busy machine the ports after it may all be taken.
  std::unique_ptr<TListeningPorts> taken;
  int base = 0;
  constexpr int kLowest = 40000;
  constexpr int kRange = 20000 - 24;
  const int start = (::getpid() % 200) * 100;
  for (int tried = 0; base == 0; tried += 24) {
    ASSERT_LT(tried, kRange) << "no run of free local ports";
    const int candidate = kLowest + (start + tried) % kRange;
    taken = std::make_unique<TListeningPorts>();
    bool free = true;
    for (int port = candidate; free && port < candidate + 24; ++port) free = taken->Listen(port);
    if (free) base = candidate;
  }
  taken = std::make_unique<TListeningPorts>();  // release them, then hold the first four again
  for (int port = base; port < base + 4; ++port) ASSERT_TRUE(taken->Listen(port));

  database::TSSHConnection tunnel;
  tunnel.SetLocalPort(base);
  tunnel.SetSSHHost("127.0.0.1");
  tunnel.SetSSHPort(1);  // nobody listens: Open fails after choosing the port
  EXPECT_THAT([&] { tunnel.Open(); }, ThrowsMessage<database::EDatabase>(StartsWith(
                                          "Can not connect to SSH server 127.0.0.1:1: ")));
  EXPECT_EQ(tunnel.LocalPort(), base + 4);
  EXPECT_FALSE(tunnel.IsOpen());

  for (int port = base + 4; port < base + 24; ++port) ASSERT_TRUE(taken->Listen(port));
  EXPECT_THAT([&] { tunnel.Open(); }, ThrowsMessage<database::EDatabase>(StrEq(
                                          "Can not use SSH tunneling: bing listen port error.")));
}

TEST(SSHConnection, HostKeyQuestion) {
  EXPECT_EQ(database::TSSHConnection::HostKeyQuestion("aa:bb", 256),
            "The authenticity of server can not be verified.\r\n"
            "Fingerprint for the key received from server: aa:bb.\r\n"
            "Key length: 256 bits.\r\n"
            "Are you sure you want to continue connecting?");
}

std::string Env(const char* name) {
  return testserver::Env(name);
}

// Needs both test servers; like every server test it fails under CI when they are missing.
class DbServerSshLogon : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testserver::Configured() || Env("BRANNOCH_TEST_SSH_HOST").empty()) {
      if (testserver::InCi()) FAIL() << "the test database or the test SSH server is not running";
      GTEST_SKIP() << "start scripts/services/postgres.sh and sshd.sh";
    }
    // Known host keys live in the product's folder under the user's application data; fill it
    // with the key the service script scanned.
    const std::filesystem::path product = std::filesystem::path(FFolder.Path()) / "Brannoch";
    std::filesystem::create_directories(product);
    std::filesystem::copy_file(Env("BRANNOCH_TEST_SSH_KNOWN_HOSTS"), product / "known_hosts");
  }

  std::string WriteSession(const std::string& sshPassword) {
    TDB2DBLogonOption option;
    option.SetUsername(testserver::kUser);
    option.SetPassword(testserver::kPassword);
    option.SetDatabase("sample");
    option.SetProtocol("TCPIP");
    option.SetHostname("127.0.0.1");
    option.SetPort(Env("BRANNOCH_TEST_PGPORT"));
    option.SetUseSSH(true);
    option.SSHOption().SetSSHHost(Env("BRANNOCH_TEST_SSH_HOST"));
    option.SSHOption().SetSSHPort(std::stoi(Env("BRANNOCH_TEST_SSH_PORT")));
    option.SSHOption().SetSSHUserName(Env("BRANNOCH_TEST_SSH_USER"));
    option.SSHOption().SetSSHPassword(sshPassword);
    const std::string file = FFolder.File("session.uld");
    option.SaveToIniForUnattendedRun(file, "SourceDB");
    return file;
  }

  testing_support::TTestFolder FFolder;
  testing_support::TEnvironmentGuard FData{"XDG_DATA_HOME", FFolder.Path()};
  testing_support::TEnvironmentGuard FConfig{"XDG_CONFIG_HOME", FFolder.Path()};
};

TEST_F(DbServerSshLogon, IniLogonWithUseSshQueriesTheDatabaseThroughTheTunnel) {
  database::TDBLogon logon("DB2");
  ASSERT_TRUE(logon.LogonFromIni(WriteSession(Env("BRANNOCH_TEST_SSH_PASSWORD")), "SourceDB"));
  EXPECT_TRUE(logon.SSHTunnel().IsOpen());
  EXPECT_EQ(logon.Connection().Server(), "127.0.0.1");
  EXPECT_EQ(logon.Connection().Port(), logon.SSHTunnel().LocalPort());

  database::TQuery query(&logon.Connection());
  query.SetSQL("select count(*) from \"SALES\".\"ORDERS\"");
  query.Open();
  ASSERT_FALSE(query.Eof());
  EXPECT_NE(query.Fields(0).AsString(), "");
  query.Close();

  logon.Logoff();
  EXPECT_FALSE(logon.SSHTunnel().IsOpen());
}

TEST_F(DbServerSshLogon, WrongSshPasswordFailsTheLogonClearly) {
  database::TDBLogon logon("DB2");
  const std::string session = WriteSession("not-the-password");
  EXPECT_THAT([&] { logon.LogonFromIni(session, "SourceDB"); },
              ThrowsMessage<database::EDatabase>(
                  StartsWith("Can not via ini login database sample. At SSH connect: SSH "
                             "authentication of user '" +
                             Env("BRANNOCH_TEST_SSH_USER") + "'")));
  EXPECT_FALSE(logon.IsConnected());
}

TEST_F(DbServerSshLogon, UnknownHostKeyIsRefusedWithoutAWindowToAsk) {
  std::filesystem::remove(std::filesystem::path(FFolder.Path()) / "Brannoch" / "known_hosts");
  database::TDBLogon logon("DB2");
  const std::string session = WriteSession(Env("BRANNOCH_TEST_SSH_PASSWORD"));
  EXPECT_THAT([&] { logon.LogonFromIni(session, "SourceDB"); },
              ThrowsMessage<database::EDatabase>(HasSubstr("is not known")));

  std::string asked;
  database::TSSHConnection::SetHostKeyConfirmation([&](const std::string& question) {
    asked = question;
    return true;
  });
  EXPECT_TRUE(logon.LogonFromIni(session, "SourceDB"));
  database::TSSHConnection::SetHostKeyConfirmation(nullptr);
  EXPECT_THAT(asked, StartsWith("The authenticity of server can not be verified."));
  EXPECT_THAT(asked, HasSubstr("Key length: 256 bits."));
}

}  // namespace
}  // namespace db2
