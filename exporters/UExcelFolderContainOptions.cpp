#include "exporters/UExcelFolderContainOptions.h"

#include "exporters/UExcelExportOptions.h"

#include "conversion/UFileDestOptions.h"
#include "conversion/USessionIni.h"

#include "foundation/URttiUtil.h"

namespace exporters {

BRANNOCH_REGISTER_CLASS(TExcelFolderContainOptions);

void TExcelFolderContainOptions::SaveToFile(const std::string& fileName,
                                            const std::string& section) {
  conversion::TSessionIniWriter ini(fileName);
  ini.WriteString(section, "DestFolder", FDestFolder);
  ini.WriteString(section, "FileType", FFileType);
  ini.WriteInteger(section, "RecordLimit", FRecordLimit);
  ini.Save();
}

void TExcelFolderContainOptions::LoadFromFile(const std::string& fileName,
                                              const std::string& section) {
  const conversion::TSessionIniReader ini(fileName);
  FDestFolder = ini.ReadString(section, "DestFolder");
  if (FDestFolder.empty()) FDestFolder = ini.ReadString(section, "DataFolder");
  FFileType = ini.ReadString(section, "FileType");
  FRecordLimit = ini.ReadInteger(section, "RecordLimit", kDefaultRecordLimit);
}

bool TExcelFolderContainOptions::SameAs(const conversion::TDataConvertModel& other) const {
  const auto* o = conversion::SameClass(*this, other);
  return o != nullptr && FFileType == o->FFileType && FRecordLimit == o->FRecordLimit &&
         FDestFolder == o->FDestFolder;
}

std::string TExcelFolderContainOptions::FileTypeExtension(const std::string& fileType) {
  if (fileType == kXlsFileType) return "xls";
  if (fileType == kXlsxFileType) return "xlsx";
  return "";
}

void TExcelFolderContainOptions::ConfigItem(conversion::TDestOptions& destOptions,
                                            const conversion::TReferableItems& items) {
  auto* fileDest = foundation::TRttiUtil::Cast<conversion::TFileDestOptions>(&destOptions);
  auto* excel = foundation::TRttiUtil::Cast<TExcelExportOptions>(&fileDest->ExportOptions());
  excel->SetSheetName(items.SourceItemName);
  fileDest->FileOptions().SetDestFile(FDestFolder + "/" + ToFileName(items.DestItemName) + "." +
                                      FileTypeExtension(FFileType));
  excel->SetReplaceExistFile(true);
  excel->SetSaveType("Replace");
  excel->SetRecordLimit(FRecordLimit);
}

}  // namespace exporters
