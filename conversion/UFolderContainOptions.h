// Folder destinations: one file per item in one folder. The destination set holds the folder,
// the encoding and one set of format options for all items, and fills each item's own file
// destination before the item is converted.
#pragma once

#include "conversion/UDestOptions.h"
#include "conversion/UFileExportOptions.h"

#include <memory>
#include <string>

namespace conversion {

class TDestSetContainOptions : public TDataConvertModel {
 public:
  virtual void ConfigItem(TDestOptions& destOptions, const TReferableItems& items) = 0;
  virtual bool AcceptsItem() const { return false; }
  virtual std::string GetDestDescription() const = 0;
  // The name with every "\" and "/" replaced by "_".
  virtual std::string ToFileName(const std::string& name) const;
};

// "DestFolder" (read falls back to "DataFolder"; placed by foundation::UserPath when the items
// are configured) and "Encoding" (read falls back to "UseUnicode", then the format's default).
class TDestFolderOptions : public TDataConvertModel {
 public:
  // The folder starts as export_tables in the user's documents folder.
  TDestFolderOptions();
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(const TDataConvertModel& other) const override;

  const std::string& DestFolder() const { return FDestFolder; }
  void SetDestFolder(std::string value) { FDestFolder = std::move(value); }
  const std::string& Encoding() const { return FEncoding; }
  void SetEncoding(std::string value) { FEncoding = std::move(value); }
  // What a session file that names no encoding loads ("ANSI" unless the format says otherwise).
  void SetDefaultEncoding(std::string value) { FDefaultEncoding = std::move(value); }

 private:
  std::string FDestFolder;
  std::string FEncoding;
  std::string FDefaultEncoding = "ANSI";
};

class TFolderContainOptions : public TDestSetContainOptions {
 public:
  // The export options come from the session object factory by the item type.
  explicit TFolderContainOptions(const std::string& itemType);
  ~TFolderContainOptions() override;

  // The folder keys, then the export options' keys.
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(const TDataConvertModel& other) const override;
  // The item's file is DestFolder/<item name>.<format extension>; it takes this encoding and a
  // copy of these format options. Throws when the destination is not a file destination.
  void ConfigItem(TDestOptions& destOptions, const TReferableItems& items) override;
  std::string GetDestDescription() const override { return FFolderOptions.DestFolder(); }

  const std::string& ItemType() const { return FItemType; }
  TDestFolderOptions& FolderOptions() { return FFolderOptions; }
  TFileExportOptions& ExportOptions() const { return *FExportOptions; }

 private:
  std::string FItemType;
  TDestFolderOptions FFolderOptions;
  std::unique_ptr<TFileExportOptions> FExportOptions;
};

class TNItemDestSetOptions : public TDestSetOptions {
 public:
  // The folder part comes from the session object factory by the item type.
  explicit TNItemDestSetOptions(const std::string& itemType);
  ~TNItemDestSetOptions() override;

  // Only the folder part's keys: the items' own file names exist only at run time.
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(const TDataConvertModel& other) const override;
  void Refresh() override { FContainOptions->Refresh(); }
  void ConfigItem(const TReferableItems& items) override;
  std::string GetDestDescription() const override { return FContainOptions->GetDestDescription(); }

  TDestSetContainOptions& ContainOptions() const { return *FContainOptions; }

 private:
  std::unique_ptr<TDestSetContainOptions> FContainOptions;
};

}  // namespace conversion
