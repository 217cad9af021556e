// Workbook tables of the BIFF reader: shared strings, fonts, number formats, cell formats,
// styles, the palette, defined names, the sheet list, external references and the writer's
// user name.
#include "spreadsheet/xls/BIFF_Read5.h"

#include "spreadsheet/core/model/Xc12DataWorkbook5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12DefinedNames5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/styles/Xc12DataSST5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"
#include "spreadsheet/core/styles/Xc12StyleParts5.h"
#include "spreadsheet/runtime/BIFF_Utils5.h"
#include "spreadsheet/runtime/XLSDecodeFmla5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/BIFF_Read_p.h"
#include "spreadsheet/xls/BIFF_RecordIds5.h"

#include "platform/FormatSettings.h"
#include "platform/Utf16.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ssxls {

namespace {

constexpr std::uint16_t kRecIdCRN = 0x005A;
constexpr std::uint16_t kRecIdSTYLE = 0x0293;
constexpr std::size_t kFirstOwnFormat = 164;
constexpr int kFontsBeforeGap = 5;     // the default font and the file's first four fonts
constexpr std::size_t kKeptXFs = 22;   // the default XF and the file's first 21
constexpr int kMaxPaletteColors = 58;  // entries 8..65 of the engine palette
constexpr std::size_t kWriteAccessSize = 112;

sscore::TXc12Underline UnderlineFromFile(std::uint8_t code) {
  switch (code) {
    case 0x01:
      return sscore::xulSingle;
    case 0x02:
      return sscore::xulDouble;
    case 0x21:
      return sscore::xulSingleAccount;
    case 0x22:
      return sscore::xulDoubleAccount;
    default:
      return sscore::xulNone;
  }
}

// Index 65 (the window background, the usual pattern background) stays itself, so that a
// write gives it back rather than the automatic colour 64.
ssruntime::TXc12Color ColorFromIndex(int index) {
  ssruntime::TXc12Color color;
  ssruntime::Xc12ColorFromIndex(index, color);
  if (index == ssruntime::kAutoColorIndex + 1) {
    color.Index = static_cast<std::uint8_t>(index);
    color.ColorRef = ssruntime::PaletteColor(index);
  }
  return color;
}

}  // namespace

// --- Shared strings ----------------------------------------------------------------------------

void TXLSReadBIFF::RecSST() {
  FKeepRaw = false;
  Place(kPlaceSST);
  std::vector<std::vector<std::uint8_t>> parts;
  parts.emplace_back(FBuffer.begin(), FBuffer.begin() + FHeader.Length);
  while (FStream->PeekRecordId() == kRecIdCONTINUE) {
    std::vector<std::uint8_t>& part = parts.emplace_back();
    ReadNextRecord(kRecIdCONTINUE, part);
  }
  TContinuedData reader(std::move(parts), "CONTINUE record is missing in SST");
  reader.U32();  // total uses
  const std::uint32_t count = reader.U32();
  sscore::TXc12DataSST& sst = FManager.GetSST();
  sscore::TXc12Fonts& fonts = FManager.GetStyleSheet().Fonts();
  // A table that promises more strings than its records hold gives those it holds, as other
  // readers take it; a cell that names one of the others still fails the read. The count
  // itself reserves nothing: the records' bytes bound the loop.
  std::uint32_t index = 0;
  for (; index < count; ++index) {
    if (reader.AtEnd()) {
      FDocument.ReadNotes().push_back("the shared-string table (SST) promises " +
                                      std::to_string(count) + " strings and holds " +
                                      std::to_string(index) + ": the others are left out");
      break;
    }
    if (reader.Left() == 0) reader.NextPart();
    const std::size_t chars = reader.U16();
    const std::uint8_t option = reader.U8();
    if ((option & ~0x0D) != 0) {
      char text[64];
      std::snprintf(text, sizeof text, "STT: Unhandled string type in Read (%.2X)", option);
      throw ESpreadsheetXls(text);
    }
    const std::size_t runCount = (option & 0x08) != 0 ? reader.U16() : 0;
    const std::size_t extension = (option & 0x04) != 0 ? reader.U32() : 0;
    const std::u16string units = reader.Chars(chars, (option & 0x01) != 0);
    const std::string text = platform::Utf16ToUtf8(units);
    std::vector<sscore::TXc12FontRun> runs;
    for (std::size_t run = 0; run < runCount; ++run) {
      const std::uint16_t first = reader.U16();
      const std::size_t font = static_cast<std::size_t>(reader.U16()) + 1;
      sscore::TXc12FontRun& added = runs.emplace_back();
      added.FirstChar = first;
      added.Font = font < fonts.Count() ? fonts.GetItems(font) : fonts.GetDefault();
    }
    reader.Bytes(nullptr, extension);
    if (!runs.empty()) {
      for (const auto& run : runs)
        if (run.Font != nullptr) run.Font->AddRef();
      sst.AddRichString(text, runs);
    } else if ((option & 0x01) != 0) {
      sst.AddString16(text);
    } else {
      sst.AddString8(text);
    }
  }
}

