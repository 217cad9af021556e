// The BIFF8 writer: RK forms, and workbooks written through the component and read back by the
// engine's own reader (other readers check the files in the sstool and end-to-end tests).
#include "spreadsheet/xls/BIFF_Write5.h"

#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/api/XLSSheetData5.h"
#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12DefinedNames5.h"
#include "spreadsheet/core/model/Xc12Hyperlinks5.h"
#include "spreadsheet/runtime/BIFF_Utils5.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/xls/BIFF_Stream5.h"
#include "spreadsheet/xls/XlsEngine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace ssxls {
namespace {

std::uint64_t Bits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

TEST(XlsWriteRK, FormsAreTakenOnlyWhenTheyGiveTheValueBack) {
  struct TCase {
    double Value;
    bool Encodes;
    std::uint32_t RK;  // checked when not 0
  };
  const TCase cases[] = {
      {1, true, 0x3FF00000},
      {2, true, 0x40000000},
      {3, true, 0x40080000},
      {123'456'789, true, 0x1D6F3456},
      {0.1, true, 0x40240001},
      {1.23, true, 0x405EC001},
      {-0.5, true, 0},
      {1e10, false, 0},
      {0.001, false, 0},
      // x * 100 is integral, but dividing it by 100 gives a neighbour of x.
      {-1825.1200000000001, false, 0},
      {-2038.8999999999999, false, 0},
      {-659.5600000000001, false, 0},
  };
  for (const TCase& c : cases) {
    std::uint32_t rk = 0;
    EXPECT_EQ(EncodeRK(c.Value, rk), c.Encodes) << c.Value;
    if (!c.Encodes) continue;
    if (c.RK != 0) {
      EXPECT_EQ(rk, c.RK) << c.Value;
    }
    EXPECT_EQ(Bits(ssruntime::RKToFloat(static_cast<std::int32_t>(rk))), Bits(c.Value)) << c.Value;
  }
}

class XlsWrite : public ::testing::Test {
 protected:
  void SetUp() override { RegisterXlsEngine(); }

  // A fresh xls workbook with the first sheet named.
  static void NewBook(sscore::TTessaroon5& book, const std::string& name) {
    book.SetVersion(ssruntime::xvExcel97);
    book.GetItems(0).SetName(name);
  }

  static void ReadBack(sscore::TTessaroon5& from, sscore::TTessaroon5& to) {
    ssruntime::TMemoryStream stream;
    from.WriteToStream(stream);
    stream.SetPosition(0);
    to.ReadFromStream(stream);
  }

  // Writes the book into `out` and opens `stream` on it to read its records one by one.
  static void WriteForRecords(sscore::TTessaroon5& book, ssruntime::TMemoryStream& out,
                              TXLSStream& stream) {
    book.WriteToStream(out);
    out.SetPosition(0);
    stream.SetSourceStream(&out);
    ASSERT_EQ(stream.OpenRead(""), ssruntime::xvExcel97);
  }

