#include "exporters/UTxtExportOptions.h"

#include "platform/TextCase.h"

#include "conversion/EConversion.h"
#include "conversion/UConvertTypeOptions.h"
#include "conversion/USessionIni.h"
#include "conversion/UTxtWriter.h"

#include "foundation/URttiUtil.h"

#include <algorithm>
#include <cctype>

namespace exporters {

namespace {

constexpr const char* kTxtWriterClass = "UTxtWriter.TTxtWriter";

}  // namespace

BRANNOCH_REGISTER_CLASS(TTxtExportOptions);

void TTxtExportOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  conversion::TSessionIniWriter ini(fileName);
  ini.WriteString(section, "DestDelimiter", FDelimiter);
  ini.WriteString(section, "DestQuotedBy", FQuotedBy);
  ini.WriteBool(section, "DestQuotedNumber", FQuotedNumber);
  ini.WriteBool(section, "DestHeader", FHeader);
  ini.WriteBool(section, "DestTrailing", FTrailing);
  ini.WriteBool(section, "DestReplaceCRLF", FReplaceCRLF);
  ini.Save();
}

void TTxtExportOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  const conversion::TSessionIniReader ini(fileName);
  FDelimiter = ini.ReadString(section, "DestDelimiter");
  if (FDelimiter.empty()) FDelimiter = ini.ReadString(section, "Delimiter");
  FQuotedBy = ini.ReadString(section, "DestQuotedBy");
  if (FQuotedBy.empty()) FQuotedBy = ini.ReadString(section, "QuotedBy");
  FQuotedNumber = ini.ReadBool(section, "DestQuotedNumber", true);
  if (FQuotedNumber) FQuotedNumber = ini.ReadBool(section, "QuotedNumber", true);
  FHeader = ini.ReadBool(section, "DestHeader", false);
  if (!FHeader) FHeader = ini.ReadBool(section, "Header", false);
  FTrailing = ini.ReadBool(section, "DestTrailing", false);
  if (!FTrailing) FTrailing = ini.ReadBool(section, "Trailing", false);
  FReplaceCRLF = ini.ReadBool(section, "DestReplaceCRLF", true);
  if (FReplaceCRLF) FReplaceCRLF = ini.ReadBool(section, "ReplaceCRLF", true);
  FFileExt = platform::LowerCaseText(ini.ReadString(section, "FileType"));
  if (!FFileExt.empty()) return;
  // "Csv" of a one-file session, "CsvSet" of a folder.
  const std::string destType = ini.ReadString(section, "DestType", "TxtSet");
  FFileExt = platform::LowerCaseText(
      conversion::ContainsSet(destType) ? conversion::TextBeforeSet(destType) : destType);
}

bool TTxtExportOptions::SameAs(const conversion::TDataConvertModel& other) const {
  const auto* o = conversion::SameClass(*this, other);
  return o != nullptr && FDelimiter == o->FDelimiter && FQuotedBy == o->FQuotedBy &&
         FQuotedNumber == o->FQuotedNumber && FHeader == o->FHeader && FTrailing == o->FTrailing &&
         FReplaceCRLF == o->FReplaceCRLF;
}

void TTxtExportOptions::Assign(const conversion::TFileExportOptions& other) {
  const auto* o = foundation::TRttiUtil::Cast<const TTxtExportOptions>(&other);
  FDelimiter = o->FDelimiter;
  FQuotedBy = o->FQuotedBy;
  FQuotedNumber = o->FQuotedNumber;
  FHeader = o->FHeader;
  FTrailing = o->FTrailing;
  FReplaceCRLF = o->FReplaceCRLF;
  // The kind of file decides the delimiter when the session names none: a folder's items are
  // CSV or TSV files as the folder's options say.
  FFileExt = o->FFileExt;
}

void TTxtExportOptions::CreateWriter() {
  SetWriter(foundation::TRttiUtil::CreateAs<conversion::TFileWriter>(kTxtWriterClass));
}

void TTxtExportOptions::ConfigureWriter() {
  auto* writer = foundation::TRttiUtil::Cast<conversion::TTxtWriter>(Writer());
  writer->SetDelimiter(EffectiveDelimiter());
  writer->SetQuotedBy(WriterQuote());
  writer->SetHeader(FHeader);
  writer->SetTrailing(FTrailing);
  writer->SetQuotedNumber(FQuotedNumber);
  writer->SetReplaceCRLF(FReplaceCRLF);
  writer->SetTableStruct(&TableStruct());
}

std::string TTxtExportOptions::EffectiveDelimiter() const {
  if (!FDelimiter.empty()) return FDelimiter;
  const std::string kind = GetDefaultExt();
  if (kind == "csv") return ",";
  if (kind == "tsv") return "TAB";
  throw conversion::EConversion("The text file has no delimiter: set DestDelimiter");
}

std::string TTxtExportOptions::GetDefaultExt() const {
  return FFileExt.empty() ? "txt" : FFileExt;
}

}  // namespace exporters
