/*
 * Turns one folder, one encoding and one set of format options into a file destination for each
 * item. The destination set passes session calls to the part the factory made for its item type;
 * the folder variety splits them between its folder options and its export options, all in the
 * same section. For each item, ConfigItem fills the set's DestOptions and then refreshes them.
 */
#include "conversion/UFolderContainOptions.h"

#include "conversion/EConversion.h"
#include "conversion/UFileDestOptions.h"
#include "conversion/USessionIni.h"
#include "conversion/USessionObjectFactory.h"

#include "foundation/UFileUtil.h"
#include "foundation/URttiUtil.h"
#include "foundation/UTextUtil.h"

namespace conversion {

std::string TDestSetContainOptions::ToFileName(const std::string& name) const {
  std::string result = name;
  // Keeps an item name from adding folder levels: sales/2024 becomes sales_2024. Other characters
  // pass unchanged.
  for (char& c : result)
    if (c == '\\' || c == '/') c = '_';
  return result;
}

TDestFolderOptions::TDestFolderOptions()
    : FDestFolder(foundation::GetDocumentsPath() + "/export_tables") {}

void TDestFolderOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TSessionIniWriter ini(fileName);
  ini.WriteString(section, "DestFolder", FDestFolder);
  ini.WriteString(section, "Encoding", FEncoding);
  ini.Save();
}

void TDestFolderOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TSessionIniReader ini(fileName);
  FDestFolder = ini.ReadString(section, "DestFolder");
  // When both keys read empty, the folder ends up empty instead of keeping the constructor's
  // default, and TFolderContainOptions::ConfigItem then throws.
  if (FDestFolder.empty()) FDestFolder = ini.ReadString(section, "DataFolder");
  FEncoding = ReadEncoding(ini, section, FDefaultEncoding);
}

bool TDestFolderOptions::SameAs(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o != nullptr && FDestFolder == o->FDestFolder && FEncoding == o->FEncoding;
}

TFolderContainOptions::TFolderContainOptions(const std::string& itemType)
    : FItemType(itemType), FExportOptions(SessionObjectFactory().NewFileExportOptions(itemType)) {
  // Has to come before a load, which falls back to this value when the session names no encoding.
  FFolderOptions.SetDefaultEncoding(FExportOptions->GetDefaultEncoding());
}

TFolderContainOptions::~TFolderContainOptions() = default;

void TFolderContainOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  FFolderOptions.SaveToFile(fileName, section);
  FExportOptions->SaveToFile(fileName, section);
}

void TFolderContainOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  FFolderOptions.LoadFromFile(fileName, section);
  FExportOptions->LoadFromFile(fileName, section);
}

bool TFolderContainOptions::SameAs(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o != nullptr && FFolderOptions.SameAs(o->FFolderOptions) &&
         FExportOptions->SameAs(*o->FExportOptions);
}

void TFolderContainOptions::ConfigItem(TDestOptions& destOptions, const TReferableItems& items) {
  auto* fileDest = foundation::TRttiUtil::Cast<TFileDestOptions>(&destOptions);
  // Without a folder the item's file would land in the file-system root.
  if (foundation::TrimText(FFolderOptions.DestFolder()).empty())
    throw EConversion("Please choice data file folder.");
  // With folder /out, item sales/2024 and extension csv, the file is /out/sales_2024.csv, provided
  // UserPath leaves /out as it is.
  fileDest->FileOptions().SetDestFile(foundation::UserPath(FFolderOptions.DestFolder()) + "/" +
                                      ToFileName(items.DestItemName) + "." +
                                      FExportOptions->GetDefaultExt());
  fileDest->FileOptions().SetEncoding(FFolderOptions.Encoding());
  fileDest->ExportOptions().Assign(*FExportOptions);
  // Follows Assign so that the names from this item's source are set on the item's own options;
  // the shared FExportOptions stays free of them.
  fileDest->ExportOptions().SetDefaultNames(items.SourceItemName);
}

TNItemDestSetOptions::TNItemDestSetOptions(const std::string& itemType)
    : TDestSetOptions(itemType),
      FContainOptions(SessionObjectFactory().NewDestSetContainOptions(itemType)) {}

TNItemDestSetOptions::~TNItemDestSetOptions() = default;

// The columns mapped for every item ("Map Columns For Similar Files") go with the folder's keys,
// so that the session writes the names, formats and NULL texts that the window showed.
void TNItemDestSetOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  FContainOptions->SaveToFile(fileName, section);
  auto* fileDest = dynamic_cast<TFileDestOptions*>(&DestOptions());
  // A destination that is not a file, or has no fields, adds nothing to the folder part's keys.
  // The cast gives null here instead of throwing, so such sets can still be saved.
  if (fileDest != nullptr && fileDest->GetFieldCount() > 0) fileDest->SaveFields(fileName, section);
}

void TNItemDestSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  FContainOptions->LoadFromFile(fileName, section);
  // Unlike saving, this checks no field count: LoadFields runs even when the destination has no
  // fields yet.
  if (auto* fileDest = dynamic_cast<TFileDestOptions*>(&DestOptions()))
    fileDest->LoadFields(fileName, section);
}

bool TNItemDestSetOptions::SameAs(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  return o != nullptr && FContainOptions->SameAs(*o->FContainOptions);
}

void TNItemDestSetOptions::ConfigItem(const TReferableItems& items) {
  FContainOptions->ConfigItem(DestOptions(), items);
  // Refreshing comes last because the destination gets its file, encoding and format options only
  // in the call above.
  DestOptions().Refresh();
}

}  // namespace conversion
