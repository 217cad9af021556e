/*
 * Checks the workbook manager and the package data behind it. The manager tests need no file: they
 * cover the dates stamped before writing, the escaping of stored text by file version, settings
 * taken from the locale, the cell-by-cell write walk and progress events. The file data tests
 * write a source package to memory, read it, write the kept parts to a second package and reopen
 * that one. Their order matters: the sheets are registered before the unread parts are saved, and
 * those are saved before writing begins.
 */
#include "spreadsheet/core/model/Xc12Manager5.h"

#include "platform/FormatSettings.h"
#include "spreadsheet/core/model/Xc12FileData5.h"
#include "spreadsheet/core/model/Xc12Graphics.h"
#include "spreadsheet/core/styles/Xc12DataSST5.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSOPCXLSX5.h"
#include "spreadsheet/runtime/xpgPSimpleDOM.h"
#include "spreadsheet/runtime/xpgPUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sscore {
namespace {

std::string CoreText(TXc12Manager& manager, std::string_view path) {
  // The path has to name an existing node, since the result is used without a check; created and
  // modified both come with the core template.
  auto* node = manager.GetFileData().GetCoreProperties().Root().FindNode(path, true);
  return node->Text();
}

void SetCoreText(TXc12Manager& manager, std::string_view path, std::string text) {
  manager.GetFileData().GetCoreProperties().Root().FindNode(path, true)->SetText(std::move(text));
}

constexpr std::string_view kCreated = "cp:coreProperties/dcterms:created";
constexpr std::string_view kModified = "cp:coreProperties/dcterms:modified";

TEST(Xc12ManagerTest, BeforeWriteStampsTheTemplateDateOnly) {
  struct TCase {
    const char* Created;
    bool UpdateOnWrite;
    bool CreatedBecomesNow;
  };
  // The created date is replaced only if updating is on and it still equals the template's date.
  // The modified date depends on the switch alone.
  const std::vector<TCase> cases = {
      {"2000-01-01T12:00:00Z", true, true},   // the template's placeholder
      {"2015-06-30T08:15:00Z", true, false},  // a read workbook keeps its own date
      {"1999-12-31T23:00:00Z", true, false},  // however old it is
      {"2000-01-01T12:00:00Z", false, false},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Created);
    TXc12Manager manager(nullptr);
    SetCoreText(manager, kCreated, test.Created);
    manager.GetDocProps().SetUpdateOnWrite(test.UpdateOnWrite);
    const double before = NowUtc();
    manager.BeforeWrite();
    const double created = ssruntime::XmlStrToDateTime(CoreText(manager, kCreated));
    const double modified = ssruntime::XmlStrToDateTime(CoreText(manager, kModified));
    // Dates count in days, so 1/1440 is one minute. That leaves room for the time the call takes
    // and for fractions of a second lost in the text form.
    const double oneMinute = 1.0 / 1440;
    if (test.CreatedBecomesNow)
      EXPECT_NEAR(created, before, oneMinute);
    else
      EXPECT_EQ(CoreText(manager, kCreated), test.Created);
    if (test.UpdateOnWrite)
      EXPECT_NEAR(modified, before, oneMinute);
    else
      EXPECT_EQ(CoreText(manager, kModified), kCoreTemplateDate);
  }
}

TEST(Xc12ManagerTest, ClearBringsTheCoreTemplateBackAndVersionEscapesSharedStrings) {
  TXc12Manager manager(nullptr);
  manager.BeforeWrite();
  // BeforeWrite has just replaced the template date, so it can come back only if Clear really
  // resets the core properties.
  manager.Clear();
  EXPECT_EQ(CoreText(manager, kCreated), kCoreTemplateDate);
  EXPECT_EQ(manager.GetDocProps().GetCreated(), ssruntime::XmlStrToDateTime(kCoreTemplateDate));

  manager.SetVersion(ssruntime::xvExcel97);
  int index = manager.GetSST().AddString("a_x0041_b");
  EXPECT_EQ(manager.GetSST().GetItemText(index), "a_x0041_b");
  manager.Clear();
  // In this version a text that looks like an escape, such as _x0041_, gets its first underscore
  // written as _x005F_. Otherwise reading it back would turn it into the letter A. The older
  // version above stores the text as it is.
  manager.SetVersion(ssruntime::xvExcel2007);
  index = manager.GetSST().AddString("a_x0041_b");
  EXPECT_EQ(manager.GetSST().GetItemText(index), "a_x005F_x0041_b");
}

