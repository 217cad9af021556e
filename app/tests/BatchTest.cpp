// Batch options, the batch-file creator and the session manager, over real DB2 logon options
// and a window layer replaced by recording fakes.
#include "app/UBatchFileCreator.h"
#include "app/UBatchOptions.h"
#include "app/USessionManager.h"

#include "conversion/UConvertSession.h"
#include "conversion/UQuerySourceOptions.h"
#include "conversion/tests/SessionTestSupport.h"
#include "database/UCryptUtil.h"
#include "database/db2/UDB2DBLogonOption.h"

#include "foundation/UMyIniFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace app {
namespace {

using conversion::testing::TTempFolder;
using db2::TDB2DBLogonOption;

// The mask keeps the permission, setuid, setgid and sticky bits and drops the file type, so a
// regular file compares as 0600 and not as 0100600.
unsigned Mode(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// Database and protocol are fixed here, which is why the masked text further down expects
// db2_server="SAMPLE" and db2_protocol="Standard"; the tests vary only user and password.
void Fill(TDB2DBLogonOption& option, const std::string& user, const std::string& password) {
  option.SetUsername(user);
  option.SetPassword(password);
  option.SetDatabase("SAMPLE");
  option.SetProtocol("Standard");
}

class BatchOptions : public conversion::testing::TSessionFixture {};

// The rows pin the order of the checks. The first has an empty user and three empty names and
// still reports the user; the third has good logons and three empty names and reports the session.
// A logon left at nullptr is not checked at all, as the fourth and fifth rows show by getting as
// far as the log and batch names.
TEST_F(BatchOptions, ValidateChecksTheLogonsFirstThenTheNames) {
  struct TCase {
    const char* sourceUser;  // nullptr: no source logon
    const char* targetUser;  // nullptr: no target logon
    const char* session;
    const char* log;
    const char* batch;
    const char* message;  // nullptr: passes
  };
  const TCase cases[] = {
      {"", nullptr, "", "", "", "Please enter Username."},
      {"u", "", "s", "l", "b", "Please enter Username."},
      {"u", "u", "", "", "", "Please enter sessoin file name."},
      {nullptr, nullptr, "s", "", "", "Please enter log file name."},
      {nullptr, nullptr, "s", "l", "", "Please enter batch file name."},
      {"u", "u", "s", "l", "b", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.message == nullptr ? "passes" : c.message);
    // The options are given the addresses of these logons, so both are declared first and outlive
    // them. Fresh objects in each pass keep one row's logon out of the next.
    TDB2DBLogonOption source;
    TDB2DBLogonOption target;
    TLogonBatchOptions options;
    if (c.sourceUser != nullptr) {
      Fill(source, c.sourceUser, "pw");
      options.SetSourceLogonOption(&source);
    }
    if (c.targetUser != nullptr) {
      Fill(target, c.targetUser, "pw");
      options.SetTargetLogonOption(&target);
    }
    const bool passed = ApplyAndWrite(options, c.session, c.log, c.batch);
    EXPECT_EQ(passed, c.message == nullptr);
    if (c.message != nullptr) {
      EXPECT_EQ(options.ErrorMessage(), c.message);
    }
  }
}

TEST_F(BatchOptions, WritesBothLogonSectionsKeepingPasswordsAndOtherSections) {
  // The file starts with a key that the logon does not write, inside a section that is rewritten,
  // and with two sections that must come through untouched.
  const std::string session =
      FFolder.Write("a.ulq", "[Unload]\nSql=select 1\n[SourceDB]\nOld=1\n[Other]\nK=v\n");
  ::chmod(session.c_str(), 0644);
  TDB2DBLogonOption source;
  Fill(source, "src", "source pw");
  // SavePassword is switched off for the source only. Its password and its tunnel password must be
  // stored all the same, since the batch run reads them from this file.
  source.SetSavePassword(false);
  source.SetUseSSH(true);
  source.SSHOption().SetSSHHost("gate");
  source.SSHOption().SetSSHPassword("tunnel pw");
  TDB2DBLogonOption target;
  Fill(target, "dst", "target pw");
  TLogonBatchOptions options;
  // The blank in the path makes the script depend on its quotes: without them the shell would try
  // to run "/opt/b".
  options.SetExeName("/opt/b r/brannoch");
  options.SetSourceLogonOption(&source);
  options.SetTargetLogonOption(&target);
  ASSERT_TRUE(ApplyAndWrite(options, session, FFolder.File("a.log"), FFolder.File("a.sh")));

  const foundation::TMyIniFile ini(session);
  EXPECT_EQ(ini.ReadString("Unload", "Sql", ""), "select 1");
  EXPECT_EQ(ini.ReadString("Other", "K", ""), "v");
  EXPECT_EQ(ini.ReadString("SourceDB", "Username", ""), "src");
  EXPECT_EQ(ini.ReadString("TargetDB", "Username", ""), "dst");
  // An unattended run has nobody to ask: the passwords stay, encrypted, with SavePassword off.
  EXPECT_EQ(ini.ReadString("SourceDB", "SavePassword", ""), "0");
  // The stored text is decrypted before it is compared, so the test does not depend on what the
  // encrypted form looks like.
  EXPECT_EQ(database::DecryptPassword(ini.ReadString("SourceDB", "Password", "")), "source pw");
  EXPECT_EQ(database::DecryptPassword(ini.ReadString("SourceDB", "SSHPassword", "")), "tunnel pw");
  EXPECT_EQ(database::DecryptPassword(ini.ReadString("TargetDB", "Password", "")), "target pw");
  // The file was set to 0644 above, so 0600 here shows that writing the passwords narrows the mode
  // of a file that already existed.
  EXPECT_EQ(Mode(session), 0600u);

  const std::string log = FFolder.File("a.log");
  // The script is compared byte for byte, including the two blanks after the program name and the
  // line feed at the end.
  EXPECT_EQ(
      TTempFolder::Read(FFolder.File("a.sh")),
      "#!/bin/sh\n\"/opt/b r/brannoch\"  session=\"" + session + "\" logfile=\"" + log + "\"\n");
  // The owner needs the execute bit to start the script; group and others get no access.
  EXPECT_EQ(Mode(FFolder.File("a.sh")), 0700u);
}

TEST_F(BatchOptions, MaskedTextsAndTypes) {
  TDB2DBLogonOption source;
  // The user name itself looks like the start of a password entry, and the password holds a quote
  // and a backslash. A search for the bare text password=" would mask the wrong value, and one
  // that stopped at the first quote would leave the rest of the password readable.
  Fill(source, "password=\"x", "s\"e\\cret");
  TLogonBatchOptions options;
  EXPECT_EQ(options.GetSourceLogonParams(), "");
  EXPECT_EQ(options.GetSourceDBType(), "");
  options.SetSourceLogonOption(&source);
  EXPECT_EQ(options.GetSourceLogonParams(),
            R"( db2_username="password=\"x" db2_password="******" db2_server="SAMPLE" )"
            R"(db2_protocol="Standard" db2_hostname="" db2_port="" db2_unicode="False")");
  EXPECT_EQ(options.GetSourceDBType(), "DB2");
  EXPECT_EQ(options.GetTargetLogonParams(), "");
  EXPECT_EQ(options.GetTargetDBType(), "");

  struct TCase {
    const char* text;
    const char* masked;
  };
  // An escaped quote does not end a value, so the second row is masked to the end of the text and
  // given a closing quote. In the third, the backslash pair before the last quote is one escaped
  // backslash, so that quote does end the value. The mask has six stars whatever the length, names
  // match without case, and text that is not a parameter list comes back unchanged.
  const TCase cases[] = {
      {R"( a="1" password="p" b="2")", R"( a="1" password="******" b="2")"},
      {R"( db2_password="unterminated \" end)", R"( db2_password="******")"},
      {R"( a="x=\"y\"" DB2_PASSWORD="p\\")", R"( a="x=\"y\"" DB2_PASSWORD="******")"},
      {"not a list password=\"p\"", "not a list password=\"p\""},
  };
  for (const TCase& c : cases) EXPECT_EQ(MaskLogonParams(c.text), c.masked) << c.text;
}

// The window layer, recorded.
struct TScript {
  std::vector<std::string> Questions;
  // Answer and Result are set by a test before the call; the other fields are filled in by the
  // fakes and read afterwards.
  bool Answer = true;
  TSaveDialogRequest Request;
  TSaveDialogResult Result;
  // One entry for each call, in call order, so a comparison of the whole list also shows which
  // calls were not made.
  std::vector<std::string> DialogCalls;
  // The logons the dialog's options carried when it was shown.
  database::TDBLogonOption* ShownSource = nullptr;
  database::TDBLogonOption* ShownTarget = nullptr;
};

// Result goes back as the test wrote it, without passing CheckSessionFileName, so these tests
// cover what the manager does with an answer and not the rules for names.
class TFakeView : public ISessionSaveView {
 public:
  explicit TFakeView(TScript& script) : FScript(script) {}
  bool Confirm(const std::string& question) override {
    FScript.Questions.push_back(question);
    return FScript.Answer;
  }
  TSaveDialogResult ShowSaveDialog(const TSaveDialogRequest& request) override {
    FScript.Request = request;
    return FScript.Result;
  }

