// Workbooks as other programs write them, read and written back: what once changed a user's
// workbook, broke the package or sent rows to another sheet. Each fixture is our own small
// workbook with the other program's way put into its parts.
#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/api/XLSComment5.h"
#include "spreadsheet/runtime/ESpreadsheet.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/tests/OPCTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <variant>

namespace sscore {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Our own workbook: sheet "Big" (A1 "first", A2 "second") and an empty "Other", as parts.
ssruntime::TParts BaseParts() {
  TTessaroon5 book;
  book.GetItems(0).SetName("Big");
  book.GetItems(0).SetAsString(0, 0, "first");
  book.GetItems(0).SetAsString(0, 1, "second");
  book.Add();
  book.GetItems(1).SetName("Other");
  ssruntime::TMemoryStream bytes;
  book.WriteToStream(bytes);
  return ssruntime::ReadZip(bytes);
}

std::string Replaced(const std::string& text, const std::string& pattern, const std::string& with) {
  const std::string result = std::regex_replace(text, std::regex(pattern), with);
  EXPECT_NE(result, text) << pattern;
  return result;
}

void Read(const ssruntime::TParts& parts, TTessaroon5& book) {
  ssruntime::TMemoryStream bytes;
  ssruntime::BuildZip(parts, bytes);
  book.ReadFromStream(bytes);
}

ssruntime::TParts Written(TTessaroon5& book) {
  ssruntime::TMemoryStream bytes;
  book.WriteToStream(bytes);
  return ssruntime::ReadZip(bytes);
}

ssruntime::TParts RoundTrip(const ssruntime::TParts& parts) {
  TTessaroon5 book;
  Read(parts, book);
  return Written(book);
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

// A workbook whose Normal style has the name of its language once came back with a second
// style of builtinId 0, which readers refuse.
TEST(OtherWriters, ALocalizedNormalStyleStaysTheOnlyNormal) {
  for (const char* name : {"Standard", "標準", "표준", "常规"}) {
    SCOPED_TRACE(name);
    ssruntime::TParts parts = BaseParts();
    parts["xl/styles.xml"] =
        Replaced(parts["xl/styles.xml"], "name=\"Normal\"", "name=\"" + std::string(name) + "\"");
    const std::string styles = RoundTrip(parts)["xl/styles.xml"];
    EXPECT_EQ(Count(styles, "builtinId=\"0\""), 1u) << styles;
    EXPECT_THAT(styles, HasSubstr("name=\"" + std::string(name) + "\""));
    EXPECT_THAT(styles, Not(HasSubstr("name=\"Normal\"")));
  }
}

}  // namespace
}  // namespace sscore