// --- Fonts -------------------------------------------------------------------------------------

void TXLSReadBIFF::AddFont(std::unique_ptr<sscore::TXc12Font> font) {
  sscore::TXc12Fonts& fonts = FManager.GetStyleSheet().Fonts();
  fonts.AddFont(std::move(font));
  // File font index 4 does not exist: an empty font takes its place, so file index f is list
  // item f + 1 for every f.
  if (static_cast<int>(fonts.Count()) == kFontsBeforeGap)
    fonts.AddFont(std::make_unique<sscore::TXc12Font>(&fonts));
}

void TXLSReadBIFF::RecFONT() {
  FKeepRaw = false;
  if (FVersion <= ssruntime::xvExcel30) {
    RecFONT_BIFF2();
    return;
  }
  Need(15);
  sscore::TXc12Fonts& fonts = FManager.GetStyleSheet().Fonts();
  auto font = std::make_unique<sscore::TXc12Font>(&fonts);
  font->SetName(RecordText(15, U8(14), true));
  font->SetCharset(U8(12));
  font->SetFamily(U8(11));
  const std::uint16_t flags = U16(2);
  sscore::TXc12FontStyles style = 0;
  if (U16(6) >= 700) style |= sscore::FontStyleBit(sscore::xfsBold);
  if ((flags & 0x02) != 0) style |= sscore::FontStyleBit(sscore::xfsItalic);
  if ((flags & 0x08) != 0) style |= sscore::FontStyleBit(sscore::xfsStrikeOut);
  font->SetStyle(style);
  font->SetUnderline(UnderlineFromFile(U8(10)));
  const std::uint8_t escapement = static_cast<std::uint8_t>(U16(8) & 0xFF);
  font->SetSubSuperscript(escapement <= 2 ? static_cast<sscore::TXc12SubSuperscript>(escapement)
                                          : sscore::xssNone);
  const std::uint16_t color = U16(4);
  font->SetColor(ColorFromIndex(color < 256 ? color : 0));
  font->SetSize(U16(0) / 20.0);
  AddFont(std::move(font));
}

// The BIFF2 FONT: height, flags, the name.
void TXLSReadBIFF::RecFONT_BIFF2() {
  Need(5);
  sscore::TXc12Fonts& fonts = FManager.GetStyleSheet().Fonts();
  auto font = std::make_unique<sscore::TXc12Font>(&fonts);
  const std::uint8_t flags = U8(2);
  sscore::TXc12FontStyles style = 0;
  if ((flags & 0x01) != 0) style |= sscore::FontStyleBit(sscore::xfsBold);
  if ((flags & 0x02) != 0) style |= sscore::FontStyleBit(sscore::xfsItalic);
  if ((flags & 0x08) != 0) style |= sscore::FontStyleBit(sscore::xfsStrikeOut);
  font->SetStyle(style);
  if ((flags & 0x04) != 0) font->SetUnderline(sscore::xulSingle);
  font->SetName(RecordText(5, U8(4), false));
  font->SetSize(U16(0) / 20.0);
  AddFont(std::move(font));
}