TEST(Xc12ManagerTest, ModelOwnedTextsAreStoredAsTheFileCarriesThem) {
  struct TCase {
    const char* Text;
    const char* StoredXlsx;
  };
  // In "_x0041_x0042_" the middle underscore closes one pattern and opens the next, so both
  // opening underscores are escaped. "_x41_" has only two digits, is no pattern and stays as it
  // is.
  const TCase cases[] =
      {
          {"a_x0041_b", "a_x005F_x0041_b"},
          {"_x0041_x0042_", "_x005F_x0041_x005F_x0042_"},  // overlapping patterns both
          {"_x005F_", "_x005F_x005F_"},
          {"plain _x41_ text", "plain _x41_ text"},
          {"", ""},
      };
  TXc12Manager manager(nullptr);
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Text);
    manager.SetVersion(ssruntime::xvExcel2007);
    const std::string stored = manager.StoreText(test.Text);
    EXPECT_EQ(stored, test.StoredXlsx);
    EXPECT_EQ(manager.DisplayText(stored), test.Text);  // the API gives out what was put in
    manager.SetVersion(ssruntime::xvExcel97);
    EXPECT_EQ(manager.StoreText(test.Text), test.Text);
    EXPECT_EQ(manager.DisplayText(test.Text), test.Text);
  }
  // A text read from an XLSX part is shown decoded: "_x000D_" is a carriage return.
  manager.SetVersion(ssruntime::xvExcel2007);
  EXPECT_EQ(manager.DisplayText("line_x000D_"), "line\r");
}

TEST(Xc12ManagerTest, PaperSizesSeparatorsAndQuotedNames) {
  // Each row holds the long side, the short side and the expected code. 250 x 176 and even 0 x 0
  // fall back to 9, the code of 297 x 210.
  const int papers[][3] = {{297, 210, 9}, {279, 216, 1}, {356, 216, 5},
                           {420, 297, 8}, {250, 176, 9}, {0, 0, 9}};
  for (const auto& paper : papers)
    EXPECT_EQ(PaperSizeFromMillimetres(paper[0], paper[1]), paper[2])
        << paper[0] << "x" << paper[1];
  // An unknown locale gives 0 and not a fallback size, so a caller can tell that nothing was
  // found.
  EXPECT_EQ(LocalePaperSizeCode("no_SUCH.locale"), 0);
  EXPECT_EQ(LocalePaperSizeCode("C"), 9);

  platform::TFormatSettingsGuard guard;
  // With a decimal comma, array columns are separated by a backslash, since a comma there could
  // not be told from the one in 1,5. Each manager is created after the settings are changed.
  platform::FormatSettings() = {',', ';'};
  TXc12Manager comma(nullptr);
  EXPECT_EQ(comma.ArrayColumnSeparator(), '\\');
  EXPECT_EQ(comma.ListSeparator, ';');
  platform::FormatSettings() = {'.', ','};
  TXc12Manager point(nullptr);
  EXPECT_EQ(point.ArrayColumnSeparator(), ',');
  EXPECT_EQ(point.SeriesName, "Series");

  // Names that could be read as a number or a cell, or that hold a space, an apostrophe or a
  // non-ASCII letter, are quoted, and an inner apostrophe is doubled. Sheet1 stays bare although
  // it is letters and a digit like B12, since no column has five letters.
  const std::pair<const char*, const char*> names[] = {
      {"Sheet1", "Sheet1"}, {"2024", "'2024'"},   {"B12", "'B12'"}, {"a b", "'a b'"},
      {"it's", "'it''s'"},  {"Ärger", "'Ärger'"}, {"Data", "Data"}};
  for (const auto& [name, quoted] : names) EXPECT_EQ(GetQuotedName(name), quoted) << name;
}

