#include "app/UBatchOptions.h"

#include "database/UDBLogonOption.h"

#include "foundation/UTextUtil.h"
#include "platform/Files.h"
#include "platform/TextCase.h"

#include <filesystem>

namespace app {
namespace {

constexpr unsigned kBatchFileMode = 0700;  // a script its owner runs; it names private files
constexpr const char* kMask = "******";

bool IsPasswordEntry(std::string_view name) {
  return platform::SameTextIgnoringCase(name, "db2_password") ||
         platform::SameTextIgnoringCase(name, "password");
}

std::string MaskedParams(const database::TDBLogonOption* option) {
  return option == nullptr ? std::string() : MaskLogonParams(option->GetParamsText());
}

std::string TypeName(const database::TDBLogonOption* option) {
  return option == nullptr ? std::string() : option->GetTypeName();
}

}  // namespace

TDerivedFileNames DeriveFileNames(const std::string& sessionFile) {
  if (sessionFile.empty()) return {};
  // Only the file-name part's last extension goes: "/a.uld/s.uld" keeps its folder.
  const std::size_t nameStart = sessionFile.rfind('/') + 1;  // npos + 1 == 0
  const std::size_t dot = sessionFile.rfind('.');
  const bool hasExt = dot != std::string::npos && dot > nameStart;
  const std::string stem = hasExt ? sessionFile.substr(0, dot) : sessionFile;
  return {stem + ".log", stem + "." + kBatchFileExt};
}

bool TBatchOptions::Validate() {
  const char* message = nullptr;
  if (FSessionFile.empty()) {
    message = "Please enter sessoin file name.";
  } else if (FLogFile.empty()) {
    message = "Please enter log file name.";
  } else if (FBatchFile.empty()) {
    message = "Please enter batch file name.";
  }
  if (message == nullptr) return true;
  FErrorMessage = message;
  return false;
}

std::string TBatchOptions::GetExeName() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : exe.string();
}

std::string TBatchOptions::BatchLine() const {
  return foundation::ShellDoubleQuoted(ExeName()) + "  " + FKeyword + "=" +
         foundation::ShellDoubleQuoted(FSessionFile) +
         " logfile=" + foundation::ShellDoubleQuoted(FLogFile);
}

void TBatchOptions::WriteBatchScript() const {
  platform::ReplaceFile(FBatchFile, "#!/bin/sh\n" + BatchLine() + "\n", kBatchFileMode);
}

bool TLogonBatchOptions::Validate() {
  for (database::TDBLogonOption* option : {FSourceLogonOption, FTargetLogonOption}) {
    if (option == nullptr || option->Validate()) continue;
    SetErrorMessage(option->ErrorMessage());
    return false;
  }
  return TBatchOptions::Validate();
}

void TLogonBatchOptions::WriteBatchFile() {
  SaveLogonsToSession();
  WriteBatchScript();
}

void TLogonBatchOptions::SaveLogonsToSession() {
  // An unattended run has nobody to ask for a password: the sections keep the passwords
  // encrypted whatever "SavePassword" says, in a file that only its owner can read.
  if (FSourceLogonOption != nullptr)
    FSourceLogonOption->SaveToIniForUnattendedRun(SessionFile(), "SourceDB");
  if (FTargetLogonOption != nullptr)
    FTargetLogonOption->SaveToIniForUnattendedRun(SessionFile(), "TargetDB");
}

std::string TLogonBatchOptions::GetSourceLogonParams() const {
  return MaskedParams(FSourceLogonOption);
}

std::string TLogonBatchOptions::GetTargetLogonParams() const {
  return MaskedParams(FTargetLogonOption);
}

std::string TLogonBatchOptions::GetSourceDBType() const {
  return TypeName(FSourceLogonOption);
}

std::string TLogonBatchOptions::GetTargetDBType() const {
  return TypeName(FTargetLogonOption);
}

std::string MaskLogonParams(const std::string& paramsText) {
  const std::string_view text = paramsText;
  std::string result;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == ' ') {
      result += text[pos++];
      continue;
    }
    const std::size_t equals = text.find('=', pos);
    const std::size_t blank = text.find(' ', pos);
    if (equals == std::string_view::npos || blank < equals || equals + 1 >= text.size() ||
        text[equals + 1] != '"')
      break;
    // The value ends at the first quote that no backslash escapes.
    std::size_t end = equals + 2;
    while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
    const std::string_view name = text.substr(pos, equals - pos);
    if (IsPasswordEntry(name)) {
      result.append(name) += "=\"" + std::string(kMask) + "\"";
    } else if (end < text.size()) {
      result.append(text.substr(pos, end + 1 - pos));
    } else {
      break;
    }
    pos = end + 1;
  }
  if (pos < text.size()) result.append(text.substr(pos));
  return result;
}

}  // namespace app
