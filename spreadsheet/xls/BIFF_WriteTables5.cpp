// Workbook tables of the BIFF8 writer: fonts, number formats, cell formats, styles, the palette,
// the shared strings with their index, the external references and the defined names.
#include "spreadsheet/xls/BIFF_Write5.h"

#include "spreadsheet/core/model/Xc12DataWorkbook5.h"
#include "spreadsheet/core/model/Xc12DefinedNames5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/styles/Xc12DataSST5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"
#include "spreadsheet/core/styles/Xc12StyleParts5.h"
#include "spreadsheet/runtime/BIFF_Utils5.h"
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/BIFF_RecordIds5.h"
#include "spreadsheet/xls/BIFF_Stream5.h"
#include "spreadsheet/xls/BIFF_Write_p.h"

#include "platform/Utf16.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>

namespace ssxls {

namespace {

// Each writer takes one table of the style sheet, string table or document and passes its records
// to WriteRecord, or to the stream when the data may run over one record. WriteFONTs has to run
// before WriteXFs and WriteSST, because it fills the map from list fonts to file fonts that both
// read through FileFont. PlanReadSheetPlaces likewise has to run before WriteNames, which moves
// the sheet references of kept entries through PlaceOfReadSheet. WriteNames also records in
// FSheetXti which EXTERNSHEET entry names which sheet. Items that get no record shift the numbers
// of those after them, hence these maps.
constexpr std::size_t kFontGap = 4;           // file font index 4 does not exist
constexpr std::size_t kSSTRecordData = 8224;  // SST and CONTINUE data
constexpr std::size_t kSSTHeaderRoom = 15;    // no string header starts closer to the end
constexpr std::size_t kExtSSTBuckets = 1027;  // buckets an EXTSST holds at most
constexpr int kMinBucketSize = 8;

// A value outside the four listed ones is written as no underline.
std::uint8_t UnderlineCode(sscore::TXc12Underline underline) {
  switch (underline) {
    case sscore::xulSingle:
      return 0x01;
    case sscore::xulDouble:
      return 0x02;
    case sscore::xulSingleAccount:
      return 0x21;
    case sscore::xulDoubleAccount:
      return 0x22;
    default:
      return 0;
  }
}

// True for the first half of a UTF-16 pair. A text that ends on such a unit has lost the second
// half, so each cut in this code steps back by one when this holds.
bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit < 0xDC00;
}

// In UTF-8 every byte of a character above U+007F has its high bit set, so a text that passes has
// as many bytes as UTF-16 units, and its size can serve as the character count.
bool AllAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

// Decides the width of a whole string: "é" (U+00E9) still fits one byte per character, while a
// single "€" (U+20AC) makes every character take two.
bool AllLatin1(const std::u16string& units) {
  return std::all_of(units.begin(), units.end(), [](char16_t unit) { return unit < 0x100; });
}

// Builds the SST and its CONTINUE records; strings are split where the Part of the format
// allows, characters never. Each record goes to the sink as soon as the next one begins, so the
// table of a large workbook is never held whole.
class TSSTBuilder {
 public:
  // first: the SST record itself, else a CONTINUE.
  using TSink = std::function<void(bool first, const std::vector<std::uint8_t>& data)>;
  explicit TSSTBuilder(TSink sink) : FSink(std::move(sink)) {}

  // Cannot wrap below zero as long as each append checks the room first. Chars, Narrow and Run do
  // so themselves; Bytes leaves it to the caller.
  std::size_t Left() const { return kSSTRecordData - FCurrent.size(); }
  // Closes the current record. FWritten is zero only before the first call, which is how the sink
  // learns that this is the SST; every call adds at least the 4 header bytes, so later ones are
  // CONTINUE records.
  void NewRecord() {
    FSink(FWritten == 0, FCurrent);
    FWritten += 4 + FCurrent.size();
    FCurrent.clear();
  }
  // The last record to the sink.
  void Finish() { NewRecord(); }
  std::vector<std::uint8_t>& Current() { return FCurrent; }
  // Byte offset of the current end, from the start of the first record's header.
  std::size_t Offset() const { return FWritten + 4 + FCurrent.size(); }
  std::size_t OffsetInRecord() const { return 4 + FCurrent.size(); }

