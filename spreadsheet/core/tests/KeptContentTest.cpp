// Workbooks other programs wrote, read and written back: what the model holds in no terms of its
// own (extension lists, cell metadata links), border sides named start and end, formulas without
// a cached result, formatted shared strings and print settings the file did not have.
#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/styles/Xc12DataSST5.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSZip5.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace sscore {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using TParts = std::map<std::string, std::string>;

TParts Unzip(ssruntime::TMemoryStream& bytes) {
  bytes.SetPosition(0);
  ssruntime::TXLSZipArchive zip;
  zip.OpenRead(bytes);
  TParts parts;
  for (int index = 0; index < zip.Count(); ++index) {
    ssruntime::TXLSOwnerStream stream(zip.GetItems(index));
    std::string text(static_cast<std::size_t>(stream.Size()), '\0');
    stream.ReadBuffer(text.data(), text.size());
    // Without the line breaks the writer puts between tags.
    std::erase(text, '\r');
    std::erase(text, '\n');
    parts[zip.GetItems(index).GetName()] = std::move(text);
  }
  return parts;
}

void Zip(const TParts& parts, ssruntime::TMemoryStream& bytes) {
  ssruntime::TXLSZipArchive zip;
  zip.OpenWrite(bytes);
  for (const auto& [name, text] : parts) {
    ssruntime::TMemoryStream part;
    part.WriteBuffer(text.data(), text.size());
    part.SetPosition(0);
    zip.AddFile(name, part);
  }
  zip.Close();
}

TParts Written(TTessaroon5& book) {
  ssruntime::TMemoryStream bytes;
  book.WriteToStream(bytes);
  return Unzip(bytes);
}

// A new workbook with a number in A1 of its sheet, one part changed by edit, read back.
void ReadEdited(TTessaroon5& read, const std::string& part,
                const std::function<std::string(std::string)>& edit) {
  TTessaroon5 book;
  book.GetItems(0).SetAsFloat(0, 0, 1);
  TParts parts = Written(book);
  ASSERT_EQ(parts.count(part), 1u) << part;
  parts[part] = edit(parts[part]);
  ssruntime::TMemoryStream bytes;
  Zip(parts, bytes);
  bytes.SetPosition(0);
  read.ReadFromStream(bytes);
}

std::string Replaced(std::string text, const std::string& what, const std::string& by) {
  const std::size_t at = text.find(what);
  EXPECT_NE(at, std::string::npos) << what << " in " << text;
  if (at != std::string::npos) text.replace(at, what.size(), by);
  return text;
}

constexpr const char* kSheet = "xl/worksheets/sheet1.xml";

TEST(KeptContentTest, ExtensionListsComeBackInTheirPlaceWithTheirDeclarations) {
  // A data bar of a later edition: the rule names it through its own extension list, the sheet
  // holds it in its extension list; x14 is declared on the sheet's element (as some programs
  // do), xm on the element that uses it.
  const std::string ruleExt =
      "<extLst><ext uri=\"{B025F937-C7B1-47D3-B67F-A62EFF666E3E}\">"
      "<x14:id>{00000000-0000-0000-0000-000000000001}</x14:id></ext></extLst>";
  const std::string sheetExt =
      "<extLst><ext uri=\"{78C0D931-6437-407d-A8EE-F0AAD7539E65}\"><x14:conditionalFormattings>"
      "<x14:conditionalFormatting xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\">"
      "<x14:cfRule type=\"dataBar\" id=\"{00000000-0000-0000-0000-000000000001}\">"
      "<x14:dataBar minLength=\"0\" maxLength=\"100\"><x14:cfvo type=\"autoMin\"/>"
      "<x14:cfvo type=\"autoMax\"/></x14:dataBar></x14:cfRule><xm:sqref>A1:A5</xm:sqref>"
      "</x14:conditionalFormatting></x14:conditionalFormattings></ext></extLst>";
  TTessaroon5 read;
  ReadEdited(read, kSheet, [&](std::string xml) {
    xml = Replaced(xml, "xmlns:r=",
                   "xmlns:x14=\"http://schemas.microsoft.com/office/"
                   "spreadsheetml/2009/9/main\" xmlns:r=");
    xml = Replaced(xml, "<pageMargins",
                   "<conditionalFormatting sqref=\"A1:A5\"><cfRule type=\"dataBar\" "
                   "priority=\"1\"><dataBar><cfvo type=\"min\"/><cfvo type=\"max\"/>"
                   "<color rgb=\"FF638EC6\"/></dataBar>" +
                       ruleExt + "</cfRule></conditionalFormatting><pageMargins");
    return Replaced(xml, "</worksheet>", sheetExt + "</worksheet>");
  });
  ASSERT_EQ(read.NotWritable(), "");
  const std::string xml = Written(read)[kSheet];
  EXPECT_THAT(xml, HasSubstr("xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/"
                             "2009/9/main\""));
  EXPECT_THAT(xml, HasSubstr("<x14:id>{00000000-0000-0000-0000-000000000001}</x14:id>"));
  EXPECT_THAT(xml, HasSubstr("xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\""));
  EXPECT_THAT(xml, HasSubstr("<xm:sqref>A1:A5</xm:sqref>"));
  // The rule's list inside the rule, the sheet's last in the sheet.
  EXPECT_LT(xml.find("<x14:id>"), xml.find("</cfRule>"));
  EXPECT_GT(xml.find("<x14:conditionalFormattings>"), xml.find("<pageMargins"));
  EXPECT_EQ(xml.rfind("</extLst></worksheet>"), xml.size() - 21);

  // And again: what was kept reads and writes the same.
  TTessaroon5 again;
  ssruntime::TMemoryStream bytes;
  read.WriteToStream(bytes);
  bytes.SetPosition(0);
  again.ReadFromStream(bytes);
  EXPECT_EQ(Written(again)[kSheet], xml);
}

