// Batch files: a small sh script that runs one saved session from the command line with a log
// file, so that cron (or a person) can start it. The logon options write the logon sections
// that the command line reads into the session file itself; the batch file holds no logon.
#pragma once

#include <string>

namespace database {
class TDBLogonOption;
}

namespace app {

// The log and batch file names proposed for a session file: its final extension replaced by
// ".log" and ".sh" (appended when it has none); both empty for an empty session file.
struct TDerivedFileNames {
  std::string LogFile;
  std::string BatchFile;
};
TDerivedFileNames DeriveFileNames(const std::string& sessionFile);

// The batch files' default extension.
inline constexpr const char* kBatchFileExt = "sh";

class TBatchOptions {
 public:
  virtual ~TBatchOptions() = default;

  // The word before the session file on the batch line: "session" (or "task").
  const std::string& Keyword() const { return FKeyword; }
  void SetKeyword(std::string value) { FKeyword = std::move(value); }
  const std::string& SessionFile() const { return FSessionFile; }
  void SetSessionFile(std::string value) { FSessionFile = std::move(value); }
  const std::string& LogFile() const { return FLogFile; }
  void SetLogFile(std::string value) { FLogFile = std::move(value); }
  const std::string& BatchFile() const { return FBatchFile; }
  void SetBatchFile(std::string value) { FBatchFile = std::move(value); }
  // The program the batch file starts; GetExeName unless set.
  std::string ExeName() const { return FExeName.empty() ? GetExeName() : FExeName; }
  void SetExeName(std::string value) { FExeName = std::move(value); }
  // The reason of the last failed Validate.
  const std::string& ErrorMessage() const { return FErrorMessage; }

  // False with ErrorMessage set for the first empty name: session, log, batch file.
  virtual bool Validate();
  // Writes the batch file (and whatever the options keep in the session file). Throws the file
  // layer's error naming the file.
  virtual void WriteBatchFile() = 0;

  // The running program's full path (/proc/self/exe).
  static std::string GetExeName();

  // "<exe>"  <keyword>="<session>" logfile="<log>": each path in double quotes as sh reads them.
  std::string BatchLine() const;

 protected:
  void SetErrorMessage(std::string value) { FErrorMessage = std::move(value); }
  // "#!/bin/sh" and BatchLine, UTF-8 with LF, mode 0700, replacing an existing file whole.
  void WriteBatchScript() const;

 private:
  std::string FKeyword = "session";
  std::string FSessionFile;
  std::string FLogFile;
  std::string FBatchFile;
  std::string FExeName;
  std::string FErrorMessage;
};

// Batch options that carry the database logons: they are written into the session file's
// sections "SourceDB" and "TargetDB", where the command line finds them.
class TLogonBatchOptions : public TBatchOptions {
 public:
  // Not owned; either may be null (this program has no target logon).
  database::TDBLogonOption* SourceLogonOption() const { return FSourceLogonOption; }
  void SetSourceLogonOption(database::TDBLogonOption* value) { FSourceLogonOption = value; }
  database::TDBLogonOption* TargetLogonOption() const { return FTargetLogonOption; }
  void SetTargetLogonOption(database::TDBLogonOption* value) { FTargetLogonOption = value; }

  // The logon options' own checks first (their message becomes ErrorMessage), then the names.
  bool Validate() override;
  // The logon sections into the session file, then the batch file.
  void WriteBatchFile() override;

  // The logon's parameter text with the password value shown as "******"; empty without one.
  std::string GetSourceLogonParams() const;
  std::string GetTargetLogonParams() const;
  // The logon's type name ("DB2"); empty without one.
  std::string GetSourceDBType() const;
  std::string GetTargetDBType() const;

 private:
  void SaveLogonsToSession();

  database::TDBLogonOption* FSourceLogonOption = nullptr;
  database::TDBLogonOption* FTargetLogonOption = nullptr;
};

// The parameter text with the value of every password entry ("db2_password", "password") shown
// as "******". Entries are name="value" with sh's backslash escapes inside the quotes; a text
// that is not such a list is shown as it is from where it stops being one.
std::string MaskLogonParams(const std::string& paramsText);

}  // namespace app