// The writer's walk: columns first, then the next row without an event at a row's end; peek
// positions a row without advancing.
TEST(Xc12ManagerTest, DirectWriteWalksTheEventCell) {
  TXc12Manager manager(nullptr);
  TXLSEventCell& cell = manager.GetEventCell();
  cell.FirstCol = 1;
  cell.LastCol = 2;
  cell.FirstRow = 0;
  cell.LastRow = 1;
  // Comes after the bounds are set. It leaves the column at 0, one before FirstCol, so that the
  // first step lands on the first cell.
  cell.Reset();
  std::vector<std::string> fired;
  manager.DoWriteCell(false);  // no handler: nothing moves
  EXPECT_EQ(cell.GetCol(), 0);
  manager.OnWriteCell = [&](TXLSEventCell& current) {
    fired.push_back(std::to_string(current.GetCol()) + ":" + std::to_string(current.GetRow()));
  };
  manager.DoWriteCell(true);
  EXPECT_TRUE(fired.empty());
  EXPECT_EQ(cell.GetCol(), 0);
  std::vector<bool> valid;
  // Seven steps for four cells: steps 1 and 2 fire in row 0, step 3 only marks the row's end,
  // steps 4 and 5 fire in row 1, step 6 ends that row, and step 7 finds nothing more. The row
  // finishes at 2, one past LastRow.
  for (int step = 0; step < 7; ++step) {
    manager.DoWriteCell(false);
    valid.push_back(cell.IsValid());
  }
  EXPECT_EQ(fired, (std::vector<std::string>{"1:0", "2:0", "1:1", "2:1"}));
  EXPECT_EQ(valid, (std::vector<bool>{true, true, false, true, true, false, false}));
  EXPECT_EQ(cell.GetRow(), 2);

  cell.Reset();
  // Positions must move forward, row by row. Repeating 2,0 and going back to 1,0 are refused,
  // while 0,1 passes because its row is later, even though its column lies before FirstCol.
  const std::pair<std::pair<int, int>, bool> positions[] = {
      {{1, 0}, true}, {{2, 0}, true}, {{2, 0}, false}, {{1, 0}, false}, {{0, 1}, true}};
  for (const auto& [position, ok] : positions) {
    cell.SetCol(position.first);
    cell.SetRow(position.second);
    EXPECT_EQ(manager.CheckWriteCellPos(), ok) << position.first << "," << position.second;
  }
  cell.SetStop(true);
  EXPECT_FALSE(cell.IsValid());
}

TEST(Xc12ManagerTest, EventCellValuesTakeTheFormulaTypeAndProgressNeedsATotal) {
  TXLSEventCell cell;
  cell.SetAsFloat(1.5);
  EXPECT_EQ(cell.GetCellType(), xctFloat);
  // With a formula set, the value setters choose the formula form of their type. ClearValue drops
  // the formula, so the boolean set afterwards is a plain one.
  cell.SetFormula("SUM(A1:A2)");
  cell.SetAsString("x");
  EXPECT_EQ(cell.GetCellType(), xctStringFormula);
  cell.SetAsError(ssruntime::errNA);
  EXPECT_EQ(cell.GetCellType(), xctErrorFormula);
  cell.ClearValue();
  EXPECT_EQ(cell.GetCellType(), xctNone);
  EXPECT_FALSE(cell.IsFormula());
  EXPECT_EQ(cell.GetAsString(), "x");  // values stay until overwritten
  cell.SetAsBoolean(true);
  EXPECT_EQ(cell.GetCellType(), xctBoolean);
  EXPECT_TRUE(cell.SetRef("C7"));
  EXPECT_EQ(cell.GetCol(), 2);
  EXPECT_EQ(cell.GetRow(), 6);
  EXPECT_FALSE(cell.SetRef("nope"));

  TXc12Manager manager(nullptr);
  std::vector<std::string> events;
  manager.OnProgress = [&](TXLSProgressType, TXLSProgressState state, double fraction) {
    events.push_back(std::to_string(state) + "@" + std::to_string(fraction));
  };
  // With a total of 0 there is no fraction to report, so Progress stays silent and only the begin
  // and end events are heard. With a total of 4, Progress(1) reports 0.25.
  manager.BeginProgress(xptWrite, 0);
  manager.Progress(5);
  manager.EndProgress();
  manager.BeginProgress(xptWrite, 4);
  manager.Progress(1);
  EXPECT_EQ(events,
            (std::vector<std::string>{"0@0.000000", "2@1.000000", "0@0.000000", "1@0.250000"}));
}