TEST(KeptContentTest, BorderSidesNamedStartAndEndAreLeftAndRight) {
  struct TCase {
    std::string Sides;
    std::string Left, Right;  // the styles written back
  };
  const TCase cases[] = {
      {"<start style=\"thin\"/><end style=\"thick\"/>", "thin", "thick"},
      // Both names of a side: left and right hold.
      {"<start style=\"thin\"/><end style=\"thin\"/><left style=\"dashed\"/>"
       "<right style=\"double\"/>",
       "dashed", "double"},
  };
  for (const TCase& c : cases) {
    TTessaroon5 read;
    ReadEdited(read, "xl/styles.xml", [&](std::string xml) {
      return Replaced(xml, "<borders count=\"1\" >",
                      "<borders count=\"2\" ><border>" + c.Sides + "</border>");
    });
    ASSERT_EQ(read.NotWritable(), "") << c.Sides;
    const std::string styles = Written(read)["xl/styles.xml"];
    EXPECT_THAT(styles, HasSubstr("<left style=\"" + c.Left + "\""));
    EXPECT_THAT(styles, HasSubstr("<right style=\"" + c.Right + "\""));
  }
}

TEST(KeptContentTest, CellLinksFormulasWithoutResultsAndPaperSizeAsRead) {
  TTessaroon5 read;
  ReadEdited(read, kSheet, [](std::string xml) {
    // The page setup the new workbook had goes: the file has none.
    const std::size_t setup = xml.find("<pageSetup");
    xml.erase(setup, xml.find("/>", setup) + 2 - setup);
    return Replaced(xml, "</row>",
                    "<c r=\"B1\" cm=\"1\"><f t=\"array\" ref=\"B1:B2\">SEQUENCE(2)</f><v>1</v>"
                    "</c><c r=\"C1\" vm=\"2\" t=\"e\"><v>#VALUE!</v></c>"
                    "<c r=\"D1\"><f>SUM(A1:A1)</f></c><c r=\"E1\" ph=\"1\" t=\"str\">"
                    "<f>\"a\"</f><v></v></c></row>");
  });
  ASSERT_EQ(read.NotWritable(), "");
  const std::string xml = Written(read)[kSheet];
  EXPECT_THAT(xml, HasSubstr("<c r=\"B1\" cm=\"1\" >"));
  EXPECT_THAT(xml, HasSubstr("<c r=\"C1\" t=\"e\" vm=\"2\" >"));
  EXPECT_THAT(xml, HasSubstr("<c r=\"E1\" t=\"str\" ph=\"1\" >"));
  // No cached result: none is made up.
  EXPECT_THAT(xml, HasSubstr("<c r=\"D1\" ><f>SUM(A1:A1)</f></c>"));
  EXPECT_THAT(xml, Not(HasSubstr("paperSize")));

  // A result set through the program is written again.
  TXLSCellItem item;
  read.GetItems(0).Cells().FindCell(3, 0, item);
  read.GetItems(0).Cells().SetFormulaNumResult(item, 3, 5, 0);
  EXPECT_THAT(Written(read)[kSheet], HasSubstr("<c r=\"D1\" ><f>SUM(A1:A1)</f><v>5</v></c>"));
}

TEST(KeptContentTest, FormattedSharedStringsKeepTheirRuns) {
  TTessaroon5 book;
  book.GetItems(0).SetAsString(0, 0, "plain");
  TParts parts = Written(book);
  // One entry in red bold after plain text, one run of a phonetic guide left aside.
  parts["xl/sharedStrings.xml"] =
      Replaced(parts["xl/sharedStrings.xml"], "<si><t>plain</t></si>",
               "<si><r><t>pla</t></r><r><rPr><b/><color rgb=\"FFFF0000\"/><sz val=\"11\"/>"
               "<rFont val=\"Calibri\"/></rPr><t>in</t></r></si>");
  ssruntime::TMemoryStream bytes;
  Zip(parts, bytes);
  bytes.SetPosition(0);
  TTessaroon5 read;
  read.ReadFromStream(bytes);
  ASSERT_TRUE(read.GetManager().GetSST().IsFormatted(0));
  EXPECT_EQ(read.GetManager().GetSST().GetDisplayText(0), "plain");
  const std::string sst = Written(read)["xl/sharedStrings.xml"];
  EXPECT_THAT(sst, HasSubstr("<t>pla</t>"));
  EXPECT_THAT(sst, HasSubstr("<b/>"));
  EXPECT_THAT(sst, HasSubstr("rgb=\"FFFF0000\""));
  EXPECT_THAT(sst, HasSubstr("<t>in</t>"));
}

}  // namespace
}  // namespace sscore
