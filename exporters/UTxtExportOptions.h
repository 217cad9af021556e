// Export options of the text, CSV and TSV destinations: delimiter, quote, header line, trailing
// delimiter, quoting of numeric columns and replacement of line breaks.
#pragma once

#include "conversion/UFileExportOptions.h"

#include <string>

namespace exporters {

class TTxtExportOptions : public conversion::TFileExportOptions {
 public:
  // "DestDelimiter", "DestQuotedBy", "DestQuotedNumber", "DestHeader", "DestTrailing",
  // "DestReplaceCRLF".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // Older files keep the settings under the keys without "Dest"; such a key is read only when the
  // new key gives the default. FileExt comes from "FileType", else from "DestType".
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  // FileExt does not count.
  bool SameAs(const conversion::TDataConvertModel& other) const override;
  // Every setting, FileExt too.
  void Assign(const conversion::TFileExportOptions& other) override;
  // A new text writer, created by its registered name.
  void CreateWriter() override;
  void ConfigureWriter() override;
  // FileExt, or "txt" when it is empty.
  std::string GetDefaultExt() const override;

  // The quote the writer gets: empty for "None".
  // DestDelimiter; when empty "," for CSV and TAB for TSV. Throws EConversion for another
  // kind of file without one.
  std::string EffectiveDelimiter() const;
  std::string WriterQuote() const { return FQuotedBy == "None" ? std::string() : FQuotedBy; }

  const std::string& Delimiter() const { return FDelimiter; }
  void SetDelimiter(std::string value) { FDelimiter = std::move(value); }
  const std::string& QuotedBy() const { return FQuotedBy; }
  void SetQuotedBy(std::string value) { FQuotedBy = std::move(value); }
  bool QuotedNumber() const { return FQuotedNumber; }
  void SetQuotedNumber(bool value) { FQuotedNumber = value; }
  bool Header() const { return FHeader; }
  void SetHeader(bool value) { FHeader = value; }
  bool Trailing() const { return FTrailing; }
  void SetTrailing(bool value) { FTrailing = value; }
  bool ReplaceCRLF() const { return FReplaceCRLF; }
  void SetReplaceCRLF(bool value) { FReplaceCRLF = value; }
  const std::string& FileExt() const { return FFileExt; }
  void SetFileExt(std::string value) { FFileExt = std::move(value); }

 private:
  std::string FDelimiter;  // a literal text, or "TAB" / "WHITESPACE"
  std::string FQuotedBy;   // "None" means no quoting
  bool FQuotedNumber = false;
  bool FHeader = false;
  bool FTrailing = false;
  bool FReplaceCRLF = false;
  std::string FFileExt;  // "txt", "csv" or "tsv"
};

}  // namespace exporters
