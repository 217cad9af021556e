// Comments, their note drawings and pivot tables through the XLSX writer and reader: what the
// written package holds (read back with the zip reader) and what a read gives the API.
#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/api/XLSComment5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSZip5.h"
#include "spreadsheet/runtime/xpgPSimpleDOM.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace sscore {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A workbook written to memory: its parts by name, and the bytes to read it again.
class TWritten {
 public:
  explicit TWritten(TTessaroon5& workbook) {
    workbook.WriteToStream(FBytes);
    FBytes.SetPosition(0);
    FZip.OpenRead(FBytes);
  }
  std::string Part(const std::string& name) {
    const int index = FZip.IndexOf(name);
    if (index < 0) return "(no part " + name + ")";
    ssruntime::TXLSOwnerStream stream(FZip.GetItems(index));
    std::string text(static_cast<std::size_t>(stream.Size()), '\0');
    stream.ReadBuffer(text.data(), text.size());
    std::erase(text, '\r');
    return text;
  }
  ssruntime::TMemoryStream& Bytes() {
    FBytes.SetPosition(0);
    return FBytes;
  }

 private:
  ssruntime::TMemoryStream FBytes;
  ssruntime::TXLSZipArchive FZip;
};

int Count(const std::string& text, const std::string& what) {
  int count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

TEST(XLSSheetSubParts, NewCommentsGetNotesInADrawingOfTheirSheet) {
  ResetVmlShapeCounter();
  TTessaroon5 workbook;
  workbook.Add();
  TXLSComments& first = workbook.GetItems(0).Comments();
  first.SetAsPlainText(1, 2, "replaced");
  first.SetAsPlainText(1, 2, "second");
  first.SetAsPlainText(0, 0, "literal _x0041_ and tab\t");
  ASSERT_EQ(first.Count(), 2);
  EXPECT_EQ(first.GetItems(first.Find(1, 2)).GetPlainText(), "second");
  // The model keeps the text as the part carries it: a literal escape is escaped.
  EXPECT_EQ(first.GetItems(first.Find(0, 0)).Model().Text, "literal _x005F_x0041_ and tab\t");
  EXPECT_EQ(first.GetItems(0).Model().FontRuns().size(), 1u);
  workbook.GetItems(1).Comments().SetAsPlainText(3, 0, "other sheet");

  TWritten written(workbook);
  const std::string comments = written.Part("xl/comments1.xml");
  EXPECT_THAT(comments, HasSubstr("literal _x005F_x0041_ and tab"));
  EXPECT_THAT(comments, HasSubstr(R"(<comment ref="B3" authorId="0" >)"));
  // The comments without an author share one empty author.
  EXPECT_EQ(Count(comments, "<author"), 2) << comments;
  const std::string vml1 = written.Part("xl/drawings/vmlDrawing1.vml");
  const std::string vml2 = written.Part("xl/drawings/vmlDrawing2.vml");
  EXPECT_EQ(Count(vml1, "ObjectType=\"Note\""), 2) << vml1;
  EXPECT_EQ(Count(vml2, "ObjectType=\"Note\""), 1) << vml2;
  // Each sheet's drawing has its own shape-id block.
  EXPECT_THAT(vml1, HasSubstr(R"(data="1")"));
  EXPECT_THAT(vml2, HasSubstr(R"(data="2")"));
  // The note of B3 sits at its cell, with the default anchor beside it.
  EXPECT_THAT(vml1, HasSubstr("<x:Row>2</x:Row><x:Column>1</x:Column>"));
  EXPECT_THAT(vml1, HasSubstr("<x:Anchor>2, 15, 1, 10, 4, 31, 5, 9</x:Anchor>"));
  EXPECT_THAT(written.Part("xl/worksheets/sheet1.xml"), HasSubstr("<legacyDrawing r:id="));
  EXPECT_THAT(written.Part("xl/worksheets/_rels/sheet2.xml.rels"),
              HasSubstr("../drawings/vmlDrawing2.vml"));

  TTessaroon5 again;
  again.ReadFromStream(written.Bytes());
  EXPECT_EQ(again.NotWritable(), "");
  TXLSComments& read = again.GetItems(0).Comments();
  ASSERT_EQ(read.Count(), 2);
  EXPECT_EQ(read.GetItems(read.Find(0, 0)).GetPlainText(), "literal _x0041_ and tab\t");
  EXPECT_EQ(read.GetItems(read.Find(0, 0)).GetAuthor(), "");
  // The notes moved into their comments: the kept drawing holds the layout and shape type.
  ssruntime::TXpgDOMNode& top = again.GetItems(0).Model().LegacyDrawing().Root().GetItems(0);
  EXPECT_EQ(top.Count(), 2);
  for (int index = 0; index < read.Count(); ++index)
    EXPECT_NE(read.GetItems(index).Model().VmlShape(), nullptr);
  // Written again, each note is there once and the blocks stay apart.
  TWritten twice(again);
  EXPECT_EQ(Count(twice.Part("xl/drawings/vmlDrawing1.vml"), "ObjectType=\"Note\""), 2);
  EXPECT_THAT(twice.Part("xl/drawings/vmlDrawing2.vml"), HasSubstr(R"(data="2")"));
}

TEST(XLSSheetSubParts, AuthorPrefixIsBoldAndAuthorsAreShared) {
  TTessaroon5 workbook;
  TXLSComments& comments = workbook.GetItems(0).Comments();
  comments.SetDefaultAuthor("Ann");
  comments.SetAsPlainText(0, 0, "one");
  comments.SetAsPlainText(0, 1, "two");
  TXLSComment& comment = comments.GetItems(0);
  EXPECT_EQ(comment.GetPlainText(), "Ann:\rone");
  EXPECT_EQ(comment.GetAuthor(), "Ann");
  ASSERT_EQ(comment.Model().FontRuns().size(), 2u);
  EXPECT_EQ(comment.Model().FontRuns()[1].FirstChar, 4u);
  EXPECT_EQ(comments.ModelComments().Authors().Count(), 1u);
  comments.GetItems(1).SetAuthor("ANN");
  EXPECT_EQ(comments.ModelComments().Authors().Count(), 1u);
  comments.Delete(0);
  EXPECT_EQ(comments.Count(), 1);
  EXPECT_EQ(comments.ModelComments().Count(), 1);
  EXPECT_EQ(comments.Find(0, 1), 0);
}

TEST(XLSSheetSubParts, PivotTableNamesItsCacheByTheWorkbookNumber) {
  TTessaroon5 workbook;
  TXc12Manager& manager = workbook.GetManager();
  manager.GetWorkbook().PivotCaches.Add().CacheId = 7;
  TXLSPivotCacheDefinition& cache = manager.GetWorkbook().PivotCaches.Add();
  cache.CacheId = 9;
  TXc12DataWorksheet& sheet = workbook.GetItems(0).Model();
  TXLSPivotTable& linked = sheet.PivotTables.Add();
  linked.Table().LoadFromString(
      R"(<pivotTableDefinition xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
      R"(name="P1" cacheId="9"/>)");
  linked.Cache = &cache;
  TXLSPivotTable& lone = sheet.PivotTables.Add();
  lone.Table().LoadFromString(R"(<pivotTableDefinition name="P2" cacheId="99"/>)");

  TWritten written(workbook);
  EXPECT_THAT(written.Part("xl/pivotTables/pivotTable1.xml"), HasSubstr(R"(cacheId="2")"));
  EXPECT_THAT(written.Part("xl/pivotTables/pivotTable2.xml"), HasSubstr(R"(cacheId="99")"));
  const std::string rels = written.Part("xl/worksheets/_rels/sheet1.xml.rels");
  EXPECT_THAT(rels, HasSubstr("../pivotTables/pivotTable1.xml"));
  EXPECT_THAT(rels, HasSubstr("../pivotTables/pivotTable2.xml"));
  // From xl/pivotTables the workbook's definition lies beside, not below.
  EXPECT_THAT(written.Part("xl/pivotTables/_rels/pivotTable1.xml.rels"),
              HasSubstr(R"(Target="../pivotCache/pivotCacheDefinition2.xml")"));
  EXPECT_THAT(written.Part("xl/pivotTables/_rels/pivotTable2.xml.rels"), HasSubstr("(no part"));

  // Read again, a pivot table whose cache the workbook does not list refuses the write-back.
  TTessaroon5 again;
  again.ReadFromStream(written.Bytes());
  EXPECT_EQ(again.GetItems(0).Model().PivotTables.Count(), 2);
  EXPECT_THAT(again.NotWritable(), HasSubstr("pivotCacheDefinition"));
}

}  // namespace
}  // namespace sscore
