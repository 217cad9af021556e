// Cell coordinates and A1 reference text, areas, cell error values, file versions and colours
// (palette, theme, HSL and tint) shared by the workbook model, the readers and writers and the
// formula units. Coordinates are 0-based: column 0 is "A", row 0 is "1".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ssruntime {

constexpr int kXc12MaxCol = 16383;    // 0x3FFF, column XFD: the widest sheet
constexpr int kXc12MaxRow = 1048575;  // 0xFFFFF: the tallest sheet
// Absolute flags of packed coordinates in token code and packed areas.
constexpr std::uint32_t kColAbsoluteFlag = 0x8000u;
constexpr std::uint32_t kRowAbsoluteFlag = 0x80000000u;

// Order of the fields is that of the model's records: rows first.
struct TXLSCellArea {
  int Row1 = -1;
  int Row2 = -1;
  int Col1 = -1;
  int Col2 = -1;
  friend bool operator==(const TXLSCellArea&, const TXLSCellArea&) = default;
};

enum TExcelVersion {
  xvNone,
  xvExcelUnknown,
  xvExcel21,
  xvExcel30,
  xvExcel40,
  xvExcel50,
  xvExcel97,
  xvExcel2007
};

enum TXc12CellError {
  errUnknown,
  errNull,
  errDiv0,
  errValue,
  errRef,
  errName,
  errNum,
  errNA,
  errGettingData
};

// --- Reference text ------------------------------------------------------------------------
// The letters of a 0-based column (0 -> "A", 16383 -> "XFD").
std::string ColToRefStr(int col);
std::string ColRowToRefStr(int col, int row);
std::string ColRowToRefStrAbs(int col, int row, bool colAbs, bool rowAbs);
std::string AreaToRefStr(int col1, int row1, int col2, int row2);
std::string AreaToRefStrAbs(int col1, int row1, int col2, int row2, bool col1Abs, bool row1Abs,
                            bool col2Abs, bool row2Abs);
// Columns carry their absolute flag in bit 15, rows in bit 31.
std::string AreaToRefStrPacked(std::uint32_t col1, std::uint32_t row1, std::uint32_t col2,
                               std::uint32_t row2);
// "" when unassigned; one cell when the second corner is unassigned or equals the first.
std::string AreaToStr(const TXLSCellArea& area);

// Parsers answer false for anything that is not a reference within the sheet; lower-case
// letters are not references (callers upper-case first where they accept them).
[[nodiscard]] bool RefStrToColRow(std::string_view text, int& col, int& row);
[[nodiscard]] bool RefStrToColRowAbs(std::string_view text, int& col, int& row, bool& colAbs,
                                     bool& rowAbs);
// Drops a "Sheet!" prefix; takes "A1", "A1:B2", whole columns "A:C" and whole rows "3:5".
[[nodiscard]] bool AreaStrToColRow(std::string_view text, int& col1, int& row1, int& col2,
                                   int& row2);
// Needs a ":"; both corners with their "$" flags.
[[nodiscard]] bool AreaStrToColRowAbs(std::string_view text, int& col1, int& row1, int& col2,
                                      int& row2, bool& col1Abs, bool& row1Abs, bool& col2Abs,
                                      bool& row2Abs);
// All -1 for an empty text. Answers false when the text is not a reference.
[[nodiscard]] bool AreaStrToArea(std::string_view text, TXLSCellArea& area);
// Column letters / row digits to the 0-based index; -1 when not a column / row of the sheet.
int ColStrToCol(std::string_view text);
int RowStrToRow(std::string_view text);

bool ValidColRow(int col, int row);
bool ValidArea(int col1, int row1, int col2, int row2);
bool ValidAreaEx(const TXLSCellArea& area);

void ClearArea(TXLSCellArea& area);
void SetAreaCell(TXLSCellArea& area, int col, int row);
void SetArea(TXLSCellArea& area, int col1, int row1, int col2, int row2);
TXLSCellArea CellArea(int col1, int row1, int col2, int row2);
TXLSCellArea CellAreaRect(int col, int row);
bool AreaAssigned(const TXLSCellArea& area);

// --- Cell errors ---------------------------------------------------------------------------
// Exact, case-sensitive match of the nine texts; no match gives errUnknown.
TXc12CellError TextToCellError(std::string_view text);
// Uses the low 7 bits; a value above errGettingData gives "_ERROR_ERROR_".
std::string CellErrorToText(int error);

// --- Colours -------------------------------------------------------------------------------
enum TXc12ColorType : std::uint8_t { exctAuto, exctIndexed, exctRgb, exctTheme, exctUnassigned };
constexpr std::uint8_t kColorTypeFlag = 0x80;  // a flag bit that comparisons ignore

struct TXc12Color {
  std::uint32_t ColorRef = 0;  // resolved colour, 0x00BBGGRR
  double Tint = 0;             // -1..1
  std::uint8_t ColorType = exctUnassigned;
  std::uint8_t Index = 0;  // palette index or theme slot
  std::uint32_t RGB = 0;   // as read from the file: 0xAARRGGBB
};

constexpr int kPaletteSize = 66;
constexpr int kThemeColorCount = 12;
constexpr int kAutoColorIndex = 64;

// The process-wide palette (0x00BBGGRR per colour index 0..65). The XLS reader and writer
// change entries 8..63; InitPalette restores the defaults.
std::uint32_t PaletteColor(int index);
void SetPaletteColor(int index, std::uint32_t color);
void InitPalette();
// The palette's start value of an index (0 outside 0..65), whatever the process table holds now.
std::uint32_t DefaultPaletteColor(int index);
// The process-wide theme colours (slots 0..11, 0x00BBGGRR) and their defaults.
std::uint32_t ThemeColor(int slot);
void SetThemeColor(int slot, std::uint32_t color);
void InitThemeColors();
// The texts of TRUE and FALSE; the XLS document may replace them.
const std::string& BooleanText(bool value);
void SetBooleanTexts(std::string trueText, std::string falseText);
// Restores the palette, the theme colours and the boolean texts to their start values.
void ResetProcessTables();

std::uint32_t Xc12ColorResolve(const TXc12Color& color);
std::uint32_t Xc12ColorToRGB(const TXc12Color& color);
void Xc12ColorFromIndex(int index, TXc12Color& color);
void Xc12ColorFromRGB(std::uint32_t value, TXc12Color& color);
void Xc12ColorAuto(std::uint32_t value, TXc12Color& color);
bool Xc12ColorsEqual(const TXc12Color& a, const TXc12Color& b);
std::int64_t Xc12ColorHash(const TXc12Color& color);
// Integer HSL with every component in 0..255 (hue turns once over 0..255).
void RGBToHSL(int red, int green, int blue, int& hue, int& saturation, int& lightness);
void HSLToRGB(int hue, int saturation, int lightness, int& red, int& green, int& blue);
// A 0x00BBGGRR colour lightened / darkened by the tint.
std::uint32_t TintLighten(std::uint32_t color, double tint);
std::uint32_t TintDarken(std::uint32_t color, double tint);
// An index above 64 becomes 64 (automatic).
int ClampColorIndex(int index);

// --- Formula tokens ------------------------------------------------------------------------
// A token id moved to its reference class (ids 0x80 and above unchanged).
std::uint8_t PtgToRefClassId(std::uint8_t id);

}  // namespace ssruntime