  static std::string WriteError(sscore::TTessaroon5& book) {
    ssruntime::TMemoryStream stream;
    try {
      book.WriteToStream(stream);
    } catch (const std::exception& error) {
      return error.what();
    }
    return "";
  }
};

// Values, runs of RK numbers broken by texts, numbers that RK cannot hold, texts long enough to
// go on in CONTINUE records, and sheet order all come back.
TEST_F(XlsWrite, ValuesAndSheetsComeBack) {
  sscore::TTessaroon5 book;
  NewBook(book, "Data");
  sscore::TXLSWorksheet& data = book.GetItems(0);
  const double numbers[] = {1, 2, 3, -1825.1200000000001, 0.1, 1e10, 123'456'789, -0.5};
  for (int col = 0; col < 8; ++col) data.SetAsFloat(col, 0, numbers[col]);
  data.SetAsString(3, 1, "between");
  data.SetAsFloat(2, 1, 7);
  data.SetAsFloat(4, 1, 9);
  // 3,000 texts, half of them UTF-16, fill several SST records.
  for (int row = 2; row < 3002; ++row)
    data.SetAsString(0, row,
                     (row % 2 == 0 ? "text " : "tekst \xE6\x97\xA5 ") + std::to_string(row));
  const std::string longText(20000, 'x');
  data.SetAsString(1, 2, longText + "\xE2\x82\xAC");
  data.SetAsString(2, 2, std::string(20000, 'y'));  // 8-bit characters over three records
  book.Add().SetName("Second");
  book.GetItems(1).SetAsString(255, 65535, "corner");

  sscore::TTessaroon5 back;
  ReadBack(book, back);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.GetItems(0).GetName(), "Data");
  EXPECT_EQ(back.GetItems(1).GetName(), "Second");
  sscore::TXLSWorksheet& read = back.GetItems(0);
  for (int col = 0; col < 8; ++col) {
    sscore::TXLSCellItem item;
    ASSERT_TRUE(read.Cells().TryFindCell(col, 0, item)) << col;
    EXPECT_EQ(Bits(sscore::TXLSCellMMU::GetFloat(item)), Bits(numbers[col])) << col;
  }
  EXPECT_EQ(read.GetAsString(3, 1), "between");
  EXPECT_EQ(read.GetAsString(2, 1), "7");
  EXPECT_EQ(read.GetAsString(4, 1), "9");
  for (int row = 2; row < 3002; ++row)
    ASSERT_EQ(read.GetAsString(0, row),
              (row % 2 == 0 ? "text " : "tekst \xE6\x97\xA5 ") + std::to_string(row));
  EXPECT_EQ(read.GetAsString(1, 2), longText + "\xE2\x82\xAC");
  EXPECT_EQ(read.GetAsString(2, 2), std::string(20000, 'y'));
  EXPECT_EQ(back.GetItems(1).GetAsString(255, 65535), "corner");
}

// Names whose sheet went (a replace deletes it) stand for no cells any more: a definition that
// compiles with its #REF! constants keeps its form, any other is written as #REF!, and a name
// that never pointed at that sheet keeps its definition.
TEST_F(XlsWrite, NamesThatLostTheirSheetAreWrittenAsTheError) {
  sscore::TTessaroon5 book;
  NewBook(book, "Keep");
  book.Add().SetName("Gone");
  book.GetItems(0).SetAsFloat(0, 0, 1);
  book.AddName("Whole", "Gone!$A$1", -1);
  book.AddName("Offset", "OFFSET(Gone!$A$1,3,Gone!$B$1)", -1);
  book.AddName("Union", "Gone!$A$1,Gone!$B$2", -1);
  book.AddName("Kept", "Keep!$A$1", -1);
  book.Delete(1, 1);

  sscore::TTessaroon5 back;
  ReadBack(book, back);
  std::vector<std::string> names;
  const sscore::TXc12DefinedNames& read = back.GetManager().GetWorkbook().DefinedNames();
  for (int index = 0; index < read.Count(); ++index)
    names.push_back(read.GetItems(index).GetName() + "=" + read.GetItems(index).GetContent());
  EXPECT_EQ(names, (std::vector<std::string>{"Whole=#REF!", "Offset=OFFSET(#REF!,3,#REF!)",
                                             "Union=#REF!", "Kept=Keep!$A$1"}));
}