  // Copies without looking at the room left, so the data must fit the current record. WriteSST
  // ensures this for string headers by starting a new record when little room remains.
  void Bytes(const std::uint8_t* data, std::size_t count) {
    Current().insert(Current().end(), data, data + count);
  }
  // Writes as many characters as fit, then goes on in a new record. With 7 bytes left and wide
  // characters, 7 / 2 gives 3 units, and the odd byte stays unused because a character may not be
  // split.
  void Chars(const std::u16string& units, bool wide) {
    std::size_t at = 0;
    while (at < units.size()) {
      std::size_t count = std::min(Left() / (wide ? 2 : 1), units.size() - at);
      // Readers decode each record's characters on their own: a surrogate pair cut between two
      // records makes them refuse the workbook or cut the text there.
      if (count > 0 && count < units.size() - at && IsHighSurrogate(units[at + count - 1])) --count;
      // Nothing fits, or only half of a surrogate pair would. The continued text must start with
      // its own width byte in the new record, since readers look there for how to decode the rest.
      if (count == 0) {
        NewRecord();
        Current().push_back(wide ? 1 : 0);
        continue;
      }
      for (std::size_t unit = at; unit < at + count; ++unit) {
        Current().push_back(static_cast<std::uint8_t>(units[unit]));
        if (wide) Current().push_back(static_cast<std::uint8_t>(units[unit] >> 8));
      }
      at += count;
    }
  }
  // Characters of U+0000 to U+007F, one byte each (as Chars writes them when none is wide).
  void Narrow(std::string_view ascii) {
    std::size_t at = 0;
    while (at < ascii.size()) {
      const std::size_t count = std::min(Left(), ascii.size() - at);
      if (count == 0) {
        NewRecord();
        // The repeated width byte: 0 says that the rest of the text is one byte per character.
        Current().push_back(0);
        continue;
      }
      Current().insert(Current().end(), ascii.begin() + static_cast<std::ptrdiff_t>(at),
                       ascii.begin() + static_cast<std::ptrdiff_t>(at + count));
      at += count;
    }
  }
  // A formatting run is 4 bytes and stays in one record. Unlike continued characters, runs that
  // begin a new record have no width byte before them.
  void Run(std::uint16_t first, std::uint16_t font) {
    if (Left() < 4) NewRecord();
    PutWord(Current(), first);
    PutWord(Current(), font);
  }

 private:
  TSink FSink;
  std::vector<std::uint8_t> FCurrent;
  std::size_t FWritten = 0;  // bytes of the records handed to the sink, headers included
};

}  // namespace

// --- Fonts, formats, cell formats, styles, palette -------------------------------------------

std::uint16_t TXLSWriteBIFF::FileFont(std::size_t listIndex) const {
  // Fonts outside the map fall back to file font 0, the default font. Before WriteFONTs has filled
  // the map, this would be the answer for every font.
  return listIndex < FFontMap.size() ? FFontMap[listIndex] : 0;
}

// Turns a model colour into a palette index. An automatic or unassigned colour becomes the value
// the caller passes, as its meaning depends on the use: 64 for lines and pattern foreground, 65
// for pattern background, 0 for fonts. An untinted indexed colour keeps its index; a tinted one,
// like other kinds, is resolved to RGB first and matched to the nearest palette entry.
std::uint8_t TXLSWriteBIFF::ColorIndex(const ssruntime::TXc12Color& color,
                                       std::uint8_t automatic) const {
  const std::uint8_t type = color.ColorType & static_cast<std::uint8_t>(~ssruntime::kColorTypeFlag);
  if (type == ssruntime::exctAuto || type == ssruntime::exctUnassigned) return automatic;
  if (type == ssruntime::exctIndexed && color.Tint == 0) return color.Index & 0x7F;
  return static_cast<std::uint8_t>(
      ssruntime::NearestPaletteIndex(ssruntime::Xc12ColorResolve(color)));
}