void TXLSReadBIFF::RecFONT34() {
  FKeepRaw = false;
  Need(7);
  sscore::TXc12Fonts& fonts = FManager.GetStyleSheet().Fonts();
  auto font = std::make_unique<sscore::TXc12Font>(&fonts);
  const std::uint8_t flags = U8(2);
  sscore::TXc12FontStyles style = 0;
  constexpr sscore::TXc12FontStyle kByBit[] = {
      sscore::xfsBold,    sscore::xfsItalic, sscore::xfsBold,     sscore::xfsStrikeOut,
      sscore::xfsOutline, sscore::xfsShadow, sscore::xfsCondense, sscore::xfsExtend};
  for (int bit = 0; bit < 8; ++bit)
    if (bit != 2 && (flags & (1 << bit)) != 0) style |= sscore::FontStyleBit(kByBit[bit]);
  font->SetStyle(style);
  if ((flags & 0x04) != 0) font->SetUnderline(sscore::xulSingle);
  font->SetColor(ColorFromIndex(std::min<int>(U16(4), 255)));
  font->SetName(RecordText(7, U8(6), false));
  font->SetSize(U16(0) / 20.0);
  AddFont(std::move(font));
}

// --- Number formats and cell formats -----------------------------------------------------------

void TXLSReadBIFF::RecFORMAT() {
  FKeepRaw = false;
  sscore::TXc12NumberFormats& formats = FManager.GetStyleSheet().NumFmts();
  if (Is97()) {
    // Some writers count one character more than the record holds: the text is what is there.
    Need(5);
    const std::size_t width = (U8(4) & 1) != 0 ? 2 : 1;
    const std::size_t count = std::min<std::size_t>(U16(2), (FHeader.Length - 5) / width);
    formats.StoreFormat(RecordText(4, count, true), U16(0));
  } else if (FVersion == ssruntime::xvExcel50) {
    Need(3);
    formats.StoreFormat(RecordText(3, std::min<std::size_t>(U8(2), FHeader.Length - 3u), false),
                        U16(0));
  } else {
    // BIFF2-4 formats have no index: the XF records count them in file order, after the
    // built-in formats.
    const std::size_t at = FHeader.RecID == 0x041E ? 2 : 0;
    Need(at + 1);
    formats.StoreFormat(RecordText(at + 1, U8(at), false),
                        sscore::kBuiltinFormatCount + FFormatCount++);
  }
}

