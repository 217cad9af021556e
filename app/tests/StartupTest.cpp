/*
 * Checks how the application object starts: how its name is derived, which of the two run modes is
 * taken, and what reaches the logs. Subclasses replace RunCommandLine and RunGUI, so Run makes its
 * real choice without opening windows or converting anything. Only one application object may
 * exist at a time, so the tests hold it as a local or free it before they end. Log output is read
 * from the debug log, a file under XDG_DATA_HOME or an appender in memory.
 */
#include "app/EApp.h"
#include "app/UBatchFileCreator.h"
#include "app/UBrannoch.h"
#include "app/USessionManager.h"

#include "database/UDBLogon.h"
#include "database/UDBObjectFactory.h"

#include "foundation/UDebugHelper.h"
#include "foundation/ULog.h"
#include "foundation/UMemoryLogAppender.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace app {
namespace {

using testing::HasSubstr;
using testing::Not;
using testing::StrEq;
using testing::ThrowsMessage;

// Counts the calls to either mode and returns 0, which Run passes on as the exit status.
class TRecordingApp : public TLomberic {
 public:
  using TLomberic::TLomberic;
  int RunCommandLine() override {
    ++CommandLineRuns;
    return 0;
  }
  int RunGUI() override {
    ++GUIRuns;
    return 0;
  }
  int CommandLineRuns = 0;
  int GUIRuns = 0;
};

TEST(Startup, AppNameDropsTheFolderAndTheFirstLowerCaseExe) {
  struct TCase {
    const char* path;
    const char* name;
  };
  // The first path loses its folder and then ".exe", giving "tool". "Tool.EXE" stays whole because
  // the match is case-sensitive, and "a.exe.exe" loses one ".exe" only.
  const TCase cases[] = {{"/opt/bin/tool.exe", "tool"},
                         {"Tool.EXE", "Tool.EXE"},
                         {"/usr/bin/brannoch", "brannoch"},
                         {"a.exe.exe", "a.exe"}};
  for (const auto& c : cases) EXPECT_EQ(TApp::AppNameFromPath(c.path), c.name) << c.path;
}

TEST(Startup, InstanceBeforeCreationNamesTheMissingClass) {
  // A living application would make the calls below succeed, so the test stops here if one is left
  // over.
  ASSERT_FALSE(TApp::HasInstance());
  EXPECT_THAT([] { (void)TApp::Instance(); }, ThrowsMessage<EApp>(StrEq("TApp not create.")));
  EXPECT_THAT([] { (void)TConvertApp::Instance(); },
              ThrowsMessage<EApp>(StrEq("TConvertApp not create.")));
  EXPECT_THAT([] { (void)TDBConvertApp::Instance(); },
              ThrowsMessage<EApp>(StrEq("TDBConvertApp not create.")));
  // The mode can be asked for without an application object, and the answer is then false.
  EXPECT_FALSE(TApp::IsGUIMode());
}

TEST(Startup, AnyParameterTakesTheCommandLineRoadAndLogsTheStart) {
  // The word is not of the form key=value, which shows that the mere presence of a parameter
  // decides the mode.
  TRecordingApp application("/usr/bin/brannoch", {"unknown-word"});
  application.Initialize();
  EXPECT_EQ(application.Run(), 0);
  EXPECT_EQ(application.CommandLineRuns, 1);
  EXPECT_EQ(application.GUIRuns, 0);
  EXPECT_FALSE(application.GUIMode());
  EXPECT_THAT(foundation::TDebugHelper::GetLog(), HasSubstr("[debug]\tStart brannoch\r\n"));
  EXPECT_EQ(application.SourceDBType(), "DB2");
  EXPECT_EQ(application.TargetDBType(), "");  // the target of this edition is a file

  // Batch files carry the source factory's logon; the session manager hands files to the
  // same creator.
  TLogonBatchFileCreator* creator = application.BatchFileCreator();
  ASSERT_NE(creator, nullptr);
  // Addresses are compared, not contents: the creator refers to the factory's own logon option, so
  // it sees later changes to it.
  EXPECT_EQ(creator->SourceLogonOption(),
            &application.SourceDBFactory()->GetLogon().GetLogonOption());
  EXPECT_EQ(creator->TargetLogonOption(), nullptr);
  EXPECT_EQ(application.SessionManager()->BatchFileCreator(), creator);
}

// The window mode's error log takes the error lines logged while the windows run, and nothing
// below error level, nor anything once the windows are closed.
TEST(Startup, NoParameterRunsTheWindowModeWithTheErrorLog) {
  // Logs one line below error level and one at it while Run is still active, when the error log is
  // attached.
  class TLoggingApp : public TRecordingApp {
   public:
    using TRecordingApp::TRecordingApp;
    int RunGUI() override {
      foundation::TLog::Global().Info("an info line");
      foundation::TLog::Global().Error("a window failed");
      return TRecordingApp::RunGUI();
    }
  };
  // The process id keeps test runs at the same time out of each other's folder. The variable is
  // set before the application exists so that its error log lands there.
  const std::filesystem::path dataHome =
      std::filesystem::temp_directory_path() / ("brannoch_startup_" + std::to_string(::getpid()));
  ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
  TLoggingApp application("/usr/bin/brannoch", {});
  EXPECT_EQ(application.Run(), 0);
  EXPECT_EQ(application.GUIRuns, 1);
  EXPECT_TRUE(TApp::IsGUIMode());
  // Run has returned, so this line must no longer reach the file, although its level would
  // qualify.
  foundation::TLog::Global().Error("after the windows closed");
  std::ifstream log(dataHome / "Brannoch" / "exception.log", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_THAT(text, HasSubstr("[error]\ta window failed"));
  EXPECT_THAT(text, Not(HasSubstr("an info line")));
  EXPECT_THAT(text, Not(HasSubstr("after the windows closed")));
  std::filesystem::remove_all(dataHome);
  ::unsetenv("XDG_DATA_HOME");
}

TEST(Startup, SecondApplicationObjectIsRefusedSilently) {
  // The call with arguments creates the object; the one without returns the same object.
  TBrannoch& first = TBrannoch::Instance("/usr/bin/brannoch", {"x=1"});
  EXPECT_EQ(&TBrannoch::Instance(), &first);
  EXPECT_THROW(TRecordingApp("/usr/bin/other", {}), ESilentAbort);
  // The refused constructor must not have replaced or cleared the registered instance.
  EXPECT_EQ(&TApp::Instance(), &first);
  // This instance is not a local of the test, so it has to be freed explicitly or it would block a
  // later application object.
  TBrannoch::FreeInstance();
  EXPECT_FALSE(TApp::HasInstance());
}

// A scheduled run must see an exception that leaves the command line: exit 1 and an error line
// on "cmdline" (the run's log file), never a swallowed debug line.
TEST(Startup, ExceptionLeavingTheCommandLineIsAnErrorAndExitsWithOne) {
  class TThrowingApp : public TRecordingApp {
   public:
    using TRecordingApp::TRecordingApp;
    int RunCommandLine() override { throw EApp("the disk is gone"); }
  };
  auto memory = std::make_shared<foundation::TMemoryLogAppender>();
  // The appender is attached before the run, since it collects only what is logged from then on.
  foundation::TLog::GetLogger("cmdline").AddAppender(memory);
  TThrowingApp application("/usr/bin/brannoch", {"session=x.uld"});
  application.Initialize();
  EXPECT_EQ(application.Run(), 1);
  // The logger outlives the test, so the appender is taken off again; the local pointer keeps its
  // text readable.
  foundation::TLog::GetLogger("cmdline").RemoveAppender(memory.get());
  EXPECT_THAT(memory->GetText(), HasSubstr("[error]\tthe disk is gone"));
}

}  // namespace
}  // namespace app
