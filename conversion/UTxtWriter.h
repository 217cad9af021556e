// Delimited text (TXT, CSV, TSV): one line per record with a delimiter, an optional quote, an
// optional header line and an optional delimiter after the last field. Also the writer of the
// bad-row file.
#pragma once

#include "conversion/UByteSet.h"
#include "conversion/UDataWriter.h"

#include <string>
#include <string_view>
#include <vector>

namespace conversion {

class TTxtWriter : public TFlatFileWriter {
 public:
  // Opens the file and writes the header line when Header is on.
  void BeforeWork() override;
  void BeginRecord() override {
    ForgetNotedValues();
    Line().clear();
  }
  // Numeric columns go out bare when QuotedNumber is off; every other value is quoted, with
  // the quote doubled inside it and, when ReplaceCRLF is on, each line break (CR LF, CR or LF)
  // made one blank. Without a quote, a value holding the delimiter, a double quote or a line
  // break cannot be read back: EConversion naming the column (a row error).
  void SetValue(int columnIndex, const std::string& value) override;
  void Write() override;

  // "TAB" is a tab, "WHITESPACE" a blank (exact case); any other text is taken as it is.
  void SetDelimiter(const std::string& text);
  void SetDelimiterText(std::string text) { FDelimiter = std::move(text); }
  // The empty text means no quoting.
  void SetQuotedBy(std::string text) { FQuote = std::move(text); }
  void SetQuoteChar(char quote) { FQuote = std::string(1, quote); }
  void SetHeader(bool value) { FHeader = value; }
  void SetTrailing(bool value) { FTrailing = value; }
  void SetQuotedNumber(bool value) { FQuotedNumber = value; }
  void SetReplaceCRLF(bool value) { FReplaceCRLF = value; }

  const std::string& Delimiter() const { return FDelimiter; }
  const std::string& Quote() const { return FQuote; }
  bool Header() const { return FHeader; }
  bool Trailing() const { return FTrailing; }
  bool QuotedNumber() const { return FQuotedNumber; }
  bool ReplaceCRLF() const { return FReplaceCRLF; }

 private:
  // Decided once per file: which columns are written bare.
  void PrepareColumns();
  void AppendCleaned(std::string_view value);
  void CheckUnquoted(int columnIndex, std::string_view value) const;

  std::string FDelimiter;
  std::string FQuote;
  bool FHeader = false;
  bool FTrailing = false;
  bool FQuotedNumber = true;
  bool FReplaceCRLF = true;
  std::vector<char> FBareColumns;  // numeric source columns while QuotedNumber is off
  int FColumnCount = 0;            // destination columns, as prepared
  bool FColumnsPrepared = false;
  TByteSet FSpecialBytes;  // line breaks, the quote, or the delimiter unquoted
};

}  // namespace conversion