void TXLSReadBIFF::RecXF() {
  FKeepRaw = false;
  sscore::TXc12DataStyleSheet& styles = FManager.GetStyleSheet();
  sscore::TXc12XFs& xfs = styles.XFs();
  auto xf = std::make_unique<sscore::TXc12XF>(&xfs);
  styles.SetDefaultParts(*xf);
  // BIFF5 XFs (16 bytes) give their font and number format, which sit where BIFF8 has them.
  Need(Is97() ? 20 : 4);
  const std::size_t font = static_cast<std::size_t>(U16(0)) + 1;
  if (font < styles.Fonts().Count()) xf->SetFont(styles.Fonts().GetItems(font));
  const std::size_t format = U16(2);
  // A built-in format of the desktop program's own locale (a Japanese era date is 56; they lie
  // below 164, where the workbook's own formats begin) has no FORMAT record: the cell format
  // keeps its number, which readers know.
  if (format >= static_cast<std::size_t>(sscore::kBuiltinFormatCount) && format < kFirstOwnFormat &&
      (format >= styles.NumFmts().Count() || styles.NumFmts().GetItems(format) == nullptr))
    styles.NumFmts().StoreFormat("", static_cast<int>(format));
  if (format < styles.NumFmts().Count() && styles.NumFmts().GetItems(format) != nullptr)
    xf->SetNumFmt(styles.NumFmts().GetItems(format));
  if (Is97()) {
    xf->SetXlsAttributes(U16(4));
    xf->SetProtection(U8(4) & 3);
    sscore::TXc12CellAlignment& alignment = xf->GetAlignment();
    alignment.SetHorizAlignment(U8(6) & 7);
    alignment.SetVertAlignment((U8(6) >> 4) & 7);
    alignment.SetIndent(U8(8) & 0x0F);
    alignment.SetRotation(U8(7));
    alignment.SetOptions(
        static_cast<std::uint8_t>(((U8(6) & 0x08) != 0 ? 1 : 0) | ((U8(8) & 0x10) != 0 ? 2 : 0)));
    sscore::TXc12Fill& fill = styles.Fills().AddItem();
    fill.SetFgColor(ColorFromIndex(U16(18) & 0x7F));
    fill.SetBgColor(ColorFromIndex((U16(18) >> 7) & 0x7F));
    const std::uint32_t pattern = U32(14) >> 26;
    fill.SetPatternType(static_cast<sscore::TXc12FillPattern>(pattern <= 18 ? pattern : 0));
    xf->SetFill(&fill);
    sscore::TXc12Border& border = styles.Borders().AddItem();
    const std::uint16_t lines = U16(10);
    const std::uint16_t colors = U16(12);
    const std::uint32_t more = U32(14);
    const auto setLine = [&](sscore::TXc12BorderLine line, int style, int color) {
      border.Line(line).Style = static_cast<sscore::TXc12CellBorderStyle>(style);
      border.Line(line).Color = ColorFromIndex(color);
    };
    setLine(sscore::xblLeft, lines & 0x0F, colors & 0x7F);
    setLine(sscore::xblRight, (lines >> 4) & 0x0F, (colors >> 7) & 0x7F);
    setLine(sscore::xblTop, (lines >> 8) & 0x0F, static_cast<int>(more & 0x7F));
    setLine(sscore::xblBottom, lines >> 12, static_cast<int>((more >> 7) & 0x7F));
    setLine(sscore::xblDiagonal, static_cast<int>((more >> 21) & 0x0F),
            static_cast<int>((more >> 14) & 0x7F));
    border.SetOptions(static_cast<std::uint8_t>(colors >> 14));  // diagonal down 1, up 2
    xf->SetBorder(&border);
  } else if (FVersion == ssruntime::xvExcel50 && FHeader.Length >= 16) {
    ReadXFBiff5(*xf);
  }
  sscore::TXc12XF& added = *xf;
  xfs.AddExisting(std::move(xf));
  if (xfs.Count() <= kKeptXFs) added.SetKeep(true);
  styles.XFEditor().UseXF(added);
}

// The rest of a BIFF5 XF (16 bytes): the type word, alignment with its 2-bit orientation, the
// fill and the four border lines (3-bit styles).
void TXLSReadBIFF::ReadXFBiff5(sscore::TXc12XF& xf) {
  sscore::TXc12DataStyleSheet& styles = FManager.GetStyleSheet();
  xf.SetXlsAttributes(U16(4));
  xf.SetProtection(U8(4) & 3);
  sscore::TXc12CellAlignment& alignment = xf.GetAlignment();
  alignment.SetHorizAlignment(U8(6) & 7);
  alignment.SetVertAlignment((U8(6) >> 4) & 7);
  alignment.SetOptions((U8(6) & 0x08) != 0 ? 1 : 0);
  static constexpr int kTurns[] = {0, 255, 90, 180};
  alignment.SetRotation(kTurns[U8(7) & 3]);
  const std::uint32_t area = U32(8);
  sscore::TXc12Fill& fill = styles.Fills().AddItem();
  fill.SetFgColor(ColorFromIndex(static_cast<int>(area & 0x7F)));
  fill.SetBgColor(ColorFromIndex(static_cast<int>((area >> 7) & 0x7F)));
  const std::uint32_t pattern = (area >> 16) & 0x3F;
  fill.SetPatternType(static_cast<sscore::TXc12FillPattern>(pattern <= 18 ? pattern : 0));
  xf.SetFill(&fill);
  const std::uint32_t lines = U32(12);
  sscore::TXc12Border& border = styles.Borders().AddItem();
  const auto setLine = [&](sscore::TXc12BorderLine line, std::uint32_t style, std::uint32_t color) {
    border.Line(line).Style = static_cast<sscore::TXc12CellBorderStyle>(style);
    border.Line(line).Color = ColorFromIndex(static_cast<int>(color));
  };
  setLine(sscore::xblBottom, (area >> 22) & 7, area >> 25);
  setLine(sscore::xblTop, lines & 7, (lines >> 9) & 0x7F);
  setLine(sscore::xblLeft, (lines >> 3) & 7, (lines >> 16) & 0x7F);
  setLine(sscore::xblRight, (lines >> 6) & 7, (lines >> 23) & 0x7F);
  xf.SetBorder(&border);
}