// List item 0 is the model's default font, which file font 0 also is; the reader's empty item
// that stands for the missing file font 4 gets no record.
void TXLSWriteBIFF::WriteFONTs() {
  sscore::TXc12Fonts& fonts = FManager.GetStyleSheet().Fonts();
  // At least one slot, so that FileFont(0) finds an entry even when the list is empty. Slot 0
  // stays 0, the file font that stands for the default.
  FFontMap.assign(std::max<std::size_t>(fonts.Count(), 1), 0);
  const auto write = [&](const sscore::TXc12Font& font) {
    // The BIFF8 record stores the name length in one byte, so the name is cut to 255 UTF-16 units.
    const std::u16string name = platform::Utf8ToUtf16(font.GetName()).substr(0, 255);
    const sscore::TXc12FontStyles style = font.GetStyle();
    std::vector<std::uint8_t> data;
    // Heights are stored in twentieths of a point: 10.5 points become 210. Rounding keeps a
    // fractional size from losing a unit when it is converted.
    PutWord(data, static_cast<std::uint16_t>(std::lround(font.GetSize() * 20)));
    const bool bold = (style & sscore::FontStyleBit(sscore::xfsBold)) != 0;
    std::uint16_t flags = bold ? 0x01 : 0;  // the weight below says it again
    if ((style & sscore::FontStyleBit(sscore::xfsItalic)) != 0) flags |= 0x02;
    if ((style & sscore::FontStyleBit(sscore::xfsStrikeOut)) != 0) flags |= 0x08;
    PutWord(data, flags);
    const std::uint8_t color = ColorIndex(font.GetColor(), 0) & 0x7F;
    // ColorIndex gave 0 for an automatic colour; the FONT record spells that as 0x7FFF.
    PutWord(data, color == 0 ? 0x7FFF : color);
    PutWord(data, bold ? 700 : 400);
    PutWord(data, static_cast<std::uint16_t>(font.GetSubSuperscript()));
    data.push_back(UnderlineCode(font.GetUnderline()));
    data.push_back(static_cast<std::uint8_t>(font.GetFamily()));
    data.push_back(static_cast<std::uint8_t>(font.GetCharset()));
    data.push_back(0);
    if (Biff5()) {
      PutBiff5Text(data, font.GetName(), "the font name \"" + font.GetName() + "\"");
    } else {
      data.push_back(static_cast<std::uint8_t>(name.size()));
      PutFlaggedChars(data, name);
    }
    WriteRecord(kRecIdFONT, data);
  };
  // A list with no more than the default font still needs one record, because file font 0 is what
  // the map and FileFont fall back to.
  if (fonts.Count() <= 1) {
    write(*fonts.GetDefault());
    return;
  }
  std::size_t next = 0;  // the file index the next record gets
  for (std::size_t index = 1; index < fonts.Count(); ++index) {
    const sscore::TXc12Font* font = fonts.GetItems(index);
    // List items 1 to 4 become file fonts 0 to 3. If item 5 is the empty placeholder, it maps to 4
    // without a record and item 6 becomes 5; if it is a real font, it is written as 5 itself.
    // Without this skip every later font would be off by one.
    if (next == kFontGap) {
      ++next;
      if (font == nullptr || font->GetName().empty()) {
        FFontMap[index] = static_cast<std::uint16_t>(kFontGap);
        continue;
      }
    }
    // A missing item still gets a record, filled from the default font.
    if (font == nullptr) font = fonts.GetDefault();
    write(*font);
    FFontMap[index] = static_cast<std::uint16_t>(next++);
  }
}

void TXLSWriteBIFF::WriteFORMATs() {
  sscore::TXc12NumberFormats& formats = FManager.GetStyleSheet().NumFmts();
  for (std::size_t index = 0; index < formats.Count() && index <= 0xFFFF; ++index) {
    const sscore::TXc12NumberFormat* format = formats.GetItems(index);
    if (format == nullptr || format->GetValue().empty()) continue;
    // Unchanged built-in formats are known to readers by their number and need no record. The
    // index is written into each record, so skipping some does not renumber the rest.
    if (static_cast<int>(index) < sscore::kBuiltinFormatCount && !format->Changed()) continue;
    const std::u16string text = platform::Utf8ToUtf16(format->GetValue()).substr(0, 255);
    std::vector<std::uint8_t> data;
    PutWord(data, static_cast<std::uint16_t>(index));
    if (Biff5()) {
      PutBiff5Text(data, format->GetValue(), "the number format \"" + format->GetValue() + "\"");
    } else {
      PutWord(data, static_cast<std::uint16_t>(text.size()));
      PutFlaggedChars(data, text);
    }
    WriteRecord(kRecIdFORMAT, data);
  }
}

