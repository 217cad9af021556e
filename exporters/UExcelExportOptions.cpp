#include "exporters/UExcelExportOptions.h"

#include "exporters/UExcelWriter.h"

#include "conversion/USessionIni.h"

#include "foundation/URttiUtil.h"

#include "platform/TextCase.h"

#include <charconv>

namespace exporters {

namespace {

constexpr const char* kExcelWriterClass = "UDirectExcelWriter.TDirectExcelWriter";

// 0 is false; any other number, or the word True, is true; anything else keeps the default.
bool ReadBooleanText(const conversion::TSessionIniReader& ini, const std::string& section,
                     const std::string& key, bool defaultValue) {
  const std::string text = ini.ReadString(section, key);
  if (platform::SameTextIgnoringCase(text, "true")) return true;
  if (platform::SameTextIgnoringCase(text, "false")) return false;
  long long number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return defaultValue;
  return number != 0;
}

}  // namespace

BRANNOCH_REGISTER_CLASS(TExcelExportOptions);

void TExcelExportOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  conversion::TSessionIniWriter ini(fileName);
  ini.WriteString(section, "SheetName", FSheetName);
  ini.WriteString(section, "SaveType", FSaveType);
  ini.WriteInteger(section, "RecordLimit", FRecordLimit);
  // This key keeps the form older session files have: -1 for true.
  ini.WriteInteger(section, "ReplaceExistFile", FReplaceExistFile ? -1 : 0);
  ini.Save();
}

void TExcelExportOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  const conversion::TSessionIniReader ini(fileName);
  FSheetName = ini.ReadString(section, "SheetName");
  FSaveType = ini.ReadString(section, "SaveType");
  FRecordLimit = ini.ReadInteger(section, "RecordLimit", kDefaultRecordLimit);
  FReplaceExistFile = ReadBooleanText(ini, section, "ReplaceExistFile", false);
}

bool TExcelExportOptions::SameAs(const conversion::TDataConvertModel& other) const {
  const auto* o = conversion::SameClass(*this, other);
  return o != nullptr && FSheetName == o->FSheetName && FSaveType == o->FSaveType &&
         FRecordLimit == o->FRecordLimit && FReplaceExistFile == o->FReplaceExistFile;
}

void TExcelExportOptions::Assign(const conversion::TFileExportOptions& other) {
  const auto* o = foundation::TRttiUtil::Cast<const TExcelExportOptions>(&other);
  FSheetName = o->FSheetName;
  FSaveType = o->FSaveType;
  FRecordLimit = o->FRecordLimit;
  FReplaceExistFile = o->FReplaceExistFile;
}

void TExcelExportOptions::CreateWriter() {
  SetWriter(foundation::TRttiUtil::CreateAs<conversion::TFileWriter>(kExcelWriterClass));
}

TDirectExcelWriter* TExcelExportOptions::ExcelWriter() const {
  return foundation::TRttiUtil::Cast<TDirectExcelWriter>(Writer());
}

void TExcelExportOptions::ConfigureWriter() {
  TDirectExcelWriter* writer = ExcelWriter();
  writer->SetSheetName(FSheetName);
  writer->SetRecordLimit(FRecordLimit);
  writer->SetSaveType(FSaveType);
  writer->BackupFile(FReplaceExistFile);
  writer->SetTableStruct(&TableStruct());
}

}  // namespace exporters