// BIFF3/4 XF (12 bytes): font, format, alignment, fill and borders; BIFF2 XF records carry
// nothing the model takes.
void TXLSReadBIFF::RecXF_BIFF34() {
  FKeepRaw = false;
  Need(12);
  sscore::TXc12DataStyleSheet& styles = FManager.GetStyleSheet();
  sscore::TXc12XFs& xfs = styles.XFs();
  auto xf = std::make_unique<sscore::TXc12XF>(&xfs);
  styles.SetDefaultParts(*xf);
  const std::size_t font = static_cast<std::size_t>(U8(0)) + 1;
  if (font < styles.Fonts().Count()) xf->SetFont(styles.Fonts().GetItems(font));
  const std::size_t format = static_cast<std::size_t>(sscore::kBuiltinFormatCount) + U8(1);
  if (format < styles.NumFmts().Count() && styles.NumFmts().GetItems(format) != nullptr)
    xf->SetNumFmt(styles.NumFmts().GetItems(format));
  const std::uint16_t fillWord = U16(6);
  const int foreground = (fillWord >> 6) & 0x1F;
  const int background = (fillWord >> 11) & 0x1F;
  if (foreground < 24 || background < 24) {
    sscore::TXc12Fill& fill = styles.Fills().AddItem();
    if (foreground < 24) fill.SetFgColor(ColorFromIndex(foreground));
    if (background < 24) fill.SetBgColor(ColorFromIndex(background));
    if ((fillWord & 0x3F) < 19)
      fill.SetPatternType(static_cast<sscore::TXc12FillPattern>(fillWord & 0x3F));
    xf->SetFill(&fill);
  }
  if (U32(8) != 0) {
    sscore::TXc12Border& border = styles.Borders().AddItem();
    const sscore::TXc12BorderLine lines[] = {sscore::xblTop, sscore::xblLeft, sscore::xblBottom,
                                             sscore::xblRight};
    for (int side = 0; side < 4; ++side) {
      const std::uint8_t code = U8(8 + static_cast<std::size_t>(side));
      if (code == 0) continue;
      border.Line(lines[side]).Style = static_cast<sscore::TXc12CellBorderStyle>(code & 7);
      border.Line(lines[side]).Color = ColorFromIndex(code >> 3);
    }
    xf->SetBorder(&border);
  }
  const std::uint8_t align = U8(4);
  xf->GetAlignment().SetHorizAlignment(align & 7);
  xf->GetAlignment().SetOptions((align & 0x08) != 0 ? 1 : 0);
  xf->GetAlignment().SetVertAlignment((align >> 4) & 3);
  const int turn = align >> 6;
  xf->GetAlignment().SetRotation(turn == 2 ? 90 : turn == 3 ? 180 : 0);
  sscore::TXc12XF& added = *xf;
  xfs.AddExisting(std::move(xf));
  styles.XFEditor().UseXF(added);
}

void TXLSReadBIFF::RecXF_BIFF2() {
  FKeepRaw = false;
  sscore::TXc12DataStyleSheet& styles = FManager.GetStyleSheet();
  auto xf = std::make_unique<sscore::TXc12XF>(&styles.XFs());
  styles.SetDefaultParts(*xf);
  sscore::TXc12XF& added = *xf;
  styles.XFs().AddExisting(std::move(xf));
  styles.XFEditor().UseXF(added);
}

