#include "database/ULogonOption.h"

#include "database/UCryptUtil.h"
#include "database/ULogonStore.h"

#include "foundation/UMyIniFile.h"
#include "foundation/UTextUtil.h"
#include "platform/PrivateFile.h"
#include "platform/TextCase.h"
#include "platform/UserReg.h"

namespace database {
namespace {

constexpr unsigned kAll = foundation::kReplaceAll;

}  // namespace

void TLogonOption::LoadFromRegistry(const std::string& logonName) {
  const std::string key = GetLogonKey(logonName);
  FSavePassword = ReadRegBool(key, "Save Password", false);
  FPasswordEncrypted = ReadRegBool(key, "PasswordEncrypted", false);
  FPassword = ReadRegText(key, "Password");
  if (FPasswordEncrypted && !FPassword.empty()) FPassword = DecryptPassword(FPassword);
}

void TLogonOption::SaveToRegistry(const std::string& logonName) {
  const std::string key = GetLogonKey(logonName);
  const std::string stored =
      FSavePassword && !FPassword.empty() ? EncryptPassword(FPassword) : std::string();
  WriteRegBool(key, "Save Password", FSavePassword);
  WriteRegBool(key, "PasswordEncrypted", true);
  WriteRegText(key, "Password", stored);
}

void TLogonOption::LoadFromIni(const std::string& fileName, const std::string& section) {
  const foundation::TMyIniFile ini(fileName);
  FSavePassword = ini.ReadBool(section, "SavePassword", false);
  FPasswordEncrypted = ini.ReadBool(section, "PasswordEncrypted", false);
  FPassword = ini.ReadString(section, "Password", "");
  if (FPasswordEncrypted && !FPassword.empty()) FPassword = DecryptPassword(FPassword);
}

void TLogonOption::SaveToIniForUnattendedRun(const std::string& fileName,
                                             const std::string& section) {
  FKeepPasswordsInIni = true;
  try {
    SaveToIni(fileName, section);
  } catch (...) {
    FKeepPasswordsInIni = false;
    throw;
  }
  FKeepPasswordsInIni = false;
}

void TLogonOption::SaveToIni(const std::string& fileName, const std::string& section) {
  const bool keep = FSavePassword || FKeepPasswordsInIni;
  const std::string stored =
      !keep || FPassword.empty() ? std::string() : EncryptPassword(FPassword);
  platform::MakeFileOwnerOnly(fileName);
  foundation::TMyIniFile ini(fileName);
  ini.WriteBool(section, "SavePassword", FSavePassword);
  ini.WriteBool(section, "PasswordEncrypted", true);
  ini.WriteString(section, "Password", stored);
}

std::string TLogonOption::GetLogonKey(const std::string& logonName) const {
  return GetRegistryKey() + "\\" + EncodeLogonName(logonName);
}

std::string TLogonOption::EncodeLogonName(const std::string& logonName) {
  return foundation::FastStringReplace(logonName, "\\", "//", kAll);
}

std::string TLogonOption::DecodeLogonName(const std::string& keyName) {
  return foundation::FastStringReplace(foundation::FastStringReplace(keyName, "//", "\\", kAll),
                                       "_$slash$_", "\\", kAll);
}

std::vector<std::string> TLogonOption::GetSavedLogonNames() const {
  const std::string key = GetRegistryKey();
  platform::CreateUserRegKey(key);
  std::vector<std::string> names;
  for (const std::string& subKey : platform::UserRegSubKeys(key)) {
    if (subKey == "LastTime") continue;
    names.push_back(DecodeLogonName(subKey));
  }
  return names;
}

std::string TLogonOption::GetLastServer(const std::string& direction) const {
  return ReadRegText(GetRegistryKey(), "Last" + direction + "Server");
}

void TLogonOption::SetLastServer(const std::string& logonName, const std::string& direction) {
  WriteRegText(GetRegistryKey(), "Last" + direction + "Server", logonName);
}

bool IsParamNamed(const std::string& item, const std::string& name) {
  const std::size_t equals = item.find('=');
  return equals != std::string::npos &&
         platform::SameTextIgnoringCase(foundation::TrimText(item.substr(0, equals)), name);
}

std::string ParamValue(const TParamList& params, const std::string& name) {
  for (const std::string& item : params)
    if (IsParamNamed(item, name)) return foundation::TrimText(item.substr(item.find('=') + 1));
  return {};
}

}  // namespace database
