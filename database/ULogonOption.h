// A logon option: everything needed to log on to one database, moved between the registry store
// (saved logons, listed by the logon window), session-file sections ("SourceDB", "TargetDB"),
// command-line parameters, the logon window and a live connection. This base holds the password
// handling and the registry key of the saved logons.
#pragma once

#include "foundation/URttiUtil.h"

#include <string>
#include <vector>

namespace database {

// "name=value" items, as on the command line; names are compared without regard to case.
using TParamList = std::vector<std::string>;

class TLogonOption : public foundation::TObject {
 public:
  // Plain text in memory; encrypted only in storage.
  const std::string& Password() const { return FPassword; }
  void SetPassword(std::string value) { FPassword = std::move(value); }
  bool SavePassword() const { return FSavePassword; }
  void SetSavePassword(bool value) { FSavePassword = value; }
  bool PasswordEncrypted() const { return FPasswordEncrypted; }
  void SetPasswordEncrypted(bool value) { FPasswordEncrypted = value; }
  // The reason of the last failed Validate.
  const std::string& ErrorMessage() const { return FErrorMessage; }
  void SetErrorMessage(std::string value) { FErrorMessage = std::move(value); }

  // The registry key that holds the saved logons of this kind.
  virtual std::string GetRegistryKey() const = 0;
  // False with ErrorMessage set when a required field is missing; never throws.
  virtual bool Validate() = 0;

  // The saved logon of that name (its sub-key under GetRegistryKey). Loaders throw
  // "Error: not a Hex String" for a damaged stored password.
  virtual void LoadFromRegistry(const std::string& logonName);
  // The stored password is empty unless SavePassword is set. Throws EDatabase for a password the
  // cipher cannot keep, before anything is written.
  virtual void SaveToRegistry(const std::string& logonName);
  virtual void LoadFromIni(const std::string& fileName, const std::string& section);
  // The encrypted password only when SavePassword is set (the SSH password likewise with
  // SSHSavePassword); a file that holds one is readable by its owner only.
  virtual void SaveToIni(const std::string& fileName, const std::string& section);
  // The logon section of an unattended run (a batch file's session): SaveToIni keeping the
  // encrypted passwords whatever SavePassword says, in a file readable by its owner only.
  void SaveToIniForUnattendedRun(const std::string& fileName, const std::string& section);
  virtual std::string GetTypeName() const = 0;
  virtual void LoadFromParams(const TParamList& params) = 0;
  // The parameters of this logon for a command line, starting with a blank.
  virtual std::string GetParamsText() const = 0;
  virtual std::string ToString() const { return {}; }

  // GetRegistryKey + "\" + EncodeLogonName(logonName).
  std::string GetLogonKey(const std::string& logonName) const;
  // Registry key names cannot hold "\", so it is kept as "//".
  static std::string EncodeLogonName(const std::string& logonName);
  // "//" and the older "_$slash$_" both become "\".
  static std::string DecodeLogonName(const std::string& keyName);
  // Names of the saved logons in registry order, decoded; the sub-key "LastTime" is not one.
  std::vector<std::string> GetSavedLogonNames() const;
  // The value "Last" + direction + "Server" of GetRegistryKey (empty when absent); direction is
  // "Source", "Dest" or empty.
  std::string GetLastServer(const std::string& direction) const;
  void SetLastServer(const std::string& logonName, const std::string& direction);

 protected:
  // SaveToIni writes the passwords whatever SavePassword says.
  bool KeepsPasswordsInIni() const { return FKeepPasswordsInIni; }

 private:
  std::string FPassword;
  bool FSavePassword = false;
  bool FKeepPasswordsInIni = false;  // only while SaveToIniForUnattendedRun runs
  bool FPasswordEncrypted = false;
  std::string FErrorMessage;
};

// Whether item is a parameter of that name: the text before its first '=', trimmed, is name
// with case ignored. The one name test of the logon parameters.
bool IsParamNamed(const std::string& item, const std::string& name);

// The trimmed value of the first item named name (case ignored); empty when there is none.
std::string ParamValue(const TParamList& params, const std::string& name);

}  // namespace database