void TXLSWriteBIFF::WriteXFs() {
  sscore::TXc12XFs& xfs = FManager.GetStyleSheet().XFs();
  // Item 0 gets no record, so the record at place n describes item n + 1. A null item is written
  // with the contents of item 0, as leaving it out would shift every format after it.
  for (std::size_t index = 1; index < xfs.Count(); ++index) {
    const sscore::TXc12XF* xf = xfs.GetItems(index);
    if (xf == nullptr) xf = xfs.GetItems(0);
    std::vector<std::uint8_t> data;
    const sscore::TXc12Font* font = xf->GetFont();
    PutWord(data, font != nullptr ? FileFont(static_cast<std::size_t>(font->Index())) : 0);
    const sscore::TXc12NumberFormat* format = xf->GetNumFmt();
    PutWord(data, format != nullptr ? static_cast<std::uint16_t>(format->Index()) : 0);
    const std::uint16_t kept = xf->XlsAttributes();
    // The low two bits come from the current protection; the remaining attribute bits go back as
    // they were kept.
    PutWord(data, static_cast<std::uint16_t>((kept & ~3u) | (xf->GetProtection() & 3u)));
    const sscore::TXc12CellAlignment& alignment = xf->GetAlignment();
    const std::uint8_t horizontal = alignment.GetHorizAlignment() & 7;
    const std::uint8_t vertical = alignment.GetVertAlignment() & 7;
    const bool wrap = (alignment.GetOptions() & 1) != 0;
    // Horizontal alignment takes bits 0 to 2, wrapping bit 3 and vertical alignment bits 4 to 6:
    // horizontal 2 with wrap and vertical 1 gives 0x1A.
    data.push_back(static_cast<std::uint8_t>(horizontal | (wrap ? 0x08 : 0) | vertical << 4));
    data.push_back(static_cast<std::uint8_t>(alignment.GetRotation()));
    data.push_back(static_cast<std::uint8_t>((alignment.GetIndent() & 0x0F) |
                                             ((alignment.GetOptions() & 2) != 0 ? 0x10 : 0)));
    std::uint16_t lines = 0;
    std::uint8_t left = 64, right = 64, top = 64, bottom = 64, diagonal = 64;
    std::uint8_t diagonalStyle = 0, diagonals = 0;  // diagonal down 1, up 2
    if (const sscore::TXc12Border* border = xf->GetBorder()) {
      // Puts one side's style into its own four bits of the shared word: left style 1 and bottom
      // style 2 give 0x2001. The colour is set even when the side has no line.
      const auto line = [&](sscore::TXc12BorderLine which, int shift, std::uint8_t& color) {
        const sscore::TXc12BorderPr& part = border->Line(which);
        lines |= static_cast<std::uint16_t>((static_cast<unsigned>(part.Style) & 0x0F) << shift);
        color = ColorIndex(part.Color, 64);
      };
      line(sscore::xblLeft, 0, left);
      line(sscore::xblRight, 4, right);
      line(sscore::xblTop, 8, top);
      line(sscore::xblBottom, 12, bottom);
      const sscore::TXc12BorderPr& cross = border->Line(sscore::xblDiagonal);
      diagonalStyle = static_cast<std::uint8_t>(static_cast<unsigned>(cross.Style) & 0x0F);
      diagonal = ColorIndex(cross.Color, 64);
      diagonals = border->GetOptions() & 3;
    }
    std::uint8_t pattern = 0, foreground = 64, background = 65;
    if (const sscore::TXc12Fill* fill = xf->GetFill()) {
      pattern = static_cast<std::uint8_t>(fill->GetPatternType()) & 0x3F;
      foreground = ColorIndex(fill->GetFgColor(), 64);
      background = ColorIndex(fill->GetBgColor(), 65);
    }
    std::uint8_t used = (kept & 0x0004) != 0 ? 0 : 0x0C;  // a cell format: its font and format
    if (horizontal != 0 || wrap || vertical != 0) used |= 0x10;
    if (lines != 0 || (diagonals != 0 && diagonalStyle != 0)) used |= 0x20;
    if (foreground != 64 || background != 64) used |= 0x40;
    data.push_back(used);
    PutWord(data, lines);
    PutWord(data,
            static_cast<std::uint16_t>((left & 0x7F) | (right & 0x7F) << 7 | diagonals << 14));
    // The top, bottom and diagonal colours take seven bits each, the diagonal style begins at bit
    // 21 and the pattern at bit 26. The six-bit pattern reaches bit 31, so it is widened to
    // unsigned before the shift.
    PutLong(data, static_cast<std::uint32_t>((top & 0x7F) | (bottom & 0x7Fu) << 7 |
                                             (diagonal & 0x7Fu) << 14 |
                                             static_cast<std::uint32_t>(diagonalStyle) << 21 |
                                             static_cast<std::uint32_t>(pattern) << 26));
    PutWord(data, static_cast<std::uint16_t>((foreground & 0x7F) | (background & 0x7F) << 7));
    WriteRecord(kRecIdXF, data);
  }
}