// --- Package data ---------------------------------------------------------------------------

ssruntime::TMemoryStream& Text(ssruntime::TMemoryStream& stream, std::string_view text) {
  // One stream is refilled for many parts; clearing it first keeps the tail of a longer text from
  // staying behind a shorter one.
  stream.Clear();
  stream.WriteBuffer(text.data(), text.size());
  stream.SetPosition(0);
  return stream;
}

constexpr std::string_view kCustomRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/customXml";

// A package of two sheets; the second relates a part no reader consumes; the workbook has a
// calculation chain and, when asked, a theme of its own.
void WriteSource(ssruntime::TMemoryStream& file, bool ownTheme) {
  ssruntime::TOPC_XLSX package;
  package.OpenWrite(file, false);
  ssruntime::TMemoryStream bytes;
  ssruntime::TOPCItem& workbook = package.CreateWorkbook();
  package.WriteItem(workbook, Text(bytes, "<workbook/>"));
  for (int number = 1; number <= 2; ++number) {
    ssruntime::TOPCItem& sheet = package.CreateWorksheet(number);
    package.WriteItem(sheet, Text(bytes, "<worksheet/>"));
    if (number == 2) {
      // The kept part is rId2, behind printer settings that are not kept.
      package.AddPrinterSettings(sheet, Text(bytes, "printer"));
      // The target is relative to the sheet's own part, so this one ends up as
      // xl/custom/item1.bin.
      ssruntime::TOPCItem& custom =
          package.CreateItem(sheet, kCustomRel, "", "../custom/item1.bin");
      package.WriteItem(custom, Text(bytes, std::string("kept\0bytes", 10)));
      package.CloseItem(custom);
    }
    package.CloseItem(sheet);
  }
  ssruntime::TOPCItem& chain =
      package.CreateItem(workbook, ssruntime::kRelCalcChain, "", "calcChain.xml");
  package.WriteItem(chain, Text(bytes, "<calcChain/>"));
  package.CloseItem(chain);
  if (ownTheme) package.CloseItem(package.AddTheme(Text(bytes, "<a:theme name=\"Own\"/>"), 1));
  package.CloseItem(workbook);
  package.Close();
}

std::string ReadPart(ssruntime::TOPC_XLSX& package, const std::string& name) {
  auto stream = package.Adapter().OpenFile(name);
  ssruntime::TMemoryStream copy;
  // A count of 0 copies the whole stream, which the comparisons with complete parts below rely on.
  copy.CopyFrom(*stream, 0);
  return copy.ToString();
}

