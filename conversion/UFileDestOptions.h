// The destination of one output file: the file name and encoding, the format's export options,
// the destination columns ("Fields") and the writer made for a run; and the one-output
// destination set around it.
#pragma once

#include "conversion/UDestOptions.h"
#include "conversion/UFileExportOptions.h"

#include <memory>
#include <string>

namespace conversion {

// "DestFile" (read falls back to "DataFile") and "Encoding" (read falls back to "UseUnicode":
// true gives "Unicode"; without either, the format's default encoding).
class TDestFileOptions : public TDataConvertModel {
 public:
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(const TDataConvertModel& other) const override;

  const std::string& DestFile() const { return FDestFile; }
  void SetDestFile(std::string value) { FDestFile = std::move(value); }
  const std::string& Encoding() const { return FEncoding; }
  void SetEncoding(std::string value) { FEncoding = std::move(value); }
  // What a session file that names no encoding loads ("ANSI" unless the format says otherwise).
  void SetDefaultEncoding(std::string value) { FDefaultEncoding = std::move(value); }

 private:
  std::string FDestFile;  // may hold date placeholders, expanded by the writer
  std::string FEncoding;
  std::string FDefaultEncoding = "ANSI";
};

class TFileDestOptions : public TDestOptions {
 public:
  // The export options come from the session object factory by the destination type.
  explicit TFileDestOptions(const std::string& destType);
  ~TFileDestOptions() override;

  // The file keys, the export options' keys, then "Fields".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // A "Fields" entry with fewer than four "#" parts throws
  // "TFileDestOptions.LoadFromFile, Parse Fields Error.".
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(const TDataConvertModel& other) const override;
  void InitParts() override {}
  void FreeParts() override { FExportOptions->FreeWriter(); }
  // The export options make and configure the writer; they own it.
  void CreateDataWriter() override;
  // "File: " + DestFile + " " + the export description.
  std::string GetDestDescription() const override;
  // The file name of DestFile without its folder.
  std::string GetItemName() const override;
  void SetItemName(const std::string& /*name*/) override {}

  const std::string& GetDestFile() const { return FFileOptions.DestFile(); }
  // The file a run writes: DestFile as foundation::UserPath places it ("~/", relative names).
  std::string DestPath() const;
  const std::string& DestType() const { return FDestType; }
  TDestFileOptions& FileOptions() { return FFileOptions; }
  const TDestFileOptions& FileOptions() const { return FFileOptions; }
  TFileExportOptions& ExportOptions() const { return *FExportOptions; }
  // The "Fields" text of the destination columns.
  std::string FieldsText() const;
  // Only the "Fields" key: written, and read when present (the lists stay without it).
  void SaveFields(const std::string& fileName, const std::string& section) const;
  void LoadFields(const std::string& fileName, const std::string& section);

 private:
  std::string FDestType;
  TDestFileOptions FFileOptions;
  std::unique_ptr<TFileExportOptions> FExportOptions;
};

// The destination set of one output; everything goes to its destination options.
class T1ItemDestSetOptions : public TDestSetOptions {
 public:
  using TDestSetOptions::TDestSetOptions;
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // The destination options' keys, then their Refresh.
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(const TDataConvertModel& other) const override;
  void ConfigItem(const TReferableItems& /*items*/) override {}
  std::string GetDestDescription() const override { return DestOptions().GetDestDescription(); }
};

}  // namespace conversion
