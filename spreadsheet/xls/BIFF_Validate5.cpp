/*
 * Turns data validations into DV records behind one DVAL record and back, and compiles and decodes
 * their formulas. Loading a DV record fills the fields and clears FChanged; the setters and Assign
 * set it, and saving builds the flags word anew only when it is set. A formula is held as its
 * tokens plus, in a separate vector, the values of its array constants, and the two are joined
 * only for decoding to text or for saving. Expressions are compiled and decoded against the origin
 * of Areas, so the areas must be in place before an expression is set.
 */
#include "spreadsheet/xls/BIFF_Validate5.h"

#include "spreadsheet/runtime/BIFF_Utils5.h"
#include "spreadsheet/runtime/XLSDecodeFmla5.h"
#include "spreadsheet/runtime/XLSFormulaTypes5.h"
#include "spreadsheet/xls/BIFF_FormulaHandler5.h"
#include "spreadsheet/xls/BIFF_RecordBody5.h"
#include "spreadsheet/xls/BIFF_RecordStorage5.h"
#include "spreadsheet/xls/BIFF_Write_p.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"

#include "platform/Utf16.h"

#include <algorithm>

namespace ssxls {

namespace {

constexpr std::uint16_t kMaxRanges = 4095;  // more counts as none
constexpr std::uint8_t kPtgStr = 0x17;

// Blanks and control characters at both ends go, so the one zero character that stands for an
// empty text disappears.
std::string Trimmed(std::string text) {
  // The casts keep UTF-8 bytes above 0x7F from comparing as negative and being cut off as control
  // characters. A text of nothing but blanks comes out empty.
  std::size_t first = 0;
  while (first < text.size() && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  std::size_t last = text.size();
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return text.substr(first, last - first);
}

std::string ReadText(TRecordBody& body) {
  const std::uint16_t count = body.Word();
  const std::uint8_t flag = body.Byte();
  // Other flags are refused because the byte length of the characters is worked out below from 0
  // or 1 alone.
  if (flag > 1) throw ESpreadsheetXls("Unhandled string in DV");
  if (count == 0) return {};
  // The flag and the characters, as the runtime reads a flagged string.
  std::vector<std::uint8_t> flagged{flag};
  // The count is in characters, so flag 1, two bytes each, doubles it.
  const std::vector<std::uint8_t> chars = body.Bytes(count * (flag == 1 ? 2u : 1u));
  flagged.insert(flagged.end(), chars.begin(), chars.end());
  const std::string text = ssruntime::FlaggedCharsToStr(flagged.data(), flagged.size(), count);
  return Trimmed(text);
}

// The token at pos: its id with the class bits cleared, and its size (texts and attributes by
// what they hold, ptgArray without the values that follow the tokens); size 0 for a token the
// walks do not know or a text or attribute whose head runs past the end.
struct TTokenAt {
  std::uint8_t Id = 0;
  std::size_t Size = 0;
};

TTokenAt TokenAt(const std::vector<std::uint8_t>& tokens, std::size_t pos) {
  const std::uint8_t* p = &tokens[pos];
  TTokenAt token;
  // Ids from 0x20 up come in three classes that differ in the bits above the low five: 0x24, 0x44
  // and 0x64 all become 0x24, so callers need to test one value only.
  token.Id = p[0] < 0x20 ? p[0] : static_cast<std::uint8_t>((p[0] & 0x1F) | 0x20);
  token.Size = ssruntime::Fmla97TokenSize(p, tokens.size() - pos);
  return token;
}

// The number of array constants (ptgArray of any class) among the tokens; the walk ends at a
// token it does not know.
std::size_t ArrayTokens(const std::vector<std::uint8_t>& tokens) {
  std::size_t arrays = 0;
  for (std::size_t pos = 0; pos < tokens.size();) {
    const TTokenAt token = TokenAt(tokens, pos);
    // Size 0 would keep pos in place forever, so the walk has to stop here.
    if (token.Size == 0) break;
    if (token.Id == 0x20) ++arrays;
    pos += token.Size;
  }
  return arrays;
}

// A formula's tokens; the values of its array constants, which follow the tokens (a count of
// columns and rows, then the values row by row), into arrays.
std::vector<std::uint8_t> ReadFormula(TRecordBody& body, std::vector<std::uint8_t>& arrays) {
  const std::uint16_t size = body.Word();
  body.Word();  // unused
  std::vector<std::uint8_t> tokens = body.Bytes(size);
  arrays.clear();
  // Reads bytes and appends them in one step. The counts are then read back from the end of
  // arrays, which keeps the raw bytes complete for saving.
  const auto take = [&](std::size_t count) {
    const std::vector<std::uint8_t> bytes = body.Bytes(count);
    arrays.insert(arrays.end(), bytes.begin(), bytes.end());
  };
  for (std::size_t array = ArrayTokens(tokens); array > 0; --array) {
    take(3);
    // Both counts are stored less one, the columns in a byte and the rows in a word: bytes 02 01
    // 00 mean 3 columns by 2 rows, so 6 values follow.
    const std::size_t values =
        (arrays[arrays.size() - 3] + 1u) *
        (static_cast<std::size_t>(arrays[arrays.size() - 2] | arrays[arrays.size() - 1] << 8) + 1u);
    for (std::size_t value = 0; value < values; ++value) {
      take(1);
      if (arrays.back() != 0x02) {  // empty, number, boolean and error: 8 bytes
        take(8);
        continue;
      }
      take(3);  // a text: its count and flag byte, then the characters
      // The three bytes just taken are the count and the flag. A count of 5 with flag bit 0 set
      // takes 10 more bytes, with it clear 5.
      const std::size_t count = arrays[arrays.size() - 3] | arrays[arrays.size() - 2] << 8;
      take(count * ((arrays.back() & 1) != 0 ? 2 : 1));
    }
  }
  return tokens;
}

void PutText(std::vector<std::uint8_t>& data, const std::string& text) {
  const std::u16string units = platform::Utf8ToUtf16(text);
  // Written as count 1, flag 0 and the zero character, which ReadText trims back to an empty text.
  if (units.empty()) {
    PutLong(data, 1);  // one 8-bit zero character
    return;
  }
  if (units.size() > 0xFFFF) throw ESpreadsheetXls("A validation text is too long");
  // The count is in UTF-16 units, so a character outside the basic plane counts as two. Units are
  // always written in 16 bits, even for a text that was read as 8-bit.
  PutWord(data, static_cast<std::uint16_t>(units.size()));
  data.push_back(1);
  for (const char16_t unit : units) PutWord(data, unit);
}

// The token count covers the tokens alone; the values of their array constants follow them.
void PutFormula(std::vector<std::uint8_t>& data, const std::vector<std::uint8_t>& tokens,
                const std::vector<std::uint8_t>& arrays, const TTokenFixup& fixup) {
  // The cast loses nothing: a loaded size came from a word, and SetFormulas refuses more than
  // 0xFFFF bytes.
  PutWord(data, static_cast<std::uint16_t>(tokens.size()));
  PutWord(data, 0);
  const std::size_t at = data.size();
  data.insert(data.end(), tokens.begin(), tokens.end());
  // The fixup changes the copy in the record, not the tokens of the validation. The address is
  // taken after the insert, because the insert may move the buffer.
  if (fixup && !tokens.empty()) fixup(data.data() + at, tokens.size());
  data.insert(data.end(), arrays.begin(), arrays.end());
}

}  // namespace

namespace {

constexpr int kValidationFormulaCapacity = 512;
constexpr std::uint16_t kColRelative = 0x4000;
constexpr std::uint16_t kRowRelative = 0x8000;

}  // namespace

void RelativeToOrigin(std::vector<std::uint8_t>& tokens, int col0, int row0) {
  // Rewrites the relative parts of cell and area references as offsets from the origin. With
  // origin column 1 and row 4, token 0x44 with row 6 and column field 0xC003 becomes 0x4C with row
  // 2 and column field 0xC002.
  std::size_t pos = 0;
  while (pos < tokens.size()) {
    std::uint8_t* p = &tokens[pos];
    const auto [id, size] = TokenAt(tokens, pos);
    if (size == 0 || id == 0x20 || pos + size > tokens.size()) return;
    if (id == 0x24 || id == 0x25) {
      const int corners = id == 0x24 ? 1 : 2;
      bool relative = false;
      for (int corner = 0; corner < corners; ++corner) {
        std::uint8_t* rowAt = p + 1 + 2 * corner;
        // All rows come before all columns: a single reference has its row at byte 1 and its
        // column at byte 3, an area its rows at 1 and 3 and its columns at 5 and 7.
        std::uint8_t* colAt = p + 1 + 2 * corners + 2 * corner;
        const auto colField = static_cast<std::uint16_t>(colAt[0] | colAt[1] << 8);
        if ((colField & kColRelative) != 0) {
          // Only the low byte is written, so the relative flags in the high byte stay. The offset
          // wraps at 256: column 0 seen from origin column 1 becomes 0xFF.
          colAt[0] = static_cast<std::uint8_t>((colField & 0xFF) - col0);
          relative = true;
        }
        if ((colField & kRowRelative) != 0) {
          // Row offsets wrap in the same way, at 65,536.
          const auto offset = static_cast<std::uint16_t>((rowAt[0] | rowAt[1] << 8) - row0);
          rowAt[0] = static_cast<std::uint8_t>(offset);
          rowAt[1] = static_cast<std::uint8_t>(offset >> 8);
          relative = true;
        }
      }
      // Added once per token, even when both corners of an area are relative. A fully absolute
      // reference keeps its id, and the size read before the change still leads to the next token.
      if (relative) p[0] = static_cast<std::uint8_t>(p[0] + 0x08);  // ptgRef -> ptgRefN
    }
    pos += size;
  }
}

namespace {

std::vector<std::uint8_t> CompileValidationFormula(TFormulaHandler& handler, std::string_view text,
                                                   int col0, int row0) {
  // An empty text gives no tokens, which is how a formula is removed. The leading equals sign is
  // optional.
  if (text.empty()) return {};
  if (text[0] == '=') text.remove_prefix(1);
  std::vector<std::uint8_t> tokens =
      handler.EncodeFormula(text, TEncodeFormula::kClassReference, kValidationFormulaCapacity);
  RelativeToOrigin(tokens, col0, row0);
  return tokens;
}

}  // namespace

std::vector<std::uint8_t> TDataValidation::StoredForm(const std::vector<std::uint8_t>& tokens,
                                                      const std::vector<std::uint8_t>& arrays) {
  // Array values need a longer form: the byte 0xFE, the length of the values as a word, the
  // tokens, then the values. With 8 token bytes and 12 value bytes that makes 23 bytes starting FE
  // 0C 00. Without values the bare tokens are enough.
  if (arrays.empty()) return tokens;
  std::vector<std::uint8_t> stored = {0xFE};
  PutWord(stored, static_cast<std::uint16_t>(arrays.size()));
  stored.insert(stored.end(), tokens.begin(), tokens.end());
  stored.insert(stored.end(), arrays.begin(), arrays.end());
  return stored;
}

std::string TDataValidation::GetExpression1(const TFormulaHandler& handler) const {
  // The offsets in the tokens are resolved from the current origin of Areas, so the text follows
  // if the areas move to another origin.
  return FFormula1.empty() ? std::string()
                           : handler.DecodeFormula(StoredFormula1(), TopLeftCol(), TopLeftRow());
}

std::string TDataValidation::GetExpression2(const TFormulaHandler& handler) const {
  return FFormula2.empty() ? std::string()
                           : handler.DecodeFormula(StoredFormula2(), TopLeftCol(), TopLeftRow());
}

int TDataValidation::TopLeftCol() const {
  return Areas.OriginCol();
}

int TDataValidation::TopLeftRow() const {
  return Areas.OriginRow();
}

void TDataValidation::SetExpression1(TFormulaHandler& handler, std::string_view text) {
  // The other formula is passed back unchanged, so SetFormulas sees no difference in it and keeps
  // its array values.
  SetFormulas(CompileValidationFormula(handler, text, TopLeftCol(), TopLeftRow()), FFormula2);
}

void TDataValidation::SetExpression2(TFormulaHandler& handler, std::string_view text) {
  SetFormulas(FFormula1, CompileValidationFormula(handler, text, TopLeftCol(), TopLeftRow()));
}

void TDataValidation::SetOptions(std::uint8_t value) {
  FOptions = value;
  // Without this mark SaveToRecord would write the old flags word and the new value would be lost;
  // the same goes for the setters below.
  FChanged = true;
}

void TDataValidation::SetValidationType(TValidationType value) {
  FValidationType = value;
  FChanged = true;
}

void TDataValidation::SetValidationStyle(TValidationStyle value) {
  FValidationStyle = value;
  FChanged = true;
}

void TDataValidation::SetValidationOperator(TValidationOperator value) {
  FValidationOperator = value;
  FChanged = true;
}

void TDataValidation::SetFormulas(std::vector<std::uint8_t> formula1,
                                  std::vector<std::uint8_t> formula2) {
  if (formula1.size() > 0xFFFF || formula2.size() > 0xFFFF)
    throw ESpreadsheetXls("A validation formula is too long");
  // Array values belong to the tokens they were read with, so they go when the tokens differ. Both
  // comparisons must come before the moves below.
  if (formula1 != FFormula1) FArrays1.clear();
  if (formula2 != FFormula2) FArrays2.clear();
  FFormula1 = std::move(formula1);
  FFormula2 = std::move(formula2);
  FChanged = true;
}

void TDataValidation::Assign(const TDataValidation& source) {
  if (&source == this) return;
  // Makes SaveToRecord build the flags from the copied fields instead of writing the copied
  // FFlags.
  FChanged = true;
  FFlags = source.FFlags;
  FOptions = source.FOptions;
  InputTitle = source.InputTitle;
  ErrorTitle = source.ErrorTitle;
  InputMsg = source.InputMsg;
  ErrorMsg = source.ErrorMsg;
  FFormula1 = source.FFormula1;
  FFormula2 = source.FFormula2;
  FArrays1 = source.FArrays1;
  FArrays2 = source.FArrays2;
  FValidationType = source.FValidationType;
  FValidationStyle = source.FValidationStyle;
  FValidationOperator = source.FValidationOperator;
  Areas.Assign(source.Areas);
}

void TDataValidation::LoadFromRecord(std::span<const std::uint8_t> data) {
  TRecordBody body(data, "DV");
  FFlags = body.Long();
  // The type is in bits 0 to 3, the style in bits 4 to 6 and the operator in bits 20 to 23. A
  // flags word of 0x00100113 gives type 3, style 1, operator 1 and, from bit 0x100,
  // voAllowEmptyCells.
  FValidationType = static_cast<TValidationType>(FFlags & 0x0F);
  FValidationStyle = static_cast<TValidationStyle>((FFlags >> 4) & 0x07);
  FValidationOperator = static_cast<TValidationOperator>((FFlags >> 20) & 0x0F);
  FOptions = 0;
  if ((FFlags & 0x100) != 0) FOptions |= voAllowEmptyCells;
  if ((FFlags & 0x200) != 0) FOptions |= voSupressDropDown;
  if ((FFlags & 0x40000) != 0) FOptions |= voShowPromptBox;
  if ((FFlags & 0x80000) != 0) FOptions |= voShowErrorBox;
  InputTitle = ReadText(body);
  ErrorTitle = ReadText(body);
  InputMsg = ReadText(body);
  ErrorMsg = ReadText(body);
  FFormula1 = ReadFormula(body, FArrays1);
  FFormula2 = ReadFormula(body, FArrays2);
  Areas.Clear();
  std::uint16_t ranges = body.Word();
  if (ranges > kMaxRanges) ranges = 0;
  for (std::uint16_t range = 0; range < ranges; ++range) {
    const std::uint16_t row1 = body.Word();
    const std::uint16_t row2 = body.Word();
    const std::uint16_t col1 = body.Word();
    const std::uint16_t col2 = body.Word();
    Areas.AddRef8(row1, row2, col1, col2);
  }
  // From here FFlags is written back as read, including bits that no field holds, until a setter
  // or Assign marks a change.
  FChanged = false;
}

std::vector<std::uint8_t> TDataValidation::SaveToRecord(const TTokenFixup& fixup) const {
  std::uint32_t flags = FFlags;
  if (FChanged) {
    flags = FValidationType + 16u * FValidationStyle;
    // Bit 0x80 has no field of its own; it is worked out from a list whose first token is a text
    // constant.
    if (FValidationType == vtList && !FFormula1.empty() && FFormula1[0] == kPtgStr) flags |= 0x80;
    if ((FOptions & voAllowEmptyCells) != 0) flags |= 0x100;
    if ((FOptions & voSupressDropDown) != 0) flags |= 0x200;
    if ((FOptions & voShowPromptBox) != 0) flags |= 0x40000;
    if ((FOptions & voShowErrorBox) != 0) flags |= 0x80000;
    flags += static_cast<std::uint32_t>(FValidationOperator) * 0x100000u;
  }
  std::vector<std::uint8_t> data;
  PutLong(data, flags);
  PutText(data, InputTitle);
  PutText(data, ErrorTitle);
  PutText(data, InputMsg);
  PutText(data, ErrorMsg);
  PutFormula(data, FFormula1, FArrays1, fixup);
  PutFormula(data, FFormula2, FArrays2, fixup);
  // Capped at the same limit that LoadFromRecord applies, since a larger count would be read back
  // as no ranges at all. Areas past the cap are not written.
  const int count = std::min(Areas.Count(), static_cast<int>(kMaxRanges));
  PutWord(data, static_cast<std::uint16_t>(count));
  for (int index = 0; index < count; ++index) {
    const TCellArea97& area = Areas.Items(index);
    PutWord(data, static_cast<std::uint16_t>(area.Row1));
    PutWord(data, static_cast<std::uint16_t>(area.Row2));
    PutWord(data, static_cast<std::uint16_t>(area.Col1));
    PutWord(data, static_cast<std::uint16_t>(area.Col2));
  }
  return data;
}

TDataValidations::TDataValidations() {
  // No drop-down object yet: its id is -1.
  FDval[10] = FDval[11] = FDval[12] = FDval[13] = 0xFF;
}

TDataValidation& TDataValidations::Add() {
  // Each item has its own allocation, so the returned reference stays good while more are added,
  // until Clear.
  return *FItems.emplace_back(std::make_unique<TDataValidation>());
}

void TDataValidations::Clear() {
  FItems.clear();
}

std::uint32_t TDataValidations::LoadDval(std::span<const std::uint8_t> data) {
  TRecordBody body(data, "DVAL");
  const std::vector<std::uint8_t> kept = body.Bytes(kDvalSize);
  std::copy(kept.begin(), kept.end(), FDval.begin());
  // The four bytes at offset 14 are the number of DV records, returned to the caller; no items are
  // made here.
  body.Seek(14);
  return body.Long();
}

void TDataValidations::SaveToRecords(std::vector<TBIFFRecord>& records,
                                     const TTokenFixup& fixup) const {
  if (FItems.empty()) return;
  // This reference is good only until the next emplace_back, so the DVAL record must be finished
  // before the loop over the items starts.
  TBIFFRecord& dval = records.emplace_back();
  dval.Id = kRecIdDVAL;
  dval.Data.assign(FDval.begin(), FDval.end());
  // Replaces the count in the kept bytes, lowest byte first: 300 items are written as 2C 01 00 00.
  // FDval itself keeps what was loaded.
  const auto count = static_cast<std::uint32_t>(FItems.size());
  for (int byte = 0; byte < 4; ++byte)
    dval.Data[14 + static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(count >> (8 * byte));
  for (const auto& item : FItems) {
    TBIFFRecord& dv = records.emplace_back();
    dv.Id = kRecIdDV;
    dv.Data = item->SaveToRecord(fixup);
  }
}

}  // namespace ssxls
