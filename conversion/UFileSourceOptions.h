// A file as the source of a run: the file (or the URL to fetch it from) and the file reader's
// settings. Concrete file sources create their reader; this base moves the settings to it.
#pragma once

#include "conversion/USourceOptions.h"

#include <string>

namespace conversion {

class TFileSourceOptions : public TSourceOptions {
 public:
  // The inherited keys, then "SourceFile", "SourceUrl".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // "SourceFile" (or "DataFile" when it is empty) and "SourceUrl"; with a URL the file is
  // downloaded in command-line mode, and in window mode when the file is missing.
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(const TDataConvertModel& other) const override;
  void SetupDataReader() override;
  void ValidateColumnSelection() override {}
  void RefreshTableStruct() override;
  // SourceUrl, or SourceFile without one.
  std::string GetSourceDescription() const override;
  // The file name part of SourceFile.
  std::string GetItemName() const override;
  void SetItemName(const std::string& name) override { SetSourceFile(name); }
  // Kind "url" (any case) sets SourceUrl; other kinds are ignored.
  void SetSourceStoreValue(const std::string& kind, const std::string& value) override;
  // Kind "url": SourceUrl; kind "datafile": SourceFile; otherwise empty.
  std::string GetSourceStoreValue(const std::string& kind) const override;

  // SourceFile := file; the item names := the file name without folder and extension.
  void SetSourceFile(const std::string& file);
  const std::string& GetSourceFile() const { return FSourceFile; }
  const std::string& SourceUrl() const { return FSourceUrl; }
  void SetSourceUrl(std::string value) { FSourceUrl = std::move(value); }
  bool AddFileNameColumn() const { return FAddFileNameColumn; }
  void SetAddFileNameColumn(bool value) { FAddFileNameColumn = value; }
  bool FileNameWithoutExt() const { return FFileNameWithoutExt; }
  void SetFileNameWithoutExt(bool value) { FFileNameWithoutExt = value; }

  // Downloads SourceUrl to SourceFile, logging on "cmdline"; throws "Download exception: " +
  // the downloader's message.
  void DownloadSource();

  // Whether the process runs its windows; the application sets it at start.
  static bool IsGUIMode();
  static void SetGUIMode(bool value);

 private:
  std::string FSourceFile;
  std::string FSourceUrl;
  bool FAddFileNameColumn = false;
  bool FFileNameWithoutExt = false;
};

}  // namespace conversion
