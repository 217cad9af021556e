/*
 * Sets up the Excel destination of a run over many items so that each item gets a workbook of its
 * own in one folder. ConfigItem fills the options for one item and asks ClaimFileName for a path
 * that no earlier item of the run holds. It reads folder, file type and row limit as they stand at
 * that moment, so they must be loaded or set before it. SaveToFile, LoadFromFile and SameAs work
 * on those same three settings.
 */
#include "exporters/UExcelFolderContainOptions.h"

#include "exporters/UExcelExportOptions.h"
#include "exporters/URunLog_p.h"

#include "conversion/EConversion.h"
#include "conversion/UFileDestOptions.h"
#include "conversion/URunNames.h"
#include "conversion/USessionIni.h"

#include "foundation/UFileUtil.h"
#include "foundation/URttiUtil.h"
#include "foundation/UTextUtil.h"

#include <filesystem>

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
  // An empty DestFolder counts like a missing one. SaveToFile writes the folder as DestFolder,
  // whichever key it was read from.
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

std::string TExcelFolderContainOptions::ClaimFileName(const std::string& destItem,
                                                      const std::string& sourceItem) const {
  // Only the item name goes through ToFileName, the folder does not. The extension is kept apart
  // from the stem so that a number lands before it, as in "Orders (2).xlsx".
  const std::string stem = foundation::UserPath(FDestFolder) + "/" + ToFileName(destItem);
  const std::string extension = "." + FileTypeExtension(FFileType);
  // Every item makes its workbook anew: one that an earlier item of this run wrote is never
  // written again, whatever the two item names were before they became a file name.
  const std::string file = conversion::TRunNames::Claim(
      "files", stem + extension, conversion::TRunNames::UniqueOwner(),
      [&](int number) { return stem + " (" + std::to_string(number) + ")" + extension; },
      [](const std::string& name) {
        // The canonical path is the key of the claim, so two spellings of one file count as the
        // same. weakly_canonical also accepts a path that does not exist yet.
        std::error_code error;
        const auto path = std::filesystem::absolute(name, error);
        return std::filesystem::weakly_canonical(path, error).string();
      });
  if (file != stem + extension)
    LogWriterWarning("File name " + std::filesystem::path(file).filename().string() +
                     " is used for table " + sourceItem);
  return file;
}

void TExcelFolderContainOptions::ConfigItem(conversion::TDestOptions& destOptions,
                                            const conversion::TReferableItems& items) {
  auto* fileDest = foundation::TRttiUtil::Cast<conversion::TFileDestOptions>(&destOptions);
  auto* excel = foundation::TRttiUtil::Cast<TExcelExportOptions>(&fileDest->ExportOptions());
  // Without a folder the item's workbook would land in the file-system root.
  if (foundation::TrimText(FDestFolder).empty())
    throw conversion::EConversion("Please choice data file folder.");
  excel->SetSheetName(items.SourceItemName);
  // The name is claimed only after the casts and the folder check, so an item refused there takes
  // none.
  fileDest->FileOptions().SetDestFile(ClaimFileName(items.DestItemName, items.SourceItemName));
  excel->SetReplaceExistFile(true);
  excel->SetSaveType("Replace");
  // The header counts: with 65536, a sheet takes 65535 records.
  excel->SetRecordLimit(FRecordLimit);
}

}  // namespace exporters
