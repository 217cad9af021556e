// What a workbook made from nothing writes without being told: the versions, the view, the page
// margins and the style sheet that every file the exporter creates carries.
#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSZip5.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace sscore {
namespace {

using ::testing::HasSubstr;

// Finds the part by its full name in the package, reads its whole stream into a string of the same
// size and drops the carriage returns, so callers can match plain text.
std::string WrittenPart(ssruntime::TXLSZipArchive& zip, const std::string& name) {
  const int index = zip.IndexOf(name);
  // A missing part comes back as a readable text, so the caller's substring checks fail and print
  // which part was absent.
  if (index < 0) return "(no part " + name + ")";
  ssruntime::TXLSOwnerStream stream(zip.GetItems(index));
  std::string text(static_cast<std::size_t>(stream.Size()), '\0');
  stream.ReadBuffer(text.data(), text.size());
  std::erase(text, '\r');  // the writer ends every tag with one
  return text;
}

TEST(NewWorkbook, WritesTheVersionsViewMarginsAndStylesOfAFileMadeFromScratch) {
  TTessaroon5 book;
  // Only this text is set; whatever else is checked below comes from the defaults.
  book.GetItems(0).SetAsString(0, 0, "x");
  ssruntime::TMemoryStream bytes;
  book.WriteToStream(bytes);
  // The archive is read from the stream just written, so it has to start again at the first byte.
  bytes.SetPosition(0);
  ssruntime::TXLSZipArchive zip;
  zip.OpenRead(bytes);

  const std::string workbook = WrittenPart(zip, "xl/workbook.xml");
  // Matching is exact, down to attribute order and the space before the closing slash.
  EXPECT_THAT(workbook, HasSubstr("<fileVersion appName=\"xl\" lastEdited=\"4\" "
                                  "lowestEdited=\"4\" rupBuild=\"5246\" />"));
  EXPECT_THAT(workbook, HasSubstr("<workbookPr defaultThemeVersion=\"124226\" />"));
  EXPECT_THAT(workbook, HasSubstr("<calcPr calcId=\"125725\" />"));

  const std::string sheet = WrittenPart(zip, "xl/worksheets/sheet1.xml");
  // This spans two tags and matches only because WrittenPart removed the carriage return between
  // them.
  EXPECT_THAT(sheet, HasSubstr("<sheetView tabSelected=\"1\" workbookViewId=\"0\" >"
                               "<selection activeCell=\"A1\" sqref=\"A1\" />"));
  // Page margins are in inches.
  EXPECT_THAT(sheet, HasSubstr("<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" "
                               "bottom=\"0.75\" header=\"0.3\" footer=\"0.3\" />"));

  const std::string styles = WrittenPart(zip, "xl/styles.xml");
  EXPECT_THAT(styles, HasSubstr("<sz val=\"11\" />"));
  EXPECT_THAT(styles, HasSubstr("<name val=\"Calibri\" />"));
  EXPECT_THAT(styles, HasSubstr("<patternFill patternType=\"gray125\" >"));
  EXPECT_THAT(styles, HasSubstr("<cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\" />"));
}

}  // namespace
}  // namespace sscore
