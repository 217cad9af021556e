#include "conversion/UFileDestOptions.h"

#include "conversion/EConversion.h"
#include "conversion/USessionIni.h"
#include "conversion/USessionObjectFactory.h"
#include "conversion/USourceOptions.h"

#include "foundation/UFileUtil.h"
#include "foundation/UTextUtil.h"

namespace conversion {

void TDestFileOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TSessionIniWriter ini(fileName);
  ini.WriteString(section, "DestFile", FDestFile);
  ini.WriteString(section, "Encoding", FEncoding);
  ini.Save();
}

void TDestFileOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TSessionIniReader ini(fileName);
  FDestFile = ini.ReadString(section, "DestFile");
  if (FDestFile.empty()) FDestFile = ini.ReadString(section, "DataFile");
  FEncoding = ReadEncoding(ini, section, FDefaultEncoding);
}

bool TDestFileOptions::SameAs(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o != nullptr && FDestFile == o->FDestFile && FEncoding == o->FEncoding;
}

TFileDestOptions::TFileDestOptions(const std::string& destType)
    : FDestType(destType), FExportOptions(SessionObjectFactory().NewFileExportOptions(destType)) {
  FFileOptions.SetDefaultEncoding(FExportOptions->GetDefaultEncoding());
  SetDateFormatMatcher(FExportOptions->CreateDateFormatMatcher());
}

TFileDestOptions::~TFileDestOptions() {
  FreeParts();
  SetDateFormatMatcher(nullptr);  // it works on the export options' table structure
}

std::string TFileDestOptions::FieldsText() const {
  std::vector<std::string> entries;
  for (int i = 0; i < GetFieldCount(); ++i)
    entries.push_back(GetFieldName(i) + "##" + GetDateFormat(i) + "#" + GetNullIf(i));
  return JoinTexts(entries, "|");
}

void TFileDestOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  FFileOptions.SaveToFile(fileName, section);
  FExportOptions->SaveToFile(fileName, section);
  SaveFields(fileName, section);
}

void TFileDestOptions::SaveFields(const std::string& fileName, const std::string& section) const {
  TSessionIniWriter ini(fileName);
  ini.WriteString(section, "Fields", FieldsText());
  ini.Save();
}

void TFileDestOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  FFileOptions.LoadFromFile(fileName, section);
  FExportOptions->SetFileName(DestPath());
  FExportOptions->LoadFromFile(fileName, section);
  LoadFields(fileName, section);
}

void TFileDestOptions::LoadFields(const std::string& fileName, const std::string& section) {
  const std::string fields = TSessionIniReader(fileName).ReadString(section, "Fields");
  if (fields.empty()) return;
  // Every entry is checked before the lists change, so a bad entry leaves them as they were.
  std::vector<TDestItemInfo> infos;
  for (const std::string& entry : foundation::SplitString(fields, '|')) {
    const std::vector<std::string> parts = foundation::SplitString(entry, '#');
    if (parts.size() < 4) throw EConversion("TFileDestOptions.LoadFromFile, Parse Fields Error.");
    infos.push_back(TDestItemInfo{parts[0], parts[2], parts[3], false});
  }
  ClearFields();
  for (const TDestItemInfo& info : infos) AddField(info);
}

bool TFileDestOptions::SameAs(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o != nullptr && FFileOptions.SameAs(o->FFileOptions) &&
         FExportOptions->SameAs(*o->FExportOptions) && TDestOptions::SameAs(other);
}

void TFileDestOptions::CreateDataWriter() {
  const std::string path = DestPath();
  FExportOptions->SetFileName(path);
  FExportOptions->CreateWriter();
  TFileWriter* writer = FExportOptions->Writer();
  writer->SetFileName(path);
  writer->SetEncoding(FFileOptions.Encoding());
  FExportOptions->SetColumnLists(DestColumns(), DateFormats(), NumericColumns(), NullIfs());
  FExportOptions->ConfigureWriter();
  SetDataWriter(writer);
}

std::string TFileDestOptions::GetDestDescription() const {
  return "File: " + FFileOptions.DestFile() + " " + FExportOptions->GetExportDescription();
}

std::string TFileDestOptions::DestPath() const {
  return foundation::UserPath(FFileOptions.DestFile());
}

std::string TFileDestOptions::GetItemName() const {
  const std::string& file = FFileOptions.DestFile();
  const auto slash = file.find_last_of("/\\");
  return slash == std::string::npos ? file : file.substr(slash + 1);
}

void T1ItemDestSetOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  DestOptions().SaveToFile(fileName, section);
}

void T1ItemDestSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  DestOptions().LoadFromFile(fileName, section);
  DestOptions().Refresh();
}

bool T1ItemDestSetOptions::SameAs(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o != nullptr && DestOptions().SameAs(o->DestOptions());
}

}  // namespace conversion
