// The rows of an item as one HTML table with a fixed embedded style sheet, a header row of the
// column names and one table row per record.
#pragma once

#include "conversion/UDataWriter.h"

#include <string>
#include <string_view>

namespace exporters {

class THtmlWriter : public conversion::TFlatFileWriter {
 public:
  // Opens the file and writes the fixed prelude, the character-set line and the header row.
  void BeforeWork() override;
  // The closing tags, the last without a line end, then the file is closed.
  void AfterWork() override;
  void BeginRecord() override {
    ForgetNotedValues();
    Line().assign("<tr>\r\n");
  }
  // Values appear in the order they arrive; the column index is not used.
  void SetValue(int columnIndex, const std::string& value) override;
  void Write() override;

  // Appends the text with "&", "<", ">" and the double quote as entity references, so data
  // can neither break the table nor bring in markup.
  static void AppendEscaped(std::string& out, std::string_view text);
};

}  // namespace exporters
