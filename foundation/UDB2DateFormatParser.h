// Date formats and values for DB2's TO_TIMESTAMP: upper-case format elements, FFn fractions.
#pragma once

#include "foundation/UDateFormatParser.h"

namespace foundation {

class TDB2DateFormatParser : public TDateFormatParser {
 public:
  std::string ToEngineFormat(const std::string& format) const override;
  std::string ToEngineFormatEx(const std::string& format, TFieldType fieldType) const override;

 protected:
  void NormalizeValue() override;
  bool LeavesPlainNumericValues() const override { return true; }
};

}  // namespace foundation