// Documents with default styles get a fixed set of four-byte records. Others get their stored
// records back, each extension directly after the STYLE it belongs to; the extension list may be
// shorter, and an empty entry means none.
void TXLSWriteBIFF::WriteSTYLEs() {
  if (FDocument.DefaultStyles()) {
    static constexpr std::uint8_t kFixed[][4] = {{0x10, 0x80, 3, 0xFF}, {0x11, 0x80, 6, 0xFF},
                                                 {0x12, 0x80, 4, 0xFF}, {0x13, 0x80, 7, 0xFF},
                                                 {0x00, 0x80, 0, 0xFF}, {0x14, 0x80, 5, 0xFF}};
    for (const auto& style : kFixed) WriteRecord(kRecIdSTYLE, {style, style + 4});
    return;
  }
  const auto& extensions = FDocument.StyleExtensions();
  for (std::size_t index = 0; index < FDocument.Styles().size(); ++index) {
    WriteRecord(kRecIdSTYLE, FDocument.Styles()[index]);
    if (index < extensions.size() && !extensions[index].empty())
      WriteRecord(kRecIdSTYLEEXT, extensions[index]);
  }
}

// The record is all or nothing: 56 colours, indexes 8 to 63, with defaults filling the slots the
// model lacks. It is written only if one of them differs from the default palette.
void TXLSWriteBIFF::WritePALETTE() {
  sscore::TXc12IndexColorObjs& colors = FManager.GetStyleSheet().IndexedColors();
  bool changed = false;
  std::vector<std::uint8_t> data;
  PutWord(data, 56);
  for (int index = 8; index < 64; ++index) {
    std::uint32_t rgb = ssruntime::DefaultPaletteColor(index);
    const auto slot = static_cast<std::size_t>(index);
    // The top byte is masked off so that it neither reaches the file nor makes an equal colour
    // count as changed.
    if (slot < colors.Count() && colors.GetItems(slot) != nullptr)
      rgb = colors.GetItems(slot)->GetRGB() & 0x00FFFFFF;
    changed = changed || rgb != ssruntime::DefaultPaletteColor(index);
    PutLong(data, rgb);
  }
  if (changed) WriteRecord(kRecIdPALETTE, data);
}

// --- Shared strings ----------------------------------------------------------------------------