TEST(Xc12FileDataTest, UnreadPartsAreKeptBySheetAndWrittenBack) {
  for (const bool ownTheme : {false, true}) {
    SCOPED_TRACE(ownTheme);
    ssruntime::TMemoryStream source;
    WriteSource(source, ownTheme);
    source.SetPosition(0);

    TXc12FileData data;
    data.BeginRead(source);
    ssruntime::TOPC_XLSX& reading = data.GetContainer();
    (void)reading.ReadWorkbook();
    for (const char* id : {"rId1", "rId2"}) {
      // The order of registration sets the sheet index: rId1 becomes 0 and rId2 becomes 1, which
      // is how the kept parts are asked for below.
      data.AddSheetId(id);
      (void)reading.OpenWorksheet(id);
      reading.CloseSheet();
    }
    data.SaveUnreadParts();
    // A sheet with nothing to keep gives null rather than an empty list, so callers have to check
    // for it.
    ASSERT_EQ(data.GetSheetParts(0), nullptr);
    ASSERT_NE(data.GetSheetParts(1), nullptr);
    ASSERT_EQ(data.GetSheetParts(1)->Parts.Count(), 1);  // printer settings are not kept
    EXPECT_EQ(data.GetSheetParts(1)->Parts.GetItems(0).Target, "../custom/item1.bin");
    // The calculation chain is not kept, and it must be missing from the written package as well;
    // a theme is kept only if the source has one.
    EXPECT_EQ(data.GetWorkbookParts().FindByRelType(ssruntime::kRelCalcChain), nullptr);
    EXPECT_EQ(data.GetWorkbookParts().FindByRelType(ssruntime::kRelTheme) != nullptr, ownTheme);

    ssruntime::TMemoryStream target;
    data.BeginWrite(target);
    // Fetched again because the container is now the package being written.
    ssruntime::TOPC_XLSX& writing = data.GetContainer();
    ssruntime::TOPCItem& workbook = writing.CreateWorkbook();
    std::vector<ssruntime::TOPCItem*> sheets;
    for (int index = 0; index < 2; ++index) {
      ssruntime::TOPCItem& sheet = writing.CreateWorksheet(index + 1);
      ssruntime::TMemoryStream bytes;
      writing.WriteItem(sheet, Text(bytes, "<worksheet/>"));
      // Kept parts go in before anything new is related to the sheet, while their old ids are
      // still free. A kept rId1 would otherwise clash with a drawing created first.
      data.WriteSheetParts(index, sheet);
      writing.CreateDrawing(sheet, index + 1);
      writing.CloseDrawing();
      writing.CloseItem(sheet);
      sheets.push_back(&sheet);
    }
    ssruntime::TMemoryStream bytes;
    writing.WriteItem(workbook, Text(bytes, "<workbook/>"));
    writing.CloseItem(workbook);
    data.EndWrite();

    target.SetPosition(0);
    ssruntime::TOPC_XLSX written;
    written.Open(target, false);
    // The length 10 is given because the bytes contain a zero; without it the string would end
    // after "kept".
    EXPECT_EQ(ReadPart(written, "xl/custom/item1.bin"), std::string("kept\0bytes", 10));
    // The part keeps the id the sheet refers to it by; the drawing written after it takes
    // another.
    ssruntime::TOPCItem& sheet2 =
        *written.Root().FindOneOfType(ssruntime::kRelOfficeDocument)->FindById("rId2");
    ssruntime::TOPCItem& workbookItem =
        *written.Root().FindOneOfType(ssruntime::kRelOfficeDocument);
    // The part belongs to the second sheet alone, so the first must not have received it too.
    EXPECT_EQ(workbookItem.FindById("rId1")->FindOneOfType(kCustomRel), nullptr);
    ssruntime::TOPCItem* keptItem = sheet2.FindOneOfType(kCustomRel);
    ASSERT_NE(keptItem, nullptr);
    EXPECT_EQ(keptItem->GetRId(), "rId2");
    EXPECT_EQ(keptItem->GetTarget(), "../custom/item1.bin");
    EXPECT_EQ(sheet2.FindOneOfType(ssruntime::kRelDrawing)->GetRId(), "rId1");
    EXPECT_FALSE(written.HasPart("xl/calcChain.xml"));
    // The test writes neither a theme nor core properties itself; the file data adds both, using
    // the built-in theme when the source had none.
    EXPECT_EQ(ReadPart(written, "xl/theme/theme1.xml"),
              ownTheme ? "<a:theme name=\"Own\"/>" : BuiltInTheme());
    EXPECT_NE(ReadPart(written, "docProps/core.xml").find("dcterms:created"), std::string::npos);
  }
}

TEST(Xc12FileDataTest, PartOfAnUnregisteredSheetIsRefused) {
  ssruntime::TMemoryStream source;
  WriteSource(source, false);
  source.SetPosition(0);
  TXc12FileData data;
  data.BeginRead(source);
  // The source also has rId2, which owns a part to keep. With no index registered for that sheet,
  // saving throws instead of losing the part or giving it to another sheet.
  data.AddSheetId("rId1");
  try {
    data.SaveUnreadParts();
    FAIL() << "no exception";
  } catch (const ssruntime::ESpreadsheet& error) {
    EXPECT_STREQ(error.what(), "Unknown OPC sheet id \"rId2\"");
  }
}

}  // namespace
}  // namespace sscore