void TXLSReadBIFF::RecSTYLE() {
  FKeepRaw = false;
  Need(4);
  std::size_t length = 4;
  if ((U16(0) & 0x8000) == 0) {
    const std::size_t count = Is97() ? U16(2) : U8(2);
    if (Is97()) {
      const std::uint8_t flag = count == 0 ? 0 : (Need(5), U8(4));
      length = count == 0  ? 4
               : flag == 0 ? 4 + count + 1
               : flag == 1 ? 4 + 2 * count + 1
                           : 4 + count;
    } else {
      length = 3 + count;
    }
    Need(length);
  }
  FDocument.Styles().emplace_back(FBuffer.begin(),
                                  FBuffer.begin() + static_cast<std::ptrdiff_t>(length));
}

// A STYLEEXT belongs to the STYLE before it and goes back right after it; one that follows no
// STYLE stays where it was read.
void TXLSReadBIFF::RecSTYLEEXT() {
  if (FPreviousId != kRecIdSTYLE || FDocument.Styles().empty()) return;
  FKeepRaw = false;
  auto& extensions = FDocument.StyleExtensions();
  extensions.resize(FDocument.Styles().size());
  extensions.back().assign(FBuffer.begin(), FBuffer.begin() + FHeader.Length);
}

void TXLSReadBIFF::RecPALETTE() {
  FKeepRaw = false;
  const int count = std::min<int>(U16(0), kMaxPaletteColors);
  Need(2 + static_cast<std::size_t>(count) * 4);
  sscore::TXc12IndexColorObjs& colors = FManager.GetStyleSheet().IndexedColors();
  while (static_cast<int>(colors.Count()) < count + 8) colors.AddItem();
  for (int index = 0; index < count; ++index) {
    const std::uint32_t rgb = U32(2 + static_cast<std::size_t>(index) * 4) & 0x00FFFFFF;
    colors.GetItems(static_cast<std::size_t>(index) + 8)->SetRGB(rgb);
    ssruntime::SetPaletteColor(index + 8, rgb);
  }
}

// --- Names, sheets, external references --------------------------------------------------------

void TXLSReadBIFF::RecNAME() {
  Need(14);
  const std::uint16_t flags = U16(0);
  const std::size_t nameLength = U8(3);
  const std::size_t formulaLength = U16(4);
  const int localSheet = static_cast<int>(U16(8)) - 1;
  sscore::TXc12DefinedNames& names = FManager.GetWorkbook().DefinedNames();
  std::size_t pos = 14;
  // BIFF8 texts have a flag byte; BIFF5 ones are 8-bit characters alone.
  const auto textSize = [&](std::size_t count) -> std::size_t {
    if (count == 0) return 0;
    if (!Is97()) return count;
    Need(pos + 1);
    return 1 + count * ((U8(pos) & 1) != 0 ? 2 : 1);
  };
  sscore::TXc12DefinedName* name = nullptr;
  if ((flags & 0x0020) != 0) {
    const std::size_t codeAt = Is97() ? pos + 1 : pos;
    Need(codeAt + 1);
    const std::uint8_t code = U8(codeAt);
    static constexpr std::uint8_t kBuiltIns[] = {0, 8, 8, 1, 2, 3, 4, 5, 8, 8, 8, 8, 6, 7};
    const std::uint8_t builtIn = code < sizeof kBuiltIns ? kBuiltIns[code] : 8;
    name = &names.AddBuiltIn(builtIn, localSheet);
    pos += textSize(nameLength);
  } else {
    const std::string text = RecordText(pos, nameLength, true);
    pos += textSize(nameLength);
    name = &names.Add(text, localSheet);
  }
  Need(pos + formulaLength);
  // BIFF8 NAME records are kept as read for the writer, which has no formula compiler yet.
  TRawName* raw = nullptr;
  if (Is97()) {
    raw = &FDocument.RawNames().emplace_back();
    raw->Name = name;
    raw->Data.assign(FBuffer.begin(), FBuffer.begin() + FHeader.Length);
  } else if (FVersion == ssruntime::xvExcel50) {
    raw = &FDocument.Biff5Names().emplace_back();
    raw->Name = name;
  }
  name->Hidden = (flags & 0x0001) != 0;
  name->Function = (flags & 0x0002) != 0;
  name->VbProcedure = (flags & 0x0004) != 0;
  name->Xlm = (flags & 0x0008) != 0;
  // The function group takes bits 6 to 11.
  name->FunctionGroupId = static_cast<std::uint16_t>((flags & 0x0FC0) >> 6);
  SetNameContent(*name, {&FBuffer[pos], formulaLength});
  if (raw != nullptr) raw->Content = name->GetContent();
}