// Texts longer than an xls cell holds are cut here and marked: a cell that shows one fails the
// write when it is reached, naming the cell.
void TXLSWriteBIFF::WriteSST() {
  sscore::TXc12DataSST& sst = FManager.GetSST();
  const int count = sst.Count();
  // Strings per EXTSST bucket, chosen so that the buckets stay within the limit: 10000 strings
  // give 10000 / 1027 + 1 = 10 per bucket and 1000 buckets. Even 1027 buckets take 2 + 1027 * 8 =
  // 8218 bytes, which still fit one record.
  const int bucketSize = std::max(count / static_cast<int>(kExtSSTBuckets) + 1, kMinBucketSize);
  FLongStrings.assign(static_cast<std::size_t>(std::max(count, 0)), false);
  // Strings of rows written out before the workbook are checked here, not at their cells.
  const bool rowsWrittenOut =
      std::any_of(FPlans.begin(), FPlans.end(),
                  [this](const TSheetPlan& plan) { return WrittenCellsOf(plan) != nullptr; });
  TSSTBuilder builder([this](bool first, const std::vector<std::uint8_t>& data) {
    WriteRecord(first ? kRecIdSST : kRecIdCONTINUE, data);
  });
  PutLong(builder.Current(), static_cast<std::uint32_t>(count));
  PutLong(builder.Current(), static_cast<std::uint32_t>(count));
  // Taken before the builder passes on its first record, so it is the position of the SST header.
  // The two counts above are still only in the builder's memory.
  const std::int64_t start = FStream->GetPosition();
  // Where a bucket's first string begins, in the stream and within its record, both counted from a
  // record header. For string 0 that is start + 12 and 12: 4 header bytes and 8 bytes of counts.
  struct TBucket {
    std::uint32_t Position;
    std::uint16_t Offset;
  };
  std::vector<TBucket> buckets;
  for (int index = 0; index < count; ++index) {
    // Leaves at least 16 bytes, enough for the longest string header written here, 5 bytes. It
    // must come before the bucket is noted, or the bucket would point to the end of the previous
    // record.
    if (builder.Left() <= kSSTHeaderRoom) builder.NewRecord();
    if (index % bucketSize == 0)
      buckets.push_back({static_cast<std::uint32_t>(start + builder.Offset()),
                         static_cast<std::uint16_t>(builder.OffsetInRecord())});
    // A missing item is written as an empty string, so that the strings after it keep the indexes
    // the cells use.
    if (sst.GetItems(index) == nullptr) {
      const std::uint8_t empty[3] = {0, 0, 0};
      builder.Bytes(empty, sizeof empty);
      continue;
    }
    // A plain text of ASCII characters, as it is stored: written as it is, unconverted.
    if (!sst.IsFormatted(index)) {
      const std::string_view text = sst.GetItemText(index);
      // A text containing "_x" takes the slower path through GetDisplayText unless the table is in
      // its Excel 97 form, because its stored and displayed forms may differ.
      if (text.size() <= kXlsMaxText && AllAscii(text) &&
          (sst.IsExcel97() || text.find("_x") == std::string_view::npos)) {
        const std::uint8_t head[3] = {static_cast<std::uint8_t>(text.size()),
                                      static_cast<std::uint8_t>(text.size() >> 8), 0};
        builder.Bytes(head, sizeof head);
        builder.Narrow(text);
        continue;
      }
    }
    std::u16string units = platform::Utf8ToUtf16(sst.GetDisplayText(index));
    if (units.size() > kXlsMaxText) {
      if (rowsWrittenOut && index >= sst.SpilledFrom())
        throw ESpreadsheetXls("Shared string " + std::to_string(index) +
                              " is longer than the 32767 characters an xls cell holds");
      FLongStrings[static_cast<std::size_t>(index)] = true;
      // Keeps 32767 units, or 32766 when the last one kept would be the first half of a surrogate
      // pair.
      std::size_t cut = kXlsMaxText;
      if (IsHighSurrogate(units[cut - 1])) --cut;
      units.resize(cut);
    }
    sscore::TXc12DynFontRunArray runs = sst.GetFontRuns(index);
    // Drops runs that start at or beyond the end of the text. This has to follow the cut, which
    // can leave runs behind the new end, and precede the header, which stores the run count.
    runs.erase(std::remove_if(
                   runs.begin(), runs.end(),
                   [&](const sscore::TXc12FontRun& run) { return run.FirstChar >= units.size(); }),
               runs.end());
    const bool wide = !AllLatin1(units);
    // Bit 0 marks two-byte characters and bit 3 formatting runs. With bit 3 set, the header gains
    // a run count, and the runs follow the characters.
    std::uint8_t option = wide ? 1 : 0;
    if (!runs.empty()) option |= 0x08;
    std::vector<std::uint8_t> head;
    PutWord(head, static_cast<std::uint16_t>(units.size()));
    head.push_back(option);
    if (!runs.empty())
      PutWord(head, static_cast<std::uint16_t>(std::min<std::size_t>(runs.size(), 0xFFFF)));
    builder.Bytes(head.data(), head.size());
    builder.Chars(units, wide);
    for (std::size_t run = 0; run < runs.size() && run < 0xFFFF; ++run) {
      const sscore::TXc12Font* font = runs[run].Font;
      builder.Run(static_cast<std::uint16_t>(runs[run].FirstChar),
                  font != nullptr ? FileFont(static_cast<std::size_t>(font->Index())) : 0);
    }
  }
  // Passes on the last, partly filled record; the EXTSST below must come after the whole table.
  builder.Finish();
  std::vector<std::uint8_t> index;
  PutWord(index, static_cast<std::uint16_t>(bucketSize));
  for (const TBucket& bucket : buckets) {
    PutLong(index, bucket.Position);
    PutWord(index, bucket.Offset);
    PutWord(index, 0);
  }
  WriteRecord(kRecIdEXTSST, index);
}

// --- External references and defined names ---------------------------------------------------