// What an xls sheet cannot hold fails the write, naming the sheet and the cell; nothing is
// dropped in silence.
TEST_F(XlsWrite, CellsAndTextsBeyondTheXlsBoundsAreRefused) {
  struct TCase {
    int Col;
    int Row;
    std::size_t TextLength;
    const char* Message;
  };
  const TCase cases[] = {
      {0, 65536, 1,
       "Cell A65537 of sheet \"Big\" lies beyond the last row (65536) or column (IV) of an xls "
       "sheet"},
      {256, 0, 1,
       "Cell IW1 of sheet \"Big\" lies beyond the last row (65536) or column (IV) of an xls "
       "sheet"},
      {2, 4, 32768,
       "The text of cell C5 of sheet \"Big\" is longer than the 32767 characters an xls cell "
       "holds"},
  };
  for (const TCase& c : cases) {
    sscore::TTessaroon5 book;
    NewBook(book, "Big");
    book.GetItems(0).SetAsString(c.Col, c.Row, std::string(c.TextLength, 'y'));
    EXPECT_EQ(WriteError(book), c.Message);
  }
  // 32,767 characters are what a cell holds.
  sscore::TTessaroon5 book;
  NewBook(book, "Big");
  book.GetItems(0).SetAsString(2, 4, std::string(32767, 'y'));
  sscore::TTessaroon5 back;
  ReadBack(book, back);
  EXPECT_EQ(back.GetItems(0).GetAsString(2, 4).size(), 32767u);
}

// BOUNDSHEET offsets point at each sheet's BOF, the globals hold one PROTECT, and the shared
// strings' count is the number of strings.
TEST_F(XlsWrite, StreamLayout) {
  sscore::TTessaroon5 book;
  NewBook(book, "One");
  book.GetItems(0).SetAsString(0, 0, "a");
  book.Add().SetName("Two");
  book.GetItems(1).SetAsString(0, 0, "b");
  ssruntime::TMemoryStream out;
  TXLSStream stream(nullptr);
  ASSERT_NO_FATAL_FAILURE(WriteForRecords(book, out, stream));
  std::vector<std::uint32_t> offsets;
  std::vector<std::int64_t> bofs;
  int protects = 0;
  bool inGlobals = true;
  TBIFFHeader header;
  std::vector<std::uint8_t> data;
  while (true) {
    const std::int64_t at = stream.GetPosition();
    if (stream.ReadHeader(header) < 4) break;
    data.resize(header.Length);
    ASSERT_EQ(stream.Read(data.data(), data.size()), data.size());
    if (header.RecID == 0x0085)
      offsets.push_back(
          static_cast<std::uint32_t>(data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24));
    if (header.RecID == 0x0809 && !(data[2] == 5 && data[3] == 0)) bofs.push_back(at);
    if (header.RecID == 0x0012 && inGlobals) ++protects;
    if (header.RecID == 0x00FC) {
      EXPECT_EQ(data[4] | data[5] << 8, 2);
    }
    if (header.RecID == 0x000A) inGlobals = false;
  }
  stream.Close();
  ASSERT_EQ(offsets.size(), 2u);
  ASSERT_EQ(bofs.size(), 2u);
  EXPECT_EQ(offsets[0], bofs[0]);
  EXPECT_EQ(offsets[1], bofs[1]);
  EXPECT_EQ(protects, 1);
}

// A row's cell records follow the order of its columns, whatever runs of numbers and blanks
// wait to be written around a number RK can not hold: readers that meet a column before one
// they had must place the cell among the others.
TEST_F(XlsWrite, CellRecordsOfARowFollowItsColumns) {
  sscore::TTessaroon5 book;
  NewBook(book, "Data");
  sscore::TXLSWorksheet& data = book.GetItems(0);
  data.SetAsFloat(0, 0, 1);
  data.SetAsFloat(1, 0, 2);
  data.SetAsFloat(2, 0, 1 / 7.0);
  data.Cells().SetBlank(3, 0, 0);
  data.Cells().SetBlank(4, 0, 0);
  data.SetAsFloat(5, 0, 3);
  data.Cells().SetBlank(6, 0, 0);
  data.SetAsString(7, 0, "t");
  data.SetAsFloat(8, 0, 1 / 3.0);
  data.SetAsFloat(9, 0, 4);
  ssruntime::TMemoryStream out;
  TXLSStream stream(nullptr);
  ASSERT_NO_FATAL_FAILURE(WriteForRecords(book, out, stream));
  const std::map<std::uint16_t, std::string> kinds = {{0x00BD, "MULRK"},  {0x027E, "RK"},
                                                      {0x0203, "NUMBER"}, {0x00BE, "MULBLANK"},
                                                      {0x0201, "BLANK"},  {0x00FD, "LABELSST"}};
  std::vector<std::string> cells;
  TBIFFHeader header;
  while (stream.ReadHeader(header) >= 4) {
    std::vector<std::uint8_t> record(header.Length);
    ASSERT_EQ(stream.Read(record.data(), record.size()), record.size());
    const auto kind = kinds.find(header.RecID);
    if (kind != kinds.end())
      cells.push_back(kind->second + " " + std::to_string(record[2] | record[3] << 8));
  }
  stream.Close();
  EXPECT_THAT(cells, ::testing::ElementsAre("MULRK 0", "NUMBER 2", "MULBLANK 3", "RK 5", "BLANK 6",
                                            "LABELSST 7", "NUMBER 8", "RK 9"));
}

