// The run options every session holds: the window of rows to export, the error limit and run
// log, and the large-object settings.
#pragma once

#include "conversion/UDataConvertModel.h"

#include <cstdint>
#include <string>

namespace conversion {

// "LoadRowsType" ("part", any case, selects a window), "LoadRows", "SkipRows".
class TConvertRowsSelectOptions : public TDataConvertModel {
 public:
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(const TDataConvertModel& other) const override;

  const std::string& LoadRowsType() const { return FLoadRowsType; }
  void SetLoadRowsType(std::string value) { FLoadRowsType = std::move(value); }
  int LoadRows() const { return FLoadRows; }
  void SetLoadRows(int value) { FLoadRows = value; }
  int SkipRows() const { return FSkipRows; }
  void SetSkipRows(int value) { FSkipRows = value; }

 private:
  std::string FLoadRowsType;
  int FLoadRows = 0;
  int FSkipRows = 0;
};

// "ErrorsToAllow" (0: no limit; 0 in a new object, 50 when the key is missing) and "LogFile".
class TConvertMiscOptions : public TDataConvertModel {
 public:
  static constexpr int kDefaultErrorsToAllow = 50;  // a session file without the key

  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(const TDataConvertModel& other) const override;

  int ErrorsToAllow() const { return FErrorsToAllow; }
  void SetErrorsToAllow(int value) { FErrorsToAllow = value; }
  const std::string& LogFile() const { return FLogFile; }
  void SetLogFile(std::string value) { FLogFile = std::move(value); }

 private:
  int FErrorsToAllow = 0;
  std::string FLogFile;
};

// "ExportBlob", "ExportClob".
class TLobConvertOptions : public TDataConvertModel {
 public:
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(const TDataConvertModel& other) const override;
  virtual void Assign(const TLobConvertOptions& other);

  bool ExportClob() const { return FExportClob; }
  void SetExportClob(bool value) { FExportClob = value; }
  bool ExportBlob() const { return FExportBlob; }
  void SetExportBlob(bool value) { FExportBlob = value; }

 private:
  bool FExportClob = true;
  bool FExportBlob = false;
};

// Large objects written to files of their own: "ToSeparateFile", "FolderRoot",
// "FolderFileCount" (files per sub-folder).
class TBlobUnloadOptions : public TLobConvertOptions {
 public:
  static constexpr int kDefaultFolderFileCount = 1000;

  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(const TDataConvertModel& other) const override;
  void Assign(const TLobConvertOptions& other) override;

  // FolderRoot/<record div count, 8 digits>/<record, 8 digits>. A count below 1 counts as 1000.
  std::string GetBlobFileBase(std::int64_t record) const;
  // Creates FolderRoot and the record's sub-folder when missing (one level each). Throws naming
  // the folder when it cannot be created.
  void ForceBlobFolder(std::int64_t record) const;

  bool ToSeparateFile() const { return FToSeparateFile; }
  void SetToSeparateFile(bool value) { FToSeparateFile = value; }
  const std::string& FolderRoot() const { return FFolderRoot; }
  void SetFolderRoot(std::string value) { FFolderRoot = std::move(value); }
  int FolderFileCount() const { return FFolderFileCount; }
  void SetFolderFileCount(int value) { FFolderFileCount = value; }

  // The folder of the record's files: FolderRoot + "/" + the eight-digit number of its group.
  std::string SubFolder(std::int64_t record) const;

 private:
  bool FToSeparateFile = false;
  std::string FFolderRoot;
  int FFolderFileCount = 0;
};

}  // namespace conversion
