// The command-line processor without a database: parameter reading, the log file, the
// messages of missing and unknown files and the exit statuses a scheduler sees.
#include "app/UCmdLineProcessor.h"

#include "app/UBrannoch.h"

#include "conversion/USessionObjectFactory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace app {
namespace {

class CmdLineTest : public ::testing::Test {
 protected:
  // The process id in the name keeps test programs that run side by side out of each other's
  // files.
  CmdLineTest()
      : FFolder(std::filesystem::temp_directory_path() /
                ("brannoch_cmdline_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(FFolder);
  }
  ~CmdLineTest() override { std::filesystem::remove_all(FFolder); }

  std::string File(const std::string& name) const { return (FFolder / name).string(); }
  // A log that was never written reads as an empty string, so a search in it fails the expectation
  // rather than the read. Binary mode leaves the "\r\n" endings as they are.
  std::string Log() const {
    std::ifstream in(File("run.log"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The run's exit status; what it told the error stream is in FErrors.
  int Run(std::vector<std::string> params) {
    // The name has capitals and blanks around "=", so every run made here also relies on names
    // being matched loosely. It is added last, after the words under test.
    params.push_back("LogFile = " + File("run.log"));
    TDBConvertCmdLineProcessor processor(std::move(params));
    processor.SetSessionObjectFactory(FFactory.get());
    // Several tests call Run in a loop; without this, one row would still see the messages of the
    // row before.
    FErrors.str("");
    processor.SetErrorStream(FErrors);
    return processor.Run();
  }

  std::ostringstream FErrors;
  std::filesystem::path FFolder;
  std::unique_ptr<conversion::TLombericSessionObjectFactory> FFactory =
      conversion::TLombericSessionObjectFactory::Create();
};

TEST_F(CmdLineTest, NamesAreComparedWithoutCaseAndValuesTrimmed) {
  // The blanks at both ends of the value go while the one inside stays: " a b.uld " gives "a
  // b.uld". A name that was not passed reads as an empty string.
  TCmdLineProcessor processor({"SESSION= a b.uld ", "other=1"});
  EXPECT_EQ(processor.ParamValue("session"), "a b.uld");
  EXPECT_EQ(processor.ParamValue("workspace"), "");
}

TEST_F(CmdLineTest, MissingAndUnknownFilesFailWithTheirMessages) {
  struct TCase {
    std::vector<std::string> Params;
    std::string Message;
  };
  // This file exists and has an [Unload] section, yet the second row expects it to be refused, so
  // finding the section is not enough. The temporary stream closes at the end of the statement,
  // which puts the text on disk before the run.
  std::ofstream(File("s.txt")) << "[Unload]\n";
  const TCase cases[] = {
      {{"session=" + File("none.uld")}, "session file: " + File("none.uld") + " not exists."},
      {{"session=" + File("s.txt")}, "invalid session file: " + File("s.txt")},
      {{"workspace=" + File("none.txt")}, "workspace file: " + File("none.txt") + " not exists."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message);
    // The old log is removed so that a message found in it must come from this row's run.
    std::filesystem::remove(File("run.log"));
    EXPECT_EQ(Run(c.Params), kExitFailure);
    EXPECT_NE(Log().find("[error]\t" + c.Message + "\r\n"), std::string::npos) << Log();
    // Logged or not, the failure is one line on the error stream.
    EXPECT_EQ(FErrors.str(), "brannoch: " + c.Message + "\n");
  }
}

TEST_F(CmdLineTest, NotASessionFileSaysSo) {
  // The text has a ConvertType line but no section header, and the message must add that reason to
  // the plain "invalid session file".
  std::ofstream(File("junk.uld")) << "\x01\x02 not a session\r\nConvertType=\r\n";
  EXPECT_EQ(Run({"session=" + File("junk.uld")}), kExitFailure);
  EXPECT_EQ(FErrors.str(), "brannoch: invalid session file: " + File("junk.uld") +
                               " (it has no [Unload] section)\n");
}

TEST_F(CmdLineTest, UnknownParametersOrNothingToRunShowTheParameters) {
  struct TCase {
    std::vector<std::string> Params;
    std::string FirstLine;
  };
  // A known name without "=" counts as unknown, as "session" shows. Logon words alone are accepted
  // as parameters but give the run nothing to do, which has a message of its own.
  const TCase cases[] = {
      {{"unknown=1"}, "brannoch: unknown parameter \"unknown=1\""},
      {{"session"}, "brannoch: unknown parameter \"session\""},
      {{"db2_server=SAMPLE", "username=u"},
       "brannoch: nothing to run: no session=, workspace= or sql= parameter"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FirstLine);
    EXPECT_EQ(Run(c.Params), kExitFailure);
    const std::string errors = FErrors.str();
    EXPECT_EQ(errors.substr(0, errors.find('\n')), c.FirstLine);
    EXPECT_NE(errors.find("\nusage: brannoch session=FILE [logfile=FILE] [LOGON]\n"),
              std::string::npos);
  }
}

TEST_F(CmdLineTest, AMistypedPasswordWordIsNamedWithoutItsValue) {
  // Once "unknown parameter "db2_pwd=secret"" showed the password on the error stream (and in a
  // scheduled run's mail).
  const std::vector<std::pair<std::string, std::string>> cases = {{"db2_pwd=secret", "db2_pwd"},
                                                                  {" PWD = secret", "PWD"},
                                                                  {"passwd=secret", "passwd"},
                                                                  {"db2_Pass=secret", "db2_Pass"}};
  for (const auto& [word, name] : cases) {
    SCOPED_TRACE(word);
    // The session file does not exist, yet the unknown word is what gets reported, so the words
    // are checked before the session file is looked for.
    EXPECT_EQ(Run({"session=" + File("s.uld"), word}), kExitFailure);
    const std::string errors = FErrors.str();
    EXPECT_EQ(errors.substr(0, errors.find('\n')),
              "brannoch: unknown parameter \"" + name + "\" (its value is not shown)");
    EXPECT_EQ(errors.find("secret"), std::string::npos) << errors;
    // The log is searched as well as the error stream, because a failure may be written to both.
    EXPECT_EQ(Log().find("secret"), std::string::npos) << Log();
  }
}

TEST(CmdLineArguments, EveryWordThatMayHoldAPasswordIsOverwritten) {
  struct TCase {
    std::string Word;
    std::string Shown;  // what the process list shows afterwards
  };
  // The value is overwritten with one "x" for each character, so the word keeps its length: "s3"
  // becomes "xx". It starts after the first "=", so "a=b" becomes three. Only the name decides,
  // which is why a user called "pw" and a path containing "pass" stay readable.
  const TCase cases[] = {
      {"db2_password=secret", "db2_password=xxxxxx"},
      {"Password=s3", "Password=xx"},
      {"pwd=secret", "pwd=xxxxxx"},
      {"db2_PWD=", "db2_PWD="},
      {"passphrase=a=b", "passphrase=xxx"},
      {"db2_username=pw", "db2_username=pw"},
      {"session=/p/pass.uld", "session=/p/pass.uld"},
      {"password", "password"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Word);
    std::string program = "brannoch";
    std::string word = c.Word;
    // The words are overwritten in place, so argv points into writable strings and not at
    // literals. It ends with a null pointer, like the array main receives.
    char* argv[] = {program.data(), word.data(), nullptr};
    HideSecretArguments(2, argv);
    EXPECT_EQ(std::string(argv[1]), c.Shown);
  }
}

TEST_F(CmdLineTest, SqlFileWithoutAConnectionNamesTheParameters) {
  std::ofstream(File("x.sql")) << "select 1;";
  // The SQL file exists and no logon word is passed, so the failure cannot come from a missing
  // file.
  EXPECT_EQ(Run({"dest_sql=" + File("x.sql")}), kExitFailure);
  EXPECT_NE(Log().find("can not execute sql file, check your parameter sql/source_sql/dest_sql."),
            std::string::npos);
}

}  // namespace
}  // namespace app
