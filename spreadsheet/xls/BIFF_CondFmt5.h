// The conditional formats of an xls sheet, read from and written to its CONDFMT and CF records.
// A condition keeps its font, border and pattern blocks and its flag word as read, so an
// unedited CF record is written as it came; formulas stay BIFF8 tokens.
#pragma once

#include "spreadsheet/xls/BIFF_CellAreas5.h"
#include "spreadsheet/xls/BIFF_Validate5.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ssxls {

struct TBIFFRecord;

constexpr std::uint16_t kRecIdCONDFMT = 0x01B0;
constexpr std::uint16_t kRecIdCF = 0x01B1;

// The comparison of a condition that compares the cell's value (CF operator byte).
enum TConditionOperator : std::uint8_t {
  coNoComparision,
  coBetween,
  coNotBetween,
  coEqual,
  coNotEqual,
  coGreater,
  coLess,
  coGreateEqual,
  coLessEqual
};

// Font styles of a condition's font (bits of TCondFmtFont::FontStyle).
constexpr std::uint8_t kCondFmtBold = 0x01;
constexpr std::uint8_t kCondFmtItalic = 0x02;
constexpr std::uint8_t kCondFmtStrikeOut = 0x04;

// The 118-byte font block of a CF record. It is written only when Assigned.
class TCondFmtFont {
 public:
  static constexpr std::size_t kSize = 118;
  TCondFmtFont();

  // Twips; 0 when not given. Setting 0 takes the font's height away (and Assigned with it).
  int Height20() const;
  void SetHeight20(int value);
  // Bits kCondFmtBold, kCondFmtItalic, kCondFmtStrikeOut.
  std::uint8_t FontStyle() const;
  void SetFontStyle(std::uint8_t value);
  // 0 none, 1 superscript, 2 subscript.
  int Escapment() const;
  void SetEscapment(int value);
  // 0 none, 1 single, 2 double, 3 single accounting, 4 double accounting.
  int Underline() const;
  void SetUnderline(int value);
  // A palette index; 64 when not given.
  int Color() const;
  void SetColor(int value);
  bool Assigned() const { return FAssigned; }
  void SetAssigned(bool value) { FAssigned = value; }
  void Assign(const TCondFmtFont& source) { *this = source; }

  std::array<std::uint8_t, kSize>& Block() { return FBlock; }
  const std::array<std::uint8_t, kSize>& Block() const { return FBlock; }

 private:
  std::array<std::uint8_t, kSize> FBlock{};
  bool FAssigned = false;
};

// The 8-byte border block of a CF record: line styles and colours of the left, right, top and
// bottom lines, and which lines the condition gives (only those are written).
class TCondFmtBorder {
 public:
  static constexpr std::size_t kSize = 8;
  enum TLine : std::uint8_t { blLeft, blTop, blRight, blBottom };
  TCondFmtBorder();

  // The cell border codes 0 to 13; setting another style gives the line (not for style 0).
  int Style(TLine line) const;
  void SetStyle(TLine line, int value);
  // A palette index; 64 and above read as 64. Setting it leaves the line's flag alone.
  int Color(TLine line) const;
  void SetColor(TLine line, int value);
  int LeftStyle() const { return Style(blLeft); }
  int RightStyle() const { return Style(blRight); }
  int TopStyle() const { return Style(blTop); }
  int BottomStyle() const { return Style(blBottom); }
  void SetLeftStyle(int value) { SetStyle(blLeft, value); }
  void SetRightStyle(int value) { SetStyle(blRight, value); }
  void SetTopStyle(int value) { SetStyle(blTop, value); }
  void SetBottomStyle(int value) { SetStyle(blBottom, value); }
  int LeftColor() const { return Color(blLeft); }
  int RightColor() const { return Color(blRight); }
  int TopColor() const { return Color(blTop); }
  int BottomColor() const { return Color(blBottom); }
  void SetLeftColor(int value) { SetColor(blLeft, value); }
  void SetRightColor(int value) { SetColor(blRight, value); }
  void SetTopColor(int value) { SetColor(blTop, value); }
  void SetBottomColor(int value) { SetColor(blBottom, value); }
  bool Changed(TLine line) const { return FChanged.at(line); }
  void SetChanged(TLine line, bool value) { FChanged.at(line) = value; }
  bool AnyChanged() const;
  void Assign(const TCondFmtBorder& source) { *this = source; }

