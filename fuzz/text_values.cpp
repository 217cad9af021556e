// The date and number parsers that read exported values: format detection, parsing under a
// detected or named format, the engines' date rewrites and the number notations. Any text must
// give a result or the conversion error, never a crash or a hang.
#include "FuzzSupport.h"

#include "foundation/EConvertError.h"
#include "foundation/UDateFormatDetector.h"
#include "foundation/UDateFormatParser.h"
#include "foundation/UNumberFormatParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;  // one value of a column
  const std::string value(fuzzing::AsText(data, size));
  static const foundation::TDateFormatDetector detector;
  static foundation::TDateFormatParser parser;
  static const foundation::TNumberFormatParser numbers;

  const std::string detected = detector.Detect(value);
  for (const std::string& format :
       {detected, std::string("Auto Detect"), std::string("detect per record"),
        std::string("Excel DateTime"), std::string("yyyy-mm-dd hh:mm:ss")}) {
    try {
      (void)parser.TryParseDateTime(value, format);
      (void)parser.ParseDateTime(value, format);
      (void)parser.PrepareValue(value, format);
    } catch (const foundation::EConvertError&) {
      // a value that names no real date, refused with a message
    }
  }
  (void)parser.DetectFormat(value);

  const foundation::TNumberFormat notation = numbers.GetNumberFormat(value);
  for (const char* mode : {"DB", "SQL"}) {
    try {
      (void)numbers.ToNumberText(value, notation, mode);
    } catch (const foundation::EConvertError&) {
      // a hexadecimal notation that is no hexadecimal number
    }
  }
  return 0;
}