void TXLSWriteBIFF::WriteCachedRows(const TSupBook& book) {
  for (std::size_t sheet = 0; sheet < book.CachedRows.size(); ++sheet) {
    const TCRNList& rows = book.CachedRows[sheet];
    if (rows.Empty()) continue;
    // A count from 0x8000 on takes the negative form the reader counts back (0x10000 - word).
    const auto count =
        static_cast<std::uint16_t>(rows.Count() < 0x8000 ? rows.Count() : 0x10000 - rows.Count());
    std::vector<std::uint8_t> xct;
    PutWord(xct, count);
    PutWord(xct, static_cast<std::uint16_t>(sheet));
    WriteRecord(kRecIdXCT, xct);
    for (int row = 0; row < rows.Count(); ++row)
      WriteRecord(kRecIdCRN, rows.GetItems(row).Record());
  }
}

// Maps the place a sheet was read from to its place in the file being written. If sheets 0, 1 and
// 2 were read and 1 was removed, the table becomes 0, gone, 1. Sheets with a negative read index,
// which have no such place, are passed over.
void TXLSWriteBIFF::PlanReadSheetPlaces() {
  FPlaceOfRead.clear();
  const auto setPlace = [&](int read, std::size_t written) {
    if (read < 0) return;
    if (FPlaceOfRead.size() <= static_cast<std::size_t>(read))
      FPlaceOfRead.resize(static_cast<std::size_t>(read) + 1, kSheetGone);
    FPlaceOfRead[static_cast<std::size_t>(read)] = static_cast<int>(written);
  };
  for (std::size_t entry = 0; entry < FBoundsheets.size(); ++entry) {
    const TBoundsheet& sheet = FBoundsheets[entry];
    if (sheet.Chart)
      setPlace(FDocument.ChartSheets()[static_cast<std::size_t>(sheet.Index)]->BoundsheetIndex,
               entry);
    else if (const TSheet* read = FPlans[static_cast<std::size_t>(sheet.Index)].Sheet)
      setPlace(read->BoundsheetIndex, entry);
  }
}

// Read places beyond the end of the table are gone as well, since the table reaches only to the
// highest read sheet still present.
int TXLSWriteBIFF::PlaceOfReadSheet(int sheet) const {
  if (sheet >= 0xFFFE) return sheet;  // the book itself, or a sheet deleted before
  return sheet >= 0 && static_cast<std::size_t>(sheet) < FPlaceOfRead.size()
             ? FPlaceOfRead[static_cast<std::size_t>(sheet)]
             : kSheetGone;
}