// The name's formula as text; a formula whose tokens do not carry over (one naming another
// workbook) leaves it empty.
void TXLSReadBIFF::SetNameContent(sscore::TXc12DefinedName& name,
                                  std::span<const std::uint8_t> tokens) {
  const ssruntime::TFmla97NameFn lookup = [this](int kind, int index1, int index2) {
    int first = 0, last = 0;
    if (kind == 2 && index2 < 0 && FDocument.ExternNames().ExternSheetRange(index1, first, last) &&
        first >= 0 && first < FManager.GetSheets().Count())
      return ssruntime::QuoteSheetName(FManager.GetSheets().GetItems(first).Name) + "!";
    return std::string();
  };
  std::vector<std::uint8_t> converted;
  std::size_t tokenLength = tokens.size();
  if (!TokensForModel(tokens, tokenLength, converted)) return;
  if (!Is97()) tokens = converted;
  name.SetContent(
      ssruntime::DecodeFmla97(tokens, platform::FormatSettings().ListSeparator, lookup, -1, -1));
}

// NAME of a BIFF3/4 worksheet file: options, shortcut, name length, formula size, the 8-bit
// name and the tokens, which are BIFF5 tokens for what such a name holds. It is kept as the
// BIFF5 record a write of the file (as BIFF5) gives back: the tokens as read, a built-in name
// local to the file's one sheet.
void TXLSReadBIFF::RecNAME4() {
  Need(6);
  const std::uint16_t flags = U16(0);
  const std::size_t nameLength = U8(3);
  const std::size_t formulaLength = U16(4);
  Need(6 + nameLength + formulaLength);
  sscore::TXc12DefinedNames& names = FManager.GetWorkbook().DefinedNames();
  sscore::TXc12DefinedName* name = nullptr;
  const bool builtIn = (flags & 0x0020) != 0;
  if (builtIn) {
    static constexpr std::uint8_t kBuiltIns[] = {0, 8, 8, 1, 2, 3, 4, 5, 8, 8, 8, 8, 6, 7};
    const std::uint8_t code = nameLength > 0 ? U8(6) : 0;
    name = &names.AddBuiltIn(code < sizeof kBuiltIns ? kBuiltIns[code] : 8, 0);
  } else {
    name = &names.Add(RecordText(6, nameLength, false), -1);
  }
  name->Hidden = (flags & 0x0001) != 0;
  name->Function = (flags & 0x0002) != 0;
  name->Xlm = (flags & 0x0008) != 0;
  // Cell and area references come in their relative-token forms (ptgRefN, ptgAreaN), which
  // readers of BIFF5 refuse in a name: they take the plain forms, as in the names of BIFF5.
  std::vector<std::uint8_t> tokens(
      FBuffer.begin() + static_cast<std::ptrdiff_t>(6 + nameLength),
      FBuffer.begin() + static_cast<std::ptrdiff_t>(6 + nameLength + formulaLength));
  for (std::size_t pos = 0; pos < tokens.size();) {
    const std::size_t size = ssruntime::Biff5TokenSize(&tokens[pos], tokens.size() - pos);
    if (size == 0) break;
    const std::uint8_t id = ssruntime::PtgToRefClassId(tokens[pos]);
    if (id == 0x2C || id == 0x2D) tokens[pos] = static_cast<std::uint8_t>(tokens[pos] - 0x08);
    pos += size;
  }
  SetNameContent(*name, tokens);
  TRawName& raw = FDocument.Biff5Names().emplace_back();
  raw.Name = name;
  raw.Content = name->GetContent();
  // BIFF5: the same head, the EXTERNSHEET index and sheet (set when written), the lengths of
  // the menu, description, help and status texts (none).
  raw.Data.assign(FBuffer.begin(), FBuffer.begin() + 6);
  raw.Data.insert(raw.Data.end(), 8, 0);
  raw.Data.insert(raw.Data.end(), FBuffer.begin() + 6,
                  FBuffer.begin() + static_cast<std::ptrdiff_t>(6 + nameLength));
  raw.Data.insert(raw.Data.end(), tokens.begin(), tokens.end());
}

