// Export options of the JSON destination: the layout ("JsonFormat") and the name of the array
// of the "Array With Name" layout ("ArrayName").
#pragma once

#include "conversion/UFileExportOptions.h"

#include <string>

namespace exporters {

class TJsonExportOptions : public conversion::TFileExportOptions {
 public:
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // "JsonFormat" defaults to "Array With Name", "ArrayName" to the empty text.
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  // Both settings count: a changed array name alone is a change of the session.
  bool SameAs(const conversion::TDataConvertModel& other) const override;
  void Assign(const conversion::TFileExportOptions& other) override;
  // A new JSON writer, created by its registered name.
  void CreateWriter() override;
  void ConfigureWriter() override;
  // The array takes the item's name.
  void SetDefaultNames(const std::string& itemName) override { FArrayName = itemName; }
  std::string GetDefaultExt() const override { return "json"; }
  // JSON text exchanged between programs is UTF-8 (RFC 8259): readers refuse an 8-bit code page.
  std::string GetDefaultEncoding() const override { return "UTF-8"; }

  const std::string& JsonFormat() const { return FJsonFormat; }
  void SetJsonFormat(std::string value) { FJsonFormat = std::move(value); }
  const std::string& ArrayName() const { return FArrayName; }
  void SetArrayName(std::string value) { FArrayName = std::move(value); }

 private:
  std::string FJsonFormat = "Array With Name";
  std::string FArrayName;
};

}  // namespace exporters
