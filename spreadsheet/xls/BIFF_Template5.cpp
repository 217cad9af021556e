/*
 * Builds in memory the compound file of an empty workbook with one sheet: the workbook stream and
 * two property set streams. Everything is appended to a little-endian byte buffer, and positions
 * not yet known are first written as zeros and patched once the bytes they point to are about to
 * follow. The globals therefore have to come before the sheet, whose start is then put into the
 * BOUNDSHEET record. Property values are gathered into sections and the sections into a stream,
 * each with its own table of offsets. The contents come from constants, not from the clock or the
 * user.
 */
#include "spreadsheet/xls/BIFF_Template5.h"

#include "platform/CompoundFile.h"

#include <cstring>
#include <string>
#include <string_view>

namespace ssxls {

namespace {

constexpr std::size_t kWorkbookStreamSize = 4096;  // keeps the stream out of the mini stream
constexpr std::uint16_t kBuild = 4307;
constexpr std::uint16_t kYear = 1996;
// 19 March 2013, 00:00 UTC, as FILETIME (100-ns steps since 1601).
constexpr std::uint64_t kCreated = 130081248000000000ULL;
constexpr int kAnsiCodePage = 1252;

// The appending methods return an lvalue reference, even when the chain starts on a temporary.
// Passing or returning such a chain by value copies the buffer unless it is wrapped in std::move,
// and a reference kept beyond the full expression would dangle.
class TBytes {
 public:
  // Keeps the low eight bits; the wide parameter lets callers pass plain integers without a cast.
  TBytes& U8(std::uint32_t value) {
    FData.push_back(static_cast<std::uint8_t>(value));
    return *this;
  }
  TBytes& U16(std::uint32_t value) { return U8(value & 0xFF).U8(value >> 8 & 0xFF); }
  TBytes& U32(std::uint32_t value) { return U16(value & 0xFFFF).U16(value >> 16); }
  TBytes& U64(std::uint64_t value) {
    return U32(static_cast<std::uint32_t>(value)).U32(static_cast<std::uint32_t>(value >> 32));
  }
  TBytes& F64(double value) {
    std::uint64_t bits = 0;
    // Copies the bit pattern; a cast to an integer would convert the value instead.
    std::memcpy(&bits, &value, 8);
    return U64(bits);
  }
  // Byte by byte: GCC 12 at -O3 takes a range insert here for an overflow (-Wstringop-overflow).
  TBytes& Raw(std::string_view text) {
    for (const char c : text) FData.push_back(static_cast<std::uint8_t>(c));
    return *this;
  }
  TBytes& Fill(std::size_t count, std::uint8_t value) {
    FData.insert(FData.end(), count, value);
    return *this;
  }
  // Aligns relative to the start of this buffer. Size 13 gets 3 bytes; size 12 gets none, because
  // the outer remainder turns 4 into 0.
  TBytes& Pad4() { return Fill((4 - FData.size() % 4) % 4, 0); }
  std::size_t Size() const { return FData.size(); }
  std::vector<std::uint8_t>& Data() { return FData; }
  // Overwrites four bytes that must already be there; the buffer does not grow.
  void PutU32(std::size_t at, std::uint32_t value) {
    for (int index = 0; index < 4; ++index)
      FData[at + static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(value >> (8 * index));
  }

 private:
  std::vector<std::uint8_t> FData;
};

// The length field has 16 bits and nothing is split into CONTINUE records here, so the data has to
// fit into one record. Empty data leaves just the four-byte header.
void Record(TBytes& out, std::uint16_t id, TBytes data) {
  out.U16(id).U16(static_cast<std::uint32_t>(data.Size()));
  out.Data().insert(out.Data().end(), data.Data().begin(), data.Data().end());
}

void WordRecord(TBytes& out, std::uint16_t id, std::uint16_t value) {
  Record(out, id, TBytes().U16(value));
}

TBytes Bof(std::uint16_t type) {
  // The fields add up to 16 bytes, the size of a BIFF8 BOF; 0x0600 is the BIFF8 version.
  return std::move(TBytes().U16(0x0600).U16(type).U16(kBuild).U16(kYear).U32(0xC1).U32(6));
}

// Writes the workbook globals from BOF to EOF and reports where the sheet's offset has to be
// patched in.
void Globals(TBytes& out, std::size_t& boundSheetPosition) {
  Record(out, 0x0809, Bof(0x0005));
  WordRecord(out, 0x00E1, 1200);                                         // INTERFACEHDR
  Record(out, 0x00C1, TBytes().U8(0).U8(0));                             // MMS
  Record(out, 0x00E2, TBytes());                                         // INTERFACEEND
  // An empty name filled up with blanks: 2 + 1 + 109 bytes make the 112 that this record has
  // whatever the name's length.
  Record(out, 0x005C, std::move(TBytes().U16(0).U8(0).Fill(109, ' ')));  // WRITEACCESS
  WordRecord(out, 0x0042, 1200);                                         // CODEPAGE
  WordRecord(out, 0x0161, 0);                                            // DSF
  WordRecord(out, 0x013D, 1);                                            // TABID
  WordRecord(out, 0x009C, 14);                                           // FNGROUPCOUNT
  for (const std::uint16_t id : {0x0019, 0x0012, 0x0013, 0x01AF, 0x01BC}) WordRecord(out, id, 0);
  Record(
      out, 0x003D,
      std::move(TBytes().U16(360).U16(135).U16(27795).U16(12840).U16(0x38).U16(0).U16(0).U16(1).U16(
          600)));  // WINDOW1
  for (const std::uint16_t id : {0x0040, 0x008D, 0x0022}) WordRecord(out, id, 0);
  WordRecord(out, 0x000E, 1);  // PRECISION
  for (const std::uint16_t id : {0x01B7, 0x00DA}) WordRecord(out, id, 0);
  for (int font = 0; font < 4; ++font) {
    TBytes data;
    // The closing 5 and 1 are the length of the font name and the flag for two-byte characters. A
    // different name needs its own length here.
    data.U16(200).U16(0).U16(0x7FFF).U16(400).U16(0).U8(0).U8(0).U8(0).U8(0).U8(5).U8(1);
    for (const char letter : std::string_view("Arial")) data.U16(static_cast<std::uint8_t>(letter));
    Record(out, 0x0031, std::move(data));
  }
  for (const auto& [index, text] : kTemplateNumberFormats) {
    TBytes data;
    // The flag 0 stands for one byte per character, so the count equals the text's size and the
    // texts must not need wider characters.
    data.U16(static_cast<std::uint32_t>(index)).U16(static_cast<std::uint32_t>(text.size())).U8(0);
    Record(out, 0x041E, std::move(data.Raw(text)));
  }
  // Appends one XF of 20 bytes. An XF has no number of its own: its index is its place in the
  // order of these calls, and the styles below refer to it.
  const auto xf = [&](std::uint16_t font, std::uint16_t format, std::uint16_t protection,
                      std::uint8_t used) {
    Record(out, 0x00E0,
           std::move(TBytes()
                         .U16(font)
                         .U16(format)
                         .U16(protection)
                         .U8(0x20)
                         .U8(0)
                         .U8(0)
                         .U8(used)
                         .U16(0)
                         .U16(0)
                         .U32(0)
                         .U16(0x20C0)));
  };
  // The calls give XF 0, then 1 to 14, then 15 as the cell format, then 16 to 20. Inserting one in
  // between would shift the indices used in the style table.
  xf(0, 0, 0xFFF5, 0);
  for (int index = 1; index <= 14; ++index)
    xf(index <= 2 ? 1 : index <= 4 ? 2 : 0, 0, 0xFFF5, 0xF4);
  xf(0, 0, 0x0001, 0);
  // Format 43 lands in XF 16, 41 in 17, 44 in 18, 42 in 19 and 9 in 20.
  for (const std::uint16_t format : {43, 41, 44, 42, 9}) xf(1, format, 0xFFF5, 0xF8);
  // Pairs of XF index and built-in style number. The high bit marks a style as built-in, so it is
  // stored by number and not by name: {16, 3} is written as 0x8010 and 3.
  const std::pair<int, int> styles[] = {{16, 3}, {17, 6}, {18, 4}, {19, 7}, {0, 0}, {20, 5}};
  for (const auto& [index, builtIn] : styles)
    Record(out, 0x0293,
           std::move(TBytes()
                         .U16(0x8000u | static_cast<std::uint32_t>(index))
                         .U8(static_cast<std::uint32_t>(builtIn))
                         .U8(0xFF)));
  WordRecord(out, 0x0160, 1);  // USESELFS
  // The 4 steps over the header of the BOUNDSHEET written next, to its first data field, the
  // sheet's stream offset. That field stays zero until TemplateWorkbookStream fills it.
  boundSheetPosition = out.Size() + 4;
  // The 6 is the length of the name and the 0 after it means one byte per character. The same name
  // stands in the titles of DocumentSummaryInformation, so change both together.
  Record(out, 0x0085, std::move(TBytes().U32(0).U8(0).U8(0).U8(6).U8(0).Raw("Sheet1")));
  Record(out, 0x008C, TBytes().U16(1).U16(46));  // COUNTRY
  Record(out, 0x00FC, TBytes().U32(0).U32(0));   // SST
  WordRecord(out, 0x00FF, 8);                    // EXTSST
  // EOF closes the globals; the sheet's BOF has to follow directly, as the patched offset is the
  // buffer's size at this point.
  Record(out, 0x000A, TBytes());
}

// Appends the sheet's substream, from its own BOF to EOF, without any cell records.
void Sheet(TBytes& out) {
  Record(out, 0x0809, Bof(0x0010));
  Record(out, 0x020B, std::move(TBytes().U32(0).U32(0).U32(0).U32(0)));  // INDEX
  WordRecord(out, 0x000D, 1);                                            // CALCMODE
  WordRecord(out, 0x000C, 100);                                          // CALCCOUNT
  WordRecord(out, 0x000F, 1);                                            // REFMODE
  WordRecord(out, 0x0011, 0);                                            // ITERATION
  Record(out, 0x0010, TBytes().F64(0.001));                              // DELTA
  WordRecord(out, 0x005F, 1);                                            // SAVERECALC
  WordRecord(out, 0x002A, 0);                                            // PRINTHEADERS
  WordRecord(out, 0x002B, 0);                                            // PRINTGRIDLINES
  WordRecord(out, 0x0082, 1);                                            // GRIDSET
  Record(out, 0x0080, std::move(TBytes().U32(0).U32(0)));                // GUTS
  Record(out, 0x0225, TBytes().U16(0).U16(255));                         // DEFAULTROWHEIGHT
  WordRecord(out, 0x0081, 0x04C1);                                       // WSBOOL
  Record(out, 0x0014, TBytes());                                         // HEADER
  Record(out, 0x0015, TBytes());                                         // FOOTER
  WordRecord(out, 0x0083, 0);                                            // HCENTER
  WordRecord(out, 0x0084, 0);                                            // VCENTER
  // Eight words, two doubles and a last word: 16 + 16 + 2 = 34 bytes.
  Record(
      out, 0x00A1,
      std::move(
          TBytes().U16(0).U16(255).U16(1).U16(1).U16(1).U16(4).U16(0).U16(0).F64(0.5).F64(0.5).U16(
              0)));                                                             // SETUP
  WordRecord(out, 0x0055, 8);                                                   // DEFCOLWIDTH
  // The ends of the row and column ranges are exclusive, so 0 to 0 means that no cell is used.
  Record(out, 0x0200, std::move(TBytes().U32(0).U32(0).U16(0).U16(0).U16(0)));  // DIMENSIONS
  Record(out, 0x023E,
         std::move(TBytes().U16(0x06B6).U16(0).U16(0).U32(64).U16(0).U16(0).U32(0)));  // WINDOW2
  // Cell A1: its row and column, the index of the active range, then a count of 1 and that single
  // range, with words for the rows and bytes for the columns.
  Record(out, 0x001D,
         std::move(
             TBytes().U8(3).U16(0).U16(0).U16(0).U16(1).U16(0).U16(0).U8(0).U8(0)));  // SELECTION
  Record(out, 0x000A, TBytes());
}

// --- Property sets ---------------------------------------------------------------------------

constexpr std::uint8_t kSummaryId[16] = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                         0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
constexpr std::uint8_t kDocSummaryId[16] = {0x02, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10,
                                            0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};
constexpr std::uint8_t kUserDefinedId[16] = {0x05, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10,
                                             0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};
// The vector types are the element type with 0x1000 added: 0x1000 + 0x1E gives 0x101E.
constexpr std::uint16_t kVtI2 = 2, kVtI4 = 3, kVtLpstr = 0x1E, kVtFiletime = 0x40,
                        kVtVariantVector = 0x100C, kVtLpstrVector = 0x101E;

// The length includes the closing zero but not the padding. "Sheet1" is stored with length 7;
// after a four-byte type word that makes 4 + 4 + 7 = 15 bytes, padded to 16.
void Lpstr(TBytes& out, std::string_view text) {
  out.U32(static_cast<std::uint32_t>(text.size() + 1)).Raw(text).U8(0).Pad4();
}

// One section: property ids with their encoded values (type word, padding, value).
struct TProperty {
  std::uint32_t Id;
  TBytes Value;
};

// Lays out the size, the count, a table of id and offset pairs, then the values. Offsets count
// from the section's start, which is why each section is built in a buffer of its own. With two
// properties the table fills bytes 8 to 23 and the first value starts at 24.
TBytes Section(std::vector<TProperty> properties) {
  TBytes out;
  out.U32(0).U32(static_cast<std::uint32_t>(properties.size()));
  const std::size_t table = out.Size();
  for (std::size_t index = 0; index < properties.size(); ++index) out.U32(0).U32(0);
  for (std::size_t index = 0; index < properties.size(); ++index) {
    out.PutU32(table + index * 8, properties[index].Id);
    out.PutU32(table + index * 8 + 4, static_cast<std::uint32_t>(out.Size()));
    auto& bytes = properties[index].Value.Data();
    out.Data().insert(out.Data().end(), bytes.begin(), bytes.end());
    out.Pad4();
  }
  // The size is known only now; it includes this field and the table.
  out.PutU32(0, static_cast<std::uint32_t>(out.Size()));
  return out;
}

TBytes Typed(std::uint16_t type) {
  return std::move(TBytes().U16(type).U16(0));
}

// Joins finished sections behind a header of 28 bytes and a table with 20 bytes for each: a
// 16-byte id and the offset, here counted from the start of the stream. A single section starts at
// 48, the first of two at 68. Each pointer must lead to 16 readable bytes.
std::vector<std::uint8_t> PropertySetStream(
    std::vector<std::pair<const std::uint8_t*, TBytes>> sections) {
  TBytes out;
  out.U16(0xFFFE)
      .U16(0)
      .U32(0x00020006)
      .Fill(16, 0)
      .U32(static_cast<std::uint32_t>(sections.size()));
  const std::size_t table = out.Size();
  for (std::size_t index = 0; index < sections.size(); ++index) out.Fill(16, 0).U32(0);
  for (std::size_t index = 0; index < sections.size(); ++index) {
    std::memcpy(out.Data().data() + table + index * 20, sections[index].first, 16);
    out.PutU32(table + index * 20 + 16, static_cast<std::uint32_t>(out.Size()));
    auto& bytes = sections[index].second.Data();
    out.Data().insert(out.Data().end(), bytes.begin(), bytes.end());
  }
  // Data returns a reference, so without the move the whole buffer would be copied.
  return std::move(out.Data());
}

std::vector<std::uint8_t> SummaryInformation() {
  std::vector<TProperty> properties;
  // The number takes two bytes; the zero word fills the value up to four.
  properties.push_back({1, std::move(Typed(kVtI2).U16(kAnsiCodePage).U16(0))});
  properties.push_back({4, Typed(kVtLpstr)});
  // The text is appended to the property just added, behind its type word.
  Lpstr(properties.back().Value, std::string(12, ' '));
  properties.push_back({8, Typed(kVtLpstr)});
  Lpstr(properties.back().Value, std::string(12, ' '));
  properties.push_back({18, Typed(kVtLpstr)});
  Lpstr(properties.back().Value, "Brannoch");
  properties.push_back({12, std::move(Typed(kVtFiletime).U64(kCreated))});
  properties.push_back({19, std::move(Typed(kVtI4).U32(0))});
  std::vector<std::pair<const std::uint8_t*, TBytes>> sections;
  sections.emplace_back(kSummaryId, Section(std::move(properties)));
  return PropertySetStream(std::move(sections));
}

std::vector<std::uint8_t> DocumentSummaryInformation() {
  std::vector<TProperty> properties;
  properties.push_back({1, std::move(Typed(kVtI2).U16(kAnsiCodePage).U16(0))});
  properties.push_back({15, Typed(kVtLpstr)});
  Lpstr(properties.back().Value, "Brannoch");
  TBytes headings = Typed(kVtVariantVector);
  // The vector counts its elements, not the pairs: a heading and its number of parts are two.
  headings.U32(2).U16(kVtLpstr).U16(0);
  Lpstr(headings, "Worksheets");
  // One worksheet, matching the single entry in the titles below.
  headings.U16(kVtI4).U16(0).U32(1);
  properties.push_back({12, std::move(headings)});
  TBytes titles = Typed(kVtLpstrVector);
  titles.U32(1);
  Lpstr(titles, "Sheet1");
  properties.push_back({13, std::move(titles)});
  std::vector<TProperty> user;
  TBytes dictionary;
  // Property 0 is the dictionary and has no type word. It holds one entry, which names property 2;
  // the length 11 is the ten letters of the name and the closing zero.
  dictionary.U32(1).U32(2).U32(11).Raw("DocumentId").U8(0).Pad4();
  user.push_back({0, std::move(dictionary)});
  user.push_back({1, std::move(Typed(kVtI2).U16(kAnsiCodePage).U16(0))});
  user.push_back({2, Typed(kVtLpstr)});
  Lpstr(user.back().Value, "{6A0F3C52-8E1B-4D27-9B4A-2C5E7D910F38}");
  std::vector<std::pair<const std::uint8_t*, TBytes>> sections;
  sections.emplace_back(kDocSummaryId, Section(std::move(properties)));
  sections.emplace_back(kUserDefinedId, Section(std::move(user)));
  return PropertySetStream(std::move(sections));
}

}  // namespace

std::vector<std::uint8_t> TemplateWorkbookStream() {
  TBytes out;
  std::size_t boundSheet = 0;
  Globals(out, boundSheet);
  // Must stand between the two calls: the size is now exactly the offset at which the sheet's BOF
  // will be written.
  out.PutU32(boundSheet, static_cast<std::uint32_t>(out.Size()));
  Sheet(out);
  // The zeros come after the sheet's EOF record, so they belong to neither substream.
  if (out.Size() < kWorkbookStreamSize) out.Fill(kWorkbookStreamSize - out.Size(), 0);
  return std::move(out.Data());
}

std::vector<std::uint8_t> TemplateFileBytes() {
  platform::TCompoundFile file;
  file.Root().CreateStream("Workbook", TemplateWorkbookStream());
  file.Root().CreateStream("\x05SummaryInformation", SummaryInformation());
  // The literal is split because D is a hex digit: in one piece the escape would be read as \x05D.
  // The S in the name above is not one, so that name needs no split.
  file.Root().CreateStream(
      "\x05"
      "DocumentSummaryInformation",
      DocumentSummaryInformation());
  std::vector<std::uint8_t> bytes;
  // Appends each piece in the order in which Save hands it over.
  file.Save([&](const std::uint8_t* data, std::size_t size) {
    bytes.insert(bytes.end(), data, data + size);
  });
  return bytes;
}

}  // namespace ssxls