 private:
  TScript& FScript;
};

// The options live inside the dialog, as the interface hands them out by reference. The creator
// has to fill them before it calls Execute.
class TFakeDialog : public IBatchFileDialog {
 public:
  explicit TFakeDialog(TScript& script) : FScript(script) {}
  TLogonBatchOptions& BatchOptions() override { return FOptions; }
  void SetSessionLabel(const std::string& caption) override {
    FScript.DialogCalls.push_back("label " + caption);
  }
  void SetSessionFile(const std::string& sessionFile) override {
    FScript.DialogCalls.push_back("file " + sessionFile);
  }
  // Keyword and logons are noted at this moment, which proves they were set before the dialog was
  // shown. They go into the script because it belongs to the fixture and can still be read when
  // the dialog is gone.
  bool Execute() override {
    FScript.DialogCalls.push_back("execute keyword=" + FOptions.Keyword());
    FScript.ShownSource = FOptions.SourceLogonOption();
    FScript.ShownTarget = FOptions.TargetLogonOption();
    return true;
  }

 private:
  TScript& FScript;
  TLogonBatchOptions FOptions;
};

class SessionManager : public conversion::testing::TSessionFixture {
 protected:
  void SetUp() override {
    TSessionFixture::SetUp();
    // Only a source logon is set, so the target that the dialog sees must stay null.
    FCreator.SetSourceLogonOption(&FSource);
    FCreator.SetDialogFactory([this] { return std::make_unique<TFakeDialog>(FScript); });
    FManager.SetView(&FView);
  }
  // The session comes from a file, so it already has a file name; a test that needs an unnamed one
  // calls NewSession instead.
  std::unique_ptr<conversion::TConvertSession> QuerySession() {
    return Factory().NewSessionFromFile(
        FFolder.Write("start.ulq",
                      "[Unload]\nConvertType=QueryToSelectFile\nSourceType=Query\nDestType=Tsv\n"
                      "Sql=select 1\nDestFile=/tmp/out/q.tsv\n"));
  }