  std::array<std::uint8_t, kSize>& Block() { return FBlock; }
  const std::array<std::uint8_t, kSize>& Block() const { return FBlock; }

 private:
  std::array<std::uint8_t, kSize> FBlock{};
  std::array<bool, 4> FChanged{};  // left, top, right, bottom
};

// The 4-byte pattern block of a CF record and which of its parts (pattern, back colour, fore
// colour) the condition gives.
class TCondFmtPattern {
 public:
  static constexpr std::size_t kSize = 4;
  enum TPart : std::uint8_t { ppPattern, ppBackColor, ppForeColor };

  // The fill pattern (0: none); setting one other than 0 gives it.
  int FillPattern() const;
  void SetFillPattern(int value);
  // Palette indexes; 0 and values above 64 read as 64 (automatic). Setting 0 or 64 takes the
  // colour away, any other value gives it.
  int BackColor() const;
  void SetBackColor(int value);
  int ForeColor() const;
  void SetForeColor(int value);
  bool Changed(TPart part) const { return FChanged.at(part); }
  void SetChanged(TPart part, bool value) { FChanged.at(part) = value; }
  bool AnyChanged() const;
  void Assign(const TCondFmtPattern& source) { *this = source; }

  std::array<std::uint8_t, kSize>& Block() { return FBlock; }
  const std::array<std::uint8_t, kSize>& Block() const { return FBlock; }

 private:
  std::array<std::uint8_t, kSize> FBlock{};
  std::array<bool, 3> FChanged{};  // pattern, back colour, fore colour
};

class TFormulaHandler;

class TCondFmtData {
 public:
  static constexpr std::size_t kFontSize = TCondFmtFont::kSize;
  static constexpr std::size_t kBorderSize = TCondFmtBorder::kSize;
  static constexpr std::size_t kPatternSize = TCondFmtPattern::kSize;

  // Compares the cell's value for equality; nothing is modified.
  TCondFmtData();

  // The body of a CF record.
  void LoadFromRecord(std::span<const std::uint8_t> body);
  std::vector<std::uint8_t> SaveToRecord(const TTokenFixup& fixup) const;
  // The font is given, or some border or pattern flag is set.
  bool HasFormat() const;
  // A condition of the workbook: read from a CF record (with a format or without one), or given
  // a format since.
  bool IsRule() const { return FRead || HasFormat(); }
  // Blocks, flags and formulas of the source.
  void Assign(const TCondFmtData& source) { *this = source; }

  std::uint8_t ConditionType() const { return FHead[0]; }
  // Compares the cell's value (true) or holds a formula that is true for the cell (false).
  bool CompareCell() const { return FHead[0] == 1; }
  void SetCompareCell(bool value) { FHead[0] = value ? 1 : 2; }
  std::uint8_t CompOperator() const { return FHead[1]; }
  void SetCompOperator(TConditionOperator value) { FHead[1] = value; }
  const std::vector<std::uint8_t>& Formula1() const { return FFormula1; }
  const std::vector<std::uint8_t>& Formula2() const { return FFormula2; }
  // The formulas as text, and compiled from text (empty takes the formula away) through the
  // document's formula handler; a text that does not compile raises the encoder's message.
  // Relative references count from the cell (col, row), the top left cell of the format's
  // first area (Areas.OriginCol, OriginRow), both ways.
  std::string Formula1Text(const TFormulaHandler& handler, int col = -1, int row = -1) const;
  std::string Formula2Text(const TFormulaHandler& handler, int col = -1, int row = -1) const;
  void SetFormula1(const std::string& text, TFormulaHandler& handler, int col, int row);
  void SetFormula2(const std::string& text, TFormulaHandler& handler, int col, int row);

  TCondFmtFont& FmtFont() { return FFont; }
  const TCondFmtFont& FmtFont() const { return FFont; }
  TCondFmtBorder& FmtBorder() { return FBorder; }
  const TCondFmtBorder& FmtBorder() const { return FBorder; }
  TCondFmtPattern& FmtPattern() { return FPattern; }
  const TCondFmtPattern& FmtPattern() const { return FPattern; }