void TXLSReadBIFF::RecBOUNDSHEET() {
  FKeepRaw = false;
  Place(kPlaceSheets);
  // Position, state, kind and the name's count: a sheet without a name ends there (BIFF8's flag
  // byte comes with the characters). It gets one when its substream begins.
  Need(7);
  const std::uint8_t hidden = U8(4) & 3;
  const std::string name = RecordText(7, U8(6), true);
  const std::uint8_t type = U8(5);
  FBoundSheets.push_back({name, static_cast<THiddenState>(hidden), type});
  // A chart sheet, macro sheet or VB module: a place in the list only.
  if (type != 0) return;
  FDocument.Sheets().Add(0).Name = name;
  sscore::TXc12DataWorksheet& sheet = FManager.GetSheets().Add(-1);
  sheet.Name = name;
  sheet.State = hidden;
}

void TXLSReadBIFF::RecXCT() {
  // Before BIFF8 the external sheets stay raw records (no SUPBOOK): their cached cells too.
  if (!Is97()) return;
  FKeepRaw = false;
  const std::uint16_t word = U16(0);
  const int count = (word & 0x8000) != 0 ? 0x10000 - word : word;
  const int sheet = FHeader.Length >= 4 ? U16(2) : 0;
  std::vector<std::uint8_t> data;
  for (int index = 0; index < count && FStream->PeekRecordId() == kRecIdCRN; ++index) {
    TBIFFHeader header;
    if (FStream->ReadHeader(header) < 4) throw ESpreadsheetXls("CRN record missing");
    data.resize(header.Length);
    data.resize(FStream->Read(data.data(), data.size()));
    FDocument.ExternNames().AddCRN(sheet, data.data(), data.size());
  }
}

void TXLSReadBIFF::RecWRITEACCESS() {
  FKeepRaw = false;
  std::vector<std::uint8_t> data(FBuffer.begin(), FBuffer.begin() + FHeader.Length);
  std::string user;
  if (!Is97()) {
    // Count byte and 8-bit characters become the BIFF8 form: u16 count, flag 0, characters.
    const std::size_t count = data.empty() ? 0 : std::min<std::size_t>(data[0], data.size() - 1);
    std::vector<std::uint8_t> wide(3 + count, 0);
    wide[0] = static_cast<std::uint8_t>(count);
    if (count > 0) {
      user = Text8(data.data() + 1, count);
      std::memcpy(wide.data() + 3, data.data() + 1, count);
    }
    data = std::move(wide);
  } else if (data.size() >= 3) {
    const std::size_t count = static_cast<std::size_t>(data[0] | data[1] << 8);
    const std::size_t width = (data[2] & 1) != 0 ? 2 : 1;
    // Some writers put the bare name here, without count and flag: the record is kept as it
    // is, and no user name is taken from it.
    if (3 + count * width <= data.size())
      user =
          ssruntime::FlaggedCharsToStr(data.data() + 2, data.size() - 2, static_cast<int>(count));
  }
  if (data.size() < kWriteAccessSize) data.resize(kWriteAccessSize, ' ');
  FManager.GetWorkbook().UserName = user;
  if (!FPlainWorksheet && !FCurrentList->StoreDefaultRecord(
                              FHeader.RecID, static_cast<std::uint16_t>(data.size()), data.data()))
    FCurrentList->Add(FHeader.RecID, static_cast<std::uint16_t>(data.size()), data.data());
}

void TXLSReadBIFF::RecCODEPAGE() {
  const int codePage = U16(0);
  // 1200 (UTF-16) is what BIFF8 files state; their 8-bit texts are Latin-1 whatever it says.
  if (!Is97()) FCodePage = codePage;
}

}  // namespace ssxls