  // Order matters here: FView refers to FScript and FManager holds the address of FCreator.
  // Members are destroyed in reverse, so the users go before the objects they point to.
  TScript FScript;
  TFakeView FView{FScript};
  TDB2DBLogonOption FSource;
  TLogonBatchFileCreator FCreator;
  TSessionManager FManager{&FCreator};
};

TEST_F(SessionManager, SaveAndMakeBatchFileHandsTheSavedFileToTheBatchDialog) {
  auto session = QuerySession();
  const std::string file = FFolder.File("q.ulq");
  // The values are Saved, MakeBatch and FileName, in the order in which the struct declares them.
  FScript.Result = {true, true, file};
  EXPECT_TRUE(FManager.SaveSession(*session));
  EXPECT_EQ(FScript.Request.Description, "Save Session (" + FFolder.File("start.ulq") + ")");
  EXPECT_EQ(FScript.Request.FileName, FFolder.File("start.ulq"));
  EXPECT_EQ(FScript.Request.DefaultExt, session->DefaultExt());
  EXPECT_EQ(session->FileName(), file);
  // No "label" entry is expected: a creator whose kind was not changed leaves the dialog's label
  // alone.
  EXPECT_EQ(FScript.DialogCalls,
            (std::vector<std::string>{"file " + file, "execute keyword=session"}));
  EXPECT_EQ(FScript.ShownSource, &FSource);
  EXPECT_EQ(FScript.ShownTarget, nullptr);

  // Unchanged now: leaving asks nothing.
  EXPECT_FALSE(FManager.ConfirmSave(*session));
  EXPECT_TRUE(FScript.Questions.empty());
}

TEST_F(SessionManager, CancelSavesNothingAndOpensNoBatchDialog) {
  auto session =
      Factory().NewSession(conversion::TConvertTypeOptions::FromConvertType("QueryToCsv"));
  // MakeBatch and a file name are filled in although Saved is false. The name must be ignored, and
  // since the new session then has no file on disk, the batch dialog must stay closed.
  FScript.Result = {false, true, FFolder.File("q.ulq")};
  EXPECT_FALSE(FManager.SaveSession(*session));
  // A new session is described by its summary, on one line.
  EXPECT_THAT(FScript.Request.Description, testing::StartsWith("Save Session (From : "));
  EXPECT_THAT(FScript.Request.Description, testing::Not(testing::HasSubstr("\r\n")));
  EXPECT_TRUE(FScript.DialogCalls.empty());
  EXPECT_FALSE(std::filesystem::exists(FFolder.File("q.ulq")));
}

TEST_F(SessionManager, AChangedSessionAsksWithItsFileName) {
  auto session = QuerySession();
  // Saving first gives the session its new name and a clean state, so the question below can come
  // only from the changed SQL.
  session->SaveToFile(FFolder.File("q.ulq"));
  dynamic_cast<conversion::TQuerySourceOptions&>(session->SourceSetOptions().SourceOptions())
      .SetSql("select 2");
  FScript.Answer = false;
  // Asking does not clear the modified state, whatever the answer, so the second call asks again
  // and the same question is recorded twice.
  EXPECT_FALSE(FManager.ConfirmSave(*session));
  FScript.Answer = true;
  EXPECT_TRUE(FManager.ConfirmSave(*session));
  EXPECT_EQ(FScript.Questions,
            std::vector<std::string>(2, "Save changed session now?\r\n" + FFolder.File("q.ulq")));
}

TEST_F(SessionManager, ATaskCreatorChangesTheKeywordAndTheLabel) {
  FCreator.SetKind("Task");
  EXPECT_TRUE(FCreator.Execute());
  EXPECT_EQ(FScript.DialogCalls,
            (std::vector<std::string>{"label Task File", "execute keyword=task"}));
  // This creator has no dialog factory, so it reports false instead of showing anything.
  TLogonBatchFileCreator windowless;
  EXPECT_FALSE(windowless.ExecuteForSession("/s/a.ulq"));
}

}  // namespace
}  // namespace app