// A shared string that reaches the end of the SST record inside a surrogate pair goes on in
// the CONTINUE record with the whole pair: once the pair was cut, and other readers refused the
// workbook or cut the text.
TEST_F(XlsWrite, SharedStringsNeverSplitASurrogatePair) {
  // The SST record holds 8,224 bytes: its counts (8), the string's header (3) and 4,106
  // characters of two bytes, the last of them the emoji's first half.
  const std::string emoji = "\xF0\x9F\x98\x80";
  const std::string text = std::string(4105, 'a') + emoji + "z";
  sscore::TTessaroon5 book;
  NewBook(book, "Data");
  book.GetItems(0).SetAsString(0, 0, text);
  ssruntime::TMemoryStream out;
  TXLSStream stream(nullptr);
  ASSERT_NO_FATAL_FAILURE(WriteForRecords(book, out, stream));
  std::vector<std::vector<std::uint8_t>> strings;  // the SST and the CONTINUE records after it
  TBIFFHeader header;
  while (stream.ReadHeader(header) >= 4) {
    std::vector<std::uint8_t> data(header.Length);
    ASSERT_EQ(stream.Read(data.data(), data.size()), data.size());
    if (header.RecID == 0x00FC || (header.RecID == 0x003C && !strings.empty()))
      strings.push_back(std::move(data));
    else if (!strings.empty())
      break;
  }
  stream.Close();
  ASSERT_EQ(strings.size(), 2u);
  const std::vector<std::uint8_t>& sst = strings[0];
  ASSERT_EQ(sst.size(), 8u + 3u + 4105u * 2u);  // the pair's room is left empty
  EXPECT_EQ(sst[sst.size() - 2], 'a');
  const std::vector<std::uint8_t>& rest = strings[1];
  ASSERT_EQ(rest.size(), 1u + 3u * 2u);
  EXPECT_EQ(rest[0], 1);  // the characters go on as UTF-16
  EXPECT_EQ(rest[1] | rest[2] << 8, 0xD83D);
  EXPECT_EQ(rest[3] | rest[4] << 8, 0xDE00);

  sscore::TTessaroon5 back;
  ReadBack(book, back);
  EXPECT_EQ(back.GetItems(0).GetAsString(0, 0), text);
}

namespace sheetsettings {

struct TLinkCase {
  std::uint8_t Kind;
  std::string Address;
  std::string Location;
  std::string Display;
  std::string Tooltip;
  std::string Frame;
};

void AddLink(sscore::TXc12DataWorksheet& sheet, int row, const TLinkCase& c) {
  sscore::TXc12Hyperlink& link = sheet.Hyperlinks().AddHyperlink();
  link.SetArea(0, row, 1, row);
  link.SetStoredAddress(c.Address);
  link.SetKind(c.Kind);
  link.SetLinkKind(c.Kind);
  link.SetLocation(c.Location);
  link.SetDisplay(c.Display);
  link.SetTooltip(c.Tooltip);
  link.SetTargetFrame(c.Frame);
}

}  // namespace sheetsettings

