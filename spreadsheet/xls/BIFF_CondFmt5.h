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
#include <vector>

namespace ssxls {

struct TBIFFRecord;

constexpr std::uint16_t kRecIdCONDFMT = 0x01B0;
constexpr std::uint16_t kRecIdCF = 0x01B1;

class TCondFmtData {
 public:
  static constexpr std::size_t kFontSize = 118;
  static constexpr std::size_t kBorderSize = 8;
  static constexpr std::size_t kPatternSize = 4;

  TCondFmtData();

  // The body of a CF record.
  void LoadFromRecord(std::span<const std::uint8_t> body);
  std::vector<std::uint8_t> SaveToRecord(const TTokenFixup& fixup) const;
  // The font is given, or some border or pattern flag is set.
  bool HasFormat() const;
  // A condition of the workbook: read from a CF record (with a format or without one), or given
  // a format since.
  bool IsRule() const { return FRead || HasFormat(); }

  std::uint8_t ConditionType() const { return FHead[0]; }
  std::uint8_t CompOperator() const { return FHead[1]; }
  const std::vector<std::uint8_t>& Formula1() const { return FFormula1; }
  const std::vector<std::uint8_t>& Formula2() const { return FFormula2; }
  bool FontAssigned() const { return FFontAssigned; }

  // The format as the blocks give it (blocks kept unparsed, beside number formats, read as
  // not given). Font: height in twips (0: not given), bold, italic and strike-out (only when the
  // style is modified), underline code (0 none, 1 single, 2 double, 0x21, 0x22 accounting),
  // colour index (64: not given).
  int Height20() const;
  bool StyleModified() const;
  bool Bold() const;
  bool Italic() const;
  bool StrikeOut() const;
  std::uint8_t Underline() const;
  int FontColor() const;
  // Pattern: the fill pattern and the colour indexes (64: automatic); each given only when its
  // flag (pattern, back colour, fore colour) is set.
  bool PatternFlag(int part) const { return FPatternFlags.at(static_cast<std::size_t>(part)); }
  int FillPattern() const;
  int BackColor() const;
  int ForeColor() const;
  // Borders, line 0 left, 1 top, 2 right, 3 bottom: whether the line is given, its line style
  // (the cell border codes 0 to 13) and colour index (64: automatic).
  bool BorderFlag(int line) const { return FBorderFlags.at(static_cast<std::size_t>(line)); }
  int BorderStyle(int line) const;
  int BorderColor(int line) const;

 private:
  std::uint32_t Flags() const;

  std::array<std::uint8_t, 12> FHead{};
  std::array<std::uint8_t, kFontSize> FFont{};
  std::array<std::uint8_t, kBorderSize> FBorder{};
  std::array<std::uint8_t, kPatternSize> FPattern{};
  bool FFontAssigned = false;
  bool FRead = false;
  std::array<bool, 4> FBorderFlags{};   // left, top, right, bottom
  std::array<bool, 3> FPatternFlags{};  // pattern, back colour, fore colour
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
  // The number of its conditions (TCondFmtData::IsRule).
  int FormatCount() const;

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
