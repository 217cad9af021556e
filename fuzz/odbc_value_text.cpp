// The driver's text of numbers, dates, times and timestamps read back into their C types: any
// text is taken or refused without a crash, and what is taken reads back exactly: an integer or
// a double as the C library's own read of the same text gives it (the driver's conversion), a
// date, time or timestamp whose fields printed again give the text back.
#include "FuzzSupport.h"

#include "platform/Odbc_p.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string Printed(const char* format, unsigned a, unsigned b, unsigned c) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64) return 0;  // one value; no plain form is longer
  const std::string text(fuzzing::AsText(data, size));
  using namespace platform::odbc;

  SQLBIGINT integer = 0;
  if (ParseIntegerText(text, integer)) {
    errno = 0;
    char* end = nullptr;
    const long long expected = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || expected != integer)
      fuzzing::Fail("an integer read otherwise than strtoll reads it", text);
  }
  SQLDOUBLE number = 0;
  if (ParseDoubleText(text, number)) {
    char* end = nullptr;
    const double expected = std::strtod(text.c_str(), &end);
    if (*end != '\0' || std::memcmp(&expected, &number, sizeof number) != 0)
      fuzzing::Fail("a double read otherwise than strtod reads it", text);
  }
  SQL_DATE_STRUCT date{};
  if (ParseDateText(text, date) &&
      Printed("%04u-%02u-%02u", static_cast<unsigned>(date.year), date.month, date.day) != text)
    fuzzing::Fail("a date that does not print as its text", text);
  SQL_TIME_STRUCT time{};
  if (ParseTimeText(text, time) &&
      Printed("%02u:%02u:%02u", time.hour, time.minute, time.second) != text)
    fuzzing::Fail("a time that does not print as its text", text);
  SQL_TIMESTAMP_STRUCT stamp{};
  if (ParseTimestampText(text, stamp)) {
    std::string printed =
        Printed("%04u-%02u-%02u", static_cast<unsigned>(stamp.year), stamp.month, stamp.day) +
        Printed(" %02u:%02u:%02u", stamp.hour, stamp.minute, stamp.second);
    if (text.size() > 19) {
      char fraction[16];
      std::snprintf(fraction, sizeof fraction, ".%09u", static_cast<unsigned>(stamp.fraction));
      printed += std::string(fraction).substr(0, text.size() - 19);
      // Digits past the text's were zeros.
      if (std::string(fraction).find_first_not_of('0', text.size() - 19) != std::string::npos)
        fuzzing::Fail("a fraction with digits the text does not have", text);
    }
    if (printed != text) fuzzing::Fail("a timestamp that does not print as its text", text);
  }
  return 0;
}