// Print options, page setup, margins (a margin of 0 included), header and footer, page breaks,
// page and outline flags, panes of each state, selections of several areas, merged cells and
// hyperlinks of every kind go through the records and come back into the model unchanged;
// a sheet without printer data stays without.
TEST_F(XlsWrite, SheetSettingsComeBack) {
  using namespace sheetsettings;
  sscore::TTessaroon5 book;
  NewBook(book, "Set");
  book.Add().SetName("Split");
  book.Add().SetName("Plain");
  sscore::TXc12DataWorksheet& sheet = book.GetItems(0).Model();
  sheet.PrintOptions.Headings = true;
  sheet.PrintOptions.GridLines = true;
  sheet.PrintOptions.GridLinesSet = false;
  sheet.PrintOptions.HorizontalCentered = true;
  sscore::TXc12PageSetup& setup = sheet.PageSetup;
  setup.PaperSize = 9;
  setup.Scale = 85;
  setup.FirstPageNumber = 3;
  setup.UseFirstPageNumber = true;
  setup.FitToWidth = 2;
  setup.FitToHeight = 0;
  setup.Orientation = sscore::kOrientationLandscape;
  setup.PageOrder = sscore::kPageOrderOverThenDown;
  setup.BlackAndWhite = true;
  setup.CellComments = sscore::kCellCommentsAtEnd;
  setup.Errors = sscore::kPrintErrorsDash;
  setup.HorizontalDpi = setup.VerticalDpi = 300;
  setup.Copies = 2;
  sheet.PageMargins.Left = 0;
  sheet.PageMargins.Right = 0.4;
  sheet.PageMargins.Top = 1.25;
  sheet.PageMargins.Bottom = 0.6;
  sheet.PageMargins.Header = 0.2;
  sheet.PageMargins.Footer = 0.35;
  sheet.HeaderFooter.OddHeader = "&CKopf &P \xE2\x82\xAC\xE6\x97\xA5";
  sheet.HeaderFooter.OddFooter = "&RFuss";
  sscore::TXc12Break& rowBreak = sheet.RowBreaks.Add();
  rowBreak.Id = 20;
  rowBreak.Max = 255;
  sscore::TXc12Break& colBreak = sheet.ColBreaks.Add();
  colBreak.Id = 3;
  colBreak.Max = 65535;
  sheet.SheetPr.PageSetUpPr.FitToPage = true;
  sheet.SheetPr.OutlinePr.SummaryBelow = false;
  sscore::TXc12SheetView& view = sheet.SheetViews.GetItems(0);
  view.ShowGridLines = false;
  view.ZoomScaleNormal = 80;
  view.Pane.Present = true;
  view.Pane.State = sscore::kPaneFrozen;
  view.Pane.XSplit = 1;
  view.Pane.YSplit = 2;
  view.Pane.TopLeftCell = {2, 2, 1, 1};
  view.Pane.ActivePane = sscore::kPaneBottomRight;
  view.Selections.Clear();
  sscore::TXc12Selection& selection = view.Selections.Add();
  selection.Pane = sscore::kPaneBottomRight;
  selection.ActiveCol = 2;
  selection.ActiveRow = 4;
  selection.ActiveCellId = 1;
  ASSERT_TRUE(selection.Sqref.SetAsString("A3:B4 C5 D7:F9"));
  sheet.MergedCells().AddArea({9, 10, 0, 2});
  const TLinkCase links[] = {
      {sscore::kHyperlinkUrl, "https://example.com/a?b=1", "part", "Web", "Tip \xE2\x82\xAC", ""},
      {sscore::kHyperlinkFile, "..\\..\\a.xls", "Sheet1!A1", "", "", "_blank"},
      {sscore::kHyperlinkFile, "C:\\Daten\\b\xC3\xA4r.xls", "", "", "", ""},
      {sscore::kHyperlinkNetworkPath, "\\\\server\\share\\c.xls", "", "UNC", "", ""},
      {sscore::kHyperlinkWorkbook, "Split!B2", "Split!B2", "Inside", "", ""},
  };
  for (std::size_t at = 0; at < std::size(links); ++at)
    AddLink(sheet, 20 + static_cast<int>(at), links[at]);
  sscore::TXc12Pane& split = book.GetItems(1).Model().SheetViews.GetItems(0).Pane;
  split.Present = true;
  split.State = sscore::kPaneSplit;
  split.XSplit = 2400;
  split.YSplit = 1200;
  split.TopLeftCell = {6, 6, 3, 3};
  split.ActivePane = sscore::kPaneTopRight;
  book.GetItems(2).Model().PageSetup.PaperSize = 0;
  book.GetItems(2).Model().PageSetup.Orientation = sscore::kOrientationDefault;

  sscore::TTessaroon5 back;
  ReadBack(book, back);
  ASSERT_EQ(back.Count(), 3);
  const sscore::TXc12DataWorksheet& read = back.GetItems(0).Model();
  EXPECT_TRUE(read.PrintOptions.Headings);
  EXPECT_TRUE(read.PrintOptions.GridLines);
  EXPECT_FALSE(read.PrintOptions.GridLinesSet);
  EXPECT_TRUE(read.PrintOptions.HorizontalCentered);
  EXPECT_FALSE(read.PrintOptions.VerticalCentered);
  const sscore::TXc12PageSetup& got = read.PageSetup;
  EXPECT_EQ(got.PaperSize, 9u);
  EXPECT_EQ(got.Scale, 85u);
  EXPECT_EQ(got.FirstPageNumber, 3u);
  EXPECT_TRUE(got.UseFirstPageNumber);
  EXPECT_EQ(got.FitToWidth, 2u);
  EXPECT_EQ(got.FitToHeight, 0u);
  EXPECT_EQ(got.Orientation, sscore::kOrientationLandscape);
  EXPECT_EQ(got.PageOrder, sscore::kPageOrderOverThenDown);
  EXPECT_TRUE(got.BlackAndWhite);
  EXPECT_FALSE(got.Draft);
  EXPECT_EQ(got.CellComments, sscore::kCellCommentsAtEnd);
  EXPECT_EQ(got.Errors, sscore::kPrintErrorsDash);
  EXPECT_EQ(got.HorizontalDpi, 300u);
  EXPECT_EQ(got.Copies, 2u);
  EXPECT_EQ(read.PageMargins.Left, 0);
  EXPECT_EQ(read.PageMargins.Right, 0.4);
  EXPECT_EQ(read.PageMargins.Top, 1.25);
  EXPECT_EQ(read.PageMargins.Bottom, 0.6);
  EXPECT_EQ(read.PageMargins.Header, 0.2);
  EXPECT_EQ(read.PageMargins.Footer, 0.35);
  EXPECT_EQ(read.HeaderFooter.OddHeader, sheet.HeaderFooter.OddHeader);
  EXPECT_EQ(read.HeaderFooter.OddFooter, "&RFuss");
  ASSERT_EQ(read.RowBreaks.Count(), 1);
  EXPECT_EQ(read.RowBreaks.GetItems(0).Id, 20u);
  EXPECT_EQ(read.RowBreaks.GetItems(0).Max, 255u);
  ASSERT_EQ(read.ColBreaks.Count(), 1);
  EXPECT_EQ(read.ColBreaks.GetItems(0).Id, 3u);
  EXPECT_EQ(read.ColBreaks.GetItems(0).Max, 65535u);
  EXPECT_TRUE(read.SheetPr.PageSetUpPr.FitToPage);
  EXPECT_FALSE(read.SheetPr.OutlinePr.SummaryBelow);
  EXPECT_TRUE(read.SheetPr.OutlinePr.SummaryRight);

  const sscore::TXc12SheetView& readView = read.SheetViews.GetItems(0);
  EXPECT_FALSE(readView.ShowGridLines);
  EXPECT_EQ(readView.ZoomScaleNormal, 80);
  EXPECT_TRUE(readView.Pane.Present);
  EXPECT_EQ(readView.Pane.State, sscore::kPaneFrozen);
  EXPECT_EQ(readView.Pane.XSplit, 1);
  EXPECT_EQ(readView.Pane.YSplit, 2);
  EXPECT_EQ(readView.Pane.TopLeftCell.Row1, 2);
  EXPECT_EQ(readView.Pane.TopLeftCell.Col1, 1);
  EXPECT_EQ(readView.Pane.ActivePane, sscore::kPaneBottomRight);
  ASSERT_EQ(readView.Selections.Count(), 1);
  const sscore::TXc12Selection& readSelection = readView.Selections.GetItems(0);
  EXPECT_EQ(readSelection.Pane, sscore::kPaneBottomRight);
  EXPECT_EQ(readSelection.ActiveCol, 2);
  EXPECT_EQ(readSelection.ActiveRow, 4);
  EXPECT_EQ(readSelection.ActiveCellId, 1);
  EXPECT_EQ(readSelection.Sqref.GetAsString(), "A3:B4 C5 D7:F9");

  ASSERT_EQ(read.MergedCells().Count(), 1);
  EXPECT_EQ(read.MergedCells().Items(0).GetAsString(), "A10:C11");
  ASSERT_EQ(read.Hyperlinks().Count(), static_cast<int>(std::size(links)));
  for (std::size_t at = 0; at < std::size(links); ++at) {
    const sscore::TXc12Hyperlink& link = read.Hyperlinks().Items(static_cast<int>(at));
    const TLinkCase& c = links[at];
    EXPECT_EQ(link.GetRow1(), 20 + static_cast<int>(at)) << at;
    EXPECT_EQ(link.GetCol2(), 1) << at;
    EXPECT_EQ(link.Kind(), c.Kind) << at;
    EXPECT_EQ(link.Address(), c.Address) << at;
    EXPECT_EQ(link.Location(), c.Location) << at;
    EXPECT_EQ(link.Display(), c.Display) << at;
    EXPECT_EQ(link.Tooltip(), c.Tooltip) << at;
    EXPECT_EQ(link.TargetFrame(), c.Frame) << at;
  }

  // A split pane keeps its offsets in twentieths of a point.
  const sscore::TXc12Pane& readSplit = back.GetItems(1).Model().SheetViews.GetItems(0).Pane;
  EXPECT_TRUE(readSplit.Present);
  EXPECT_EQ(readSplit.State, sscore::kPaneSplit);
  EXPECT_EQ(readSplit.XSplit, 2400);
  EXPECT_EQ(readSplit.YSplit, 1200);
  EXPECT_EQ(readSplit.TopLeftCell.Col1, 3);
  EXPECT_EQ(readSplit.ActivePane, sscore::kPaneTopRight);

  // A sheet without printer data (paper unset, orientation left to the printer) stays so;
  // it has one selection of A1.
  const sscore::TXc12DataWorksheet& plain = back.GetItems(2).Model();
  EXPECT_EQ(plain.PageSetup.PaperSize, 0u);
  EXPECT_EQ(plain.PageSetup.Orientation, sscore::kOrientationDefault);
  EXPECT_FALSE(plain.SheetViews.GetItems(0).Pane.Present);
  ASSERT_EQ(plain.SheetViews.GetItems(0).Selections.Count(), 1);
  EXPECT_EQ(plain.SheetViews.GetItems(0).Selections.GetItems(0).Sqref.GetAsString(), "A1");
  EXPECT_EQ(plain.Hyperlinks().Count(), 0);
  EXPECT_EQ(plain.RowBreaks.Count(), 0);
}

}  // namespace
}  // namespace ssxls
