// Workbooks as the parts of their packages, for tests that put another program's way into our
// own workbook's parts and read it.
#pragma once

#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/tests/OPCTestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace sscore {

// The text with every match of the pattern replaced; a pattern that matches nothing fails the
// test (the fixture no longer says what it should).
inline std::string Replaced(const std::string& text, const std::string& pattern,
                            const std::string& with) {
  const std::string result = std::regex_replace(text, std::regex(pattern), with);
  EXPECT_NE(result, text) << pattern;
  return result;
}

inline void Read(const ssruntime::TParts& parts, TTessaroon5& book) {
  ssruntime::TMemoryStream bytes;
  ssruntime::BuildZip(parts, bytes);
  book.ReadFromStream(bytes);
}

inline ssruntime::TParts Written(TTessaroon5& book) {
  ssruntime::TMemoryStream bytes;
  book.WriteToStream(bytes);
  return ssruntime::ReadZip(bytes);
}

}  // namespace sscore