// Order matters: each SUPBOOK with its own names and cached rows, then the EXTERNSHEET that refers
// to books by number, then the NAME records. Without external data, and with neither live names
// nor a need for own sheet entries, nothing is written.
void TXLSWriteBIFF::WriteNames() {
  const TExternalNames& externals = FDocument.ExternNames();
  sscore::TXc12DefinedNames& names = FManager.GetWorkbook().DefinedNames();
  int liveNames = 0;
  for (int index = 0; index < names.Count(); ++index)
    if (!names.GetItems(index).GetDeleted()) ++liveNames;
  if (externals.BookCount() == 0 && externals.XtiCount() == 0) {
    if (liveNames == 0 && !FOwnSheetEntries) return;
    // Entry i names the sheet of BOUNDSHEET i.
    const auto sheets = static_cast<std::uint16_t>(FBoundsheets.size());
    WriteRecord(kRecIdSUPBOOK, {static_cast<std::uint8_t>(sheets),
                                static_cast<std::uint8_t>(sheets >> 8), 0x01, 0x04});
    std::vector<std::uint8_t> data;
    PutWord(data, sheets);
    for (std::uint16_t sheet = 0; sheet < sheets; ++sheet) {
      PutWord(data, 0);
      PutWord(data, sheet);
      PutWord(data, sheet);
      FSheetXti[sheet] = sheet;
    }
    // Each entry takes 6 bytes after the 2-byte count, so 1371 sheets need 8228 bytes, more than
    // the 8224 one record holds.
    FStream->WriteRecordContinued(kRecIdEXTERNSHEET, data.data(), data.size());
  } else {
    int internalBook = -1;
    for (int book = 0; book < externals.BookCount(); ++book) {
      const TSupBook& supBook = externals.Book(book);
      std::vector<std::uint8_t> data = supBook.Data;
      if (supBook.Kind == TSupBookKind::Internal && data.size() >= 2) {
        // The stored sheet count may be out of date after sheets were added or removed, so it is
        // replaced by the number written now.
        SetWordAt(data, 0, static_cast<std::uint16_t>(FBoundsheets.size()));
        if (internalBook < 0) internalBook = book;
      }
      WriteRecord(kRecIdSUPBOOK, data);
      for (int name = 0; name < supBook.ExternNames.Count(); ++name)
        WriteRecord(kRecIdEXTERNNAME, supBook.ExternNames.GetItems(name).Record());
      WriteCachedRows(supBook);
    }
    // Compiled formulas need an entry of this workbook's own book for every sheet.
    if (FOwnSheetEntries && internalBook < 0) {
      // The added book goes after the existing ones, so their numbers in the entries below stay
      // valid.
      internalBook = externals.BookCount();
      const auto sheets = static_cast<std::uint16_t>(FBoundsheets.size());
      WriteRecord(kRecIdSUPBOOK, {static_cast<std::uint8_t>(sheets),
                                  static_cast<std::uint8_t>(sheets >> 8), 0x01, 0x04});
    }
    // Entries of this workbook's own sheets follow the sheets to their places now; a sheet
    // that is gone becomes a deleted one (0xFFFF), so no formula points at another sheet.
    const auto place = [&](int sheet) { return PlaceOfReadSheet(sheet); };
    std::vector<std::uint8_t> data;
    PutWord(data, 0);  // the count, set below
    int count = 0;
    // Kept entries stay in their order, even those whose sheet is gone, because formulas refer to
    // them by index.
    for (int index = 0; index < externals.XtiCount(); ++index, ++count) {
      const TXti& xti = externals.Xti(index);
      const bool own = xti.Book >= 0 && xti.Book < externals.BookCount() &&
                       externals.Book(xti.Book).Kind == TSupBookKind::Internal;
      const int first = own ? place(xti.FirstSheet) : xti.FirstSheet;
      const int last = own ? place(xti.LastSheet) : xti.LastSheet;
      // Only an entry that covers a single sheet can stand for it, and the first one found is
      // used. A deleted sheet's 0xFFFF lies beyond the table and is not recorded.
      if (own && first == last && first < static_cast<int>(FSheetXti.size()) &&
          FSheetXti[static_cast<std::size_t>(first)] < 0)
        FSheetXti[static_cast<std::size_t>(first)] = index;
      PutWord(data, static_cast<std::uint16_t>(xti.Book));
      PutWord(data, static_cast<std::uint16_t>(first));
      PutWord(data, static_cast<std::uint16_t>(last));
    }
    // Sheets still without an entry get one at the end. With one kept entry that names sheet 1 of
    // two, sheet 0 receives entry 1.
    for (std::size_t sheet = 0; FOwnSheetEntries && sheet < FSheetXti.size(); ++sheet) {
      if (FSheetXti[sheet] >= 0) continue;
      FSheetXti[sheet] = count++;
      PutWord(data, static_cast<std::uint16_t>(internalBook));
      PutWord(data, static_cast<std::uint16_t>(sheet));
      PutWord(data, static_cast<std::uint16_t>(sheet));
    }
    SetWordAt(data, 0, static_cast<std::uint16_t>(count));
    FStream->WriteRecordContinued(kRecIdEXTERNSHEET, data.data(), data.size());
  }
  for (int index = 0; index < names.Count(); ++index) {
    const sscore::TXc12DefinedName& name = names.GetItems(index);
    if (name.GetDeleted()) continue;
    // A name kept as read goes back as read; any other is compiled from its text.
    const TRawName* raw = RawNameOf(name);
    if (raw == nullptr) {
      WriteRecord(kRecIdNAME, NameRecord(name));
      continue;
    }
    std::vector<std::uint8_t> data = raw->Data;
    // Stored one higher than the model's value, so a local sheet of -1 becomes 0.
    SetWordAt(data, 8, static_cast<std::uint16_t>(name.GetLocalSheet() + 1));
    // The definition follows the name's text (flag byte and characters).
    const std::size_t nameBytes =
        data.size() > 14 ? 1u + data[3] * ((data[14] & 1) != 0 ? 2u : 1u) : data.size();
    const std::size_t definition = Word16(data, 4);
    // The tokens are renumbered only if they lie wholly within the record; otherwise the data goes
    // out with its tokens unchanged.
    if (14 + nameBytes + definition <= data.size())
      RenumberNames(data.data() + 14 + nameBytes, definition);
    WriteRecord(kRecIdNAME, data);
  }
}

}  // namespace ssxls