  bool FontAssigned() const { return FFont.Assigned(); }
  // The format as the blocks give it (blocks kept unparsed, beside number formats, read as
  // not given). Font: height in twips (0: not given), bold, italic and strike-out (only when the
  // style is modified), underline code (0 none, 1 single, 2 double, 0x21, 0x22 accounting),
  // colour index (64: not given).
  int Height20() const { return FFont.Height20(); }
  bool StyleModified() const;
  bool Bold() const;
  bool Italic() const;
  bool StrikeOut() const;
  std::uint8_t Underline() const;
  int FontColor() const { return FFont.Color(); }
  // Pattern: the fill pattern and the colour indexes (64: automatic); each given only when its
  // flag (pattern, back colour, fore colour) is set.
  bool PatternFlag(int part) const {
    return FPattern.Changed(static_cast<TCondFmtPattern::TPart>(part));
  }
  int FillPattern() const { return FPattern.FillPattern(); }
  int BackColor() const { return FPattern.BackColor(); }
  int ForeColor() const { return FPattern.ForeColor(); }
  // Borders, line 0 left, 1 top, 2 right, 3 bottom: whether the line is given, its line style
  // (the cell border codes 0 to 13) and colour index (64: automatic).
  bool BorderFlag(int line) const {
    return FBorder.Changed(static_cast<TCondFmtBorder::TLine>(line));
  }
  int BorderStyle(int line) const {
    return FBorder.Style(static_cast<TCondFmtBorder::TLine>(line));
  }
  int BorderColor(int line) const {
    return FBorder.Color(static_cast<TCondFmtBorder::TLine>(line));
  }

 private:
  std::uint32_t Flags() const;

  std::array<std::uint8_t, 12> FHead{};
  TCondFmtFont FFont;
  TCondFmtBorder FBorder;
  TCondFmtPattern FPattern;
  bool FRead = false;
  // Blocks this engine does not keep apart (number format, alignment, protection), between
  // the head and the formulas; the record then goes back as read.
  std::vector<std::uint8_t> FRawBody;
  std::vector<std::uint8_t> FFormula1;
  std::vector<std::uint8_t> FFormula2;
};

class TConditionalFormat {
 public:
  // Three at least; a CONDFMT read with more CF records (later editions write them) has more.
  int ConditionCount() const { return static_cast<int>(FConditions.size()); }
  void SetConditionCount(int count) {
    if (count > ConditionCount()) FConditions.resize(static_cast<std::size_t>(count));
  }
  TCondFmtData& Condition(int index) { return FConditions.at(static_cast<std::size_t>(index)); }
  const TCondFmtData& Condition(int index) const {
    return FConditions.at(static_cast<std::size_t>(index));
  }
  TCondFmtData& Condition1() { return FConditions[0]; }
  TCondFmtData& Condition2() { return FConditions[1]; }
  TCondFmtData& Condition3() { return FConditions[2]; }
  // The number of its conditions (TCondFmtData::IsRule).
  int FormatCount() const;
  // The three conditions and the areas of the source.
  void Assign(const TConditionalFormat& source);

  TCellAreas97 Areas;

 private:
  std::vector<TCondFmtData> FConditions = std::vector<TCondFmtData>(3);
};

class TConditionalFormats {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TConditionalFormat& GetItems(int index) const {
    return *FItems.at(static_cast<std::size_t>(index));
  }
  TConditionalFormat& Add();
  void Clear() { FItems.clear(); }

  // A new conditional format with the CONDFMT body's ranges; returns the number of CF records
  // that follow.
  int LoadCondFmt(std::span<const std::uint8_t> body);
  // Loads the next CF record into the newest conditional format.
  void LoadCF(std::span<const std::uint8_t> body, int index);
  // Every conditional format with a formatted condition and an area: CONDFMT and its CFs.
  void SaveToRecords(std::vector<TBIFFRecord>& records, const TTokenFixup& fixup) const;

 private:
  std::vector<std::unique_ptr<TConditionalFormat>> FItems;
};

}  // namespace ssxls
