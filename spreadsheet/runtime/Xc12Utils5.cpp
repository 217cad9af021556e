/*
 * Turns spreadsheet references and colour records into usable values and back. Reference parsers
 * report bad text through -1 or false, while the formatters build A1 text from 0-based numbers.
 * Palette, theme colours and boolean texts live in one process-wide table, built on first use, so
 * a setter changes what later calls resolve. Table colours keep red in the low byte, whereas the
 * constants here are written RRGGBB and swapped on loading. A tinted colour goes from its table or
 * RGB value through integer HSL, where only the lightness changes, and back.
 */
#include "spreadsheet/runtime/Xc12Utils5.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace ssruntime {

namespace {

// The position in this array is the error code, so the order must stay in step with the enum.
// Entry 0 is the text for codes that have none.
constexpr const char* kCellErrorTexts[] = {"_ERROR_ERROR_", "#NULL!", "#DIV/0!",
                                           "#VALUE!",       "#REF!",  "#NAME?",
                                           "#NUM!",         "#N/A",   "#GETTING_DATA"};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsUpperLetter(char c) {
  return c >= 'A' && c <= 'Z';
}

// Row digits to the 0-based row; -1 when empty, not a number or outside the sheet.
int ParseRowDigits(std::string_view digits) {
  if (digits.empty()) return -1;
  int value = 0;
  // Parsing stops at the first non-digit without an error, so the end pointer must be checked as
  // well. Too large a number sets ec, and leading zeros are accepted: "007" gives row 6.
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return -1;
  if (value < 1 || value - 1 > kXc12MaxRow) return -1;
  return value - 1;
}

// Column letters to the 0-based column; -1 when empty, not letters or beyond the sheet.
int ParseColLetters(std::string_view letters) {
  if (letters.empty()) return -1;
  int value = 0;
  for (const char c : letters) {
    if (!IsUpperLetter(c)) return -1;
    // A counts as 1 rather than 0, which keeps "A" and "AA" apart. "AB" runs 1, then 1 * 26 + 2 =
    // 28, and returns 27.
    value = value * 26 + (c - 'A' + 1);
    if (value - 1 > kXc12MaxCol) return -1;  // also stops overflow on long texts
  }
  return value - 1;
}

// Removes one "$" at most; a second one stays in the text and makes the parsers refuse it.
std::string_view DropDollar(std::string_view text) {
  return !text.empty() && text.front() == '$' ? text.substr(1) : text;
}

// The default colours by index 8..65: the 56 BIFF8 standard colours, then the two system
// colours (window text and background), which hold a marker instead of a colour.
constexpr std::uint32_t kDefaultPaletteRGB[58] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000,
    0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366,
    0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00,
    0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99,
    0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99, 0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900,
    0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366,
    0x333399, 0x333333, 0,        0};
// The low 24 bits are zero, so code that takes only the three channels sees black.
constexpr std::uint32_t kSystemColorMarker = 0x0F000000;
constexpr int kFirstDefaultIndex = 8;

// The default theme: lt1, dk1, lt2, dk2, accent1..accent6, hlink, folHlink (RRGGBB).
constexpr std::uint32_t kDefaultThemeRGB[kThemeColorCount] = {
    0xFFFFFF, 0x000000, 0xEEECE1, 0x1F497D, 0x4F81BD, 0xC0504D,
    0x9BBB59, 0x8064A2, 0x4BACC6, 0xF79646, 0x0000FF, 0x800080};

// Swaps the outer bytes and clears the top one: 0xFF9900 becomes 0x0099FF. Applied twice, it gives
// back the 24-bit value.
constexpr std::uint32_t SwapRedBlue(std::uint32_t rgb) {
  return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

struct TProcessTables {
  std::array<std::uint32_t, kPaletteSize> Palette{};
  std::array<std::uint32_t, kThemeColorCount> Theme{};
  std::string TrueText = "TRUE";
  std::string FalseText = "FALSE";
};

// Builds a fresh set of defaults on each call. Palette entries 0..7 are not filled from the colour
// list and keep the zero of their initialisation.
TProcessTables MakeDefaultTables() {
  TProcessTables tables;
  for (int i = 0; i < 58; ++i) {
    tables.Palette[static_cast<std::size_t>(kFirstDefaultIndex + i)] =
        i < 56 ? SwapRedBlue(kDefaultPaletteRGB[i]) : kSystemColorMarker;
  }
  for (int i = 0; i < kThemeColorCount; ++i) {
    tables.Theme[static_cast<std::size_t>(i)] = SwapRedBlue(kDefaultThemeRGB[i]);
  }
  return tables;
}

// The table is constructed on the first call, so it is ready even for code that runs during static
// initialisation. The reference is mutable, and all setters and resets go through it.
TProcessTables& Tables() {
  static TProcessTables tables = MakeDefaultTables();
  return tables;
}

// Pascal's Round: halves go to the even neighbour.
int RoundEven(double value) {
  // nearbyint follows the current floating-point rounding mode, which by default sends 2.5 to 2
  // and 3.5 to 4.
  return static_cast<int>(std::nearbyint(value));
}

// Common path of both tints: split the colour (red in the low byte), convert to HSL, let adjust
// replace the lightness, convert back. Hue and saturation pass through unchanged, and bits above
// the low 24 are dropped.
std::uint32_t WithLightness(std::uint32_t color, int (*adjust)(int, double), double tint) {
  int hue = 0, saturation = 0, lightness = 0;
  RGBToHSL(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF, hue, saturation, lightness);
  // A tint outside -1..1 would push the lightness out of the range HSLToRGB works with.
  lightness = std::clamp(adjust(lightness, tint), 0, 255);
  int red = 0, green = 0, blue = 0;
  HSLToRGB(hue, saturation, lightness, red, green, blue);
  return static_cast<std::uint32_t>(red) | (static_cast<std::uint32_t>(green) << 8) |
         (static_cast<std::uint32_t>(blue) << 16);
}

int LightenLightness(int lightness, double tint) {
  // Shrinks the distance to 255 by the factor 1 - tint. Lightness 100 with tint 0.4 gives 60 +
  // (255 - 153) = 162.
  return RoundEven((1 - tint) * lightness + (255 - (1 - tint) * 255));
}
int DarkenLightness(int lightness, double tint) {
  // The tint is negative here, so the factor is below 1: lightness 200 with tint -0.25 gives 150.
  return RoundEven((1 + tint) * lightness);
}

}  // namespace

std::string ColToRefStr(int col) {
  if (col < 0) return {};
  // Bijective base 26: A..Z, AA..ZZ, AAA..; 0 -> A, 701 -> ZZ, 702 -> AAA.
  char letters[8];
  int length = 0;
  // The letters come out last first, hence the reversal below. For column 27, value 28 yields B,
  // then value 1 yields A, making "AB". No int needs more than seven letters.
  for (int value = col + 1; value > 0; value = (value - 1) / 26) {
    letters[length++] = static_cast<char>('A' + (value - 1) % 26);
  }
  std::string result(letters, static_cast<std::size_t>(length));
  std::reverse(result.begin(), result.end());
  return result;
}

std::string ColRowToRefStr(int col, int row) {
  // Letters and digits in one buffer: a sheet part asks for this once per cell.
  char text[32];
  char* end = text;
  // A negative column writes no letters, leaving just the row number, as in ColRowToRefStrAbs.
  if (col >= 0) {
    char letters[8];
    int length = 0;
    for (int value = col + 1; value > 0; value = (value - 1) / 26)
      letters[length++] = static_cast<char>('A' + (value - 1) % 26);
    while (length > 0) *end++ = letters[--length];
  }
  // The row is widened before adding 1 so that the largest int cannot overflow. Seven letters and
  // a signed number fit the buffer, so the conversion cannot run out of room.
  end = std::to_chars(end, text + sizeof text, static_cast<long long>(row) + 1).ptr;
  return std::string(text, end);
}

// Each "$" precedes the part it fixes: column 2 and row 4 with both flags give "$C$5".
std::string ColRowToRefStrAbs(int col, int row, bool colAbs, bool rowAbs) {
  std::string result;
  if (colAbs) result += '$';
  result += ColToRefStr(col);
  if (rowAbs) result += '$';
  result += std::to_string(row + 1);
  return result;
}

std::string AreaToRefStr(int col1, int row1, int col2, int row2) {
  // A single cell is still written as a pair, "A1:A1"; AreaToStr is the one that shortens it.
  return ColRowToRefStr(col1, row1) + ":" + ColRowToRefStr(col2, row2);
}

std::string AreaToRefStrAbs(int col1, int row1, int col2, int row2, bool col1Abs, bool row1Abs,
                            bool col2Abs, bool row2Abs) {
  return ColRowToRefStrAbs(col1, row1, col1Abs, row1Abs) + ":" +
         ColRowToRefStrAbs(col2, row2, col2Abs, row2Abs);
}

// Each packed number carries its absolute marker as a flag bit. The bit is masked off to get the
// index and tested separately to decide on the "$".
std::string AreaToRefStrPacked(std::uint32_t col1, std::uint32_t row1, std::uint32_t col2,
                               std::uint32_t row2) {
  const auto col = [](std::uint32_t packed) {
    return static_cast<int>(packed & ~kColAbsoluteFlag);
  };
  const auto row = [](std::uint32_t packed) {
    return static_cast<int>(packed & ~kRowAbsoluteFlag);
  };
  return AreaToRefStrAbs(col(col1), row(row1), col(col2), row(row2), (col1 & kColAbsoluteFlag) != 0,
                         (row1 & kRowAbsoluteFlag) != 0, (col2 & kColAbsoluteFlag) != 0,
                         (row2 & kRowAbsoluteFlag) != 0);
}

std::string AreaToStr(const TXLSCellArea& area) {
  if (!AreaAssigned(area)) return {};
  // An area whose second corner is missing or equals the first is written as one cell.
  if (area.Col2 < 0 || area.Row2 < 0 || (area.Col1 == area.Col2 && area.Row1 == area.Row2)) {
    return ColRowToRefStr(area.Col1, area.Row1);
  }
  return AreaToRefStr(area.Col1, area.Row1, area.Col2, area.Row2);
}

// Scans backwards from the end: digits, an optional "$", capital letters, an optional "$". "$C$5"
// gives column 2 and row 4 with both flags set. The outputs are written only once everything has
// been accepted.
bool RefStrToColRowAbs(std::string_view text, int& col, int& row, bool& colAbs, bool& rowAbs) {
  if (text.empty()) return false;
  std::size_t end = text.size();
  while (end > 0 && IsDigit(text[end - 1])) --end;
  const std::string_view digits = text.substr(end);
  bool rowDollar = false;
  if (end > 0 && text[end - 1] == '$') {
    rowDollar = true;
    --end;
  }
  std::size_t start = end;
  while (start > 0 && IsUpperLetter(text[start - 1])) --start;
  const std::string_view letters = text.substr(start, end - start);
  bool colDollar = false;
  if (start > 0 && text[start - 1] == '$') {
    colDollar = true;
    --start;
  }
  // Anything left in front, such as a sheet prefix, a second "$" or a lower-case letter, makes the
  // text invalid.
  if (start != 0) return false;
  const int parsedCol = ParseColLetters(letters);
  const int parsedRow = ParseRowDigits(digits);
  // Also refuses a lone column or row, because the missing part is empty and parses to -1.
  if (parsedCol < 0 || parsedRow < 0) return false;
  col = parsedCol;
  row = parsedRow;
  colAbs = colDollar;
  rowAbs = rowDollar;
  return true;
}

bool RefStrToColRow(std::string_view text, int& col, int& row) {
  bool colAbs = false, rowAbs = false;
  return RefStrToColRowAbs(text, col, row, colAbs, rowAbs);
}

bool AreaStrToColRow(std::string_view text, int& col1, int& row1, int& col2, int& row2) {
  // The last "!" ends the sheet part: a quoted sheet name may hold one itself.
  const auto bang = text.rfind('!');
  // The prefix must go before the colon is looked for, so that the split sees only the cell part.
  // A "!" in first place is kept and makes parsing fail.
  if (bang != std::string_view::npos && bang >= 1) text.remove_prefix(bang + 1);
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) {
    if (!RefStrToColRow(text, col1, row1)) return false;
    col2 = col1;
    row2 = row1;
    return true;
  }
  const std::string_view first = text.substr(0, colon);
  const std::string_view second = text.substr(colon + 1);
  // Parsed into locals so that a failed attempt leaves the caller's values alone.
  int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
  // The corners are taken as written; "B2:A1" is accepted and not reordered.
  if (RefStrToColRow(first, c1, r1) && RefStrToColRow(second, c2, r2)) {
    col1 = c1, row1 = r1, col2 = c2, row2 = r2;
    return true;
  }
  // Whole columns: "A:C" becomes columns 0..2 over all rows. Unlike cell corners, these must be in
  // ascending order, so "C:A" is refused.
  c1 = ParseColLetters(DropDollar(first));
  c2 = ParseColLetters(DropDollar(second));
  if (c1 >= 0 && c2 >= c1) {
    col1 = c1, col2 = c2, row1 = 0, row2 = kXc12MaxRow;
    return true;
  }
  // Whole rows: "$2:$5" becomes rows 1..4 over all columns, again only in ascending order.
  r1 = ParseRowDigits(DropDollar(first));
  r2 = ParseRowDigits(DropDollar(second));
  if (r1 >= 0 && r2 >= r1) {
    row1 = r1, row2 = r2, col1 = 0, col2 = kXc12MaxCol;
    return true;
  }
  return false;
}

// Takes two full cell references and no sheet prefix. When the second one fails, the first
// corner's outputs have already been written, so use none of them after false.
bool AreaStrToColRowAbs(std::string_view text, int& col1, int& row1, int& col2, int& row2,
                        bool& col1Abs, bool& row1Abs, bool& col2Abs, bool& row2Abs) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  return RefStrToColRowAbs(text.substr(0, colon), col1, row1, col1Abs, row1Abs) &&
         RefStrToColRowAbs(text.substr(colon + 1), col2, row2, col2Abs, row2Abs);
}

bool AreaStrToArea(std::string_view text, TXLSCellArea& area) {
  // Cleared before parsing, so a failure leaves the area in its default state. Empty text also
  // leaves it there but counts as success.
  ClearArea(area);
  if (text.empty()) return true;
  int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
  if (text.find(':') != std::string_view::npos) {
    if (!AreaStrToColRow(text, col1, row1, col2, row2)) return false;
  } else {
    // Without a colon no sheet prefix is stripped: "Sheet1!A1" is refused, though "Sheet1!A1:B2"
    // is accepted.
    if (!RefStrToColRow(text, col1, row1)) return false;
    col2 = col1;
    row2 = row1;
  }
  SetArea(area, col1, row1, col2, row2);
  return true;
}

// Expects bare capital letters; "$A" gives -1.
int ColStrToCol(std::string_view text) {
  return ParseColLetters(text);
}
int RowStrToRow(std::string_view text) {
  return ParseRowDigits(text);
}

bool ValidColRow(int col, int row) {
  return col >= 0 && col <= kXc12MaxCol && row >= 0 && row <= kXc12MaxRow;
}

// Checks each corner against the sheet limits but not their order.
bool ValidArea(int col1, int row1, int col2, int row2) {
  return ValidColRow(col1, row1) && ValidColRow(col2, row2);
}

bool ValidAreaEx(const TXLSCellArea& area) {
  return ValidArea(area.Col1, area.Row1, area.Col2, area.Row2);
}

void ClearArea(TXLSCellArea& area) {
  area = TXLSCellArea{};
}

void SetAreaCell(TXLSCellArea& area, int col, int row) {
  SetArea(area, col, row, col, row);
}

void SetArea(TXLSCellArea& area, int col1, int row1, int col2, int row2) {
  area.Col1 = col1;
  area.Row1 = row1;
  area.Col2 = col2;
  area.Row2 = row2;
}

TXLSCellArea CellArea(int col1, int row1, int col2, int row2) {
  TXLSCellArea area;
  SetArea(area, col1, row1, col2, row2);
  return area;
}

TXLSCellArea CellAreaRect(int col, int row) {
  return CellArea(col, row, col, row);
}

bool AreaAssigned(const TXLSCellArea& area) {
  // Looks at the first corner only; AreaToStr relies on this to handle an area without a second
  // one.
  return area.Col1 >= 0 && area.Row1 >= 0;
}

TXc12CellError TextToCellError(std::string_view text) {
  // Starts at 1 so that the placeholder text is never matched as an error. The comparison is
  // exact, including case.
  for (int i = 1; i <= errGettingData; ++i) {
    if (text == kCellErrorTexts[i]) return static_cast<TXc12CellError>(i);
  }
  return errUnknown;
}

std::string CellErrorToText(int error) {
  // Masking drops bit 7 and the sign, so the index cannot be negative: 0x87 becomes 7, "#N/A".
  // Codes past the last entry fall back to the unknown text.
  const int value = error & 0x7F;
  return kCellErrorTexts[value > errGettingData ? errUnknown : value];
}

// An index outside the table gives 0, which cannot be told from a real black.
std::uint32_t PaletteColor(int index) {
  return index >= 0 && index < kPaletteSize ? Tables().Palette[static_cast<std::size_t>(index)] : 0;
}

void SetPaletteColor(int index, std::uint32_t color) {
  if (index >= 0 && index < kPaletteSize) Tables().Palette[static_cast<std::size_t>(index)] = color;
}

std::uint32_t DefaultPaletteColor(int index) {
  // A separate copy that the setters cannot reach, so it keeps the defaults after SetPaletteColor.
  static const TProcessTables defaults = MakeDefaultTables();
  return index >= 0 && index < kPaletteSize ? defaults.Palette[static_cast<std::size_t>(index)] : 0;
}

void InitPalette() {
  // Resets the palette alone; the theme and the boolean texts keep their current values.
  Tables().Palette = MakeDefaultTables().Palette;
}

std::uint32_t ThemeColor(int slot) {
  return slot >= 0 && slot < kThemeColorCount ? Tables().Theme[static_cast<std::size_t>(slot)] : 0;
}

void SetThemeColor(int slot, std::uint32_t color) {
  if (slot >= 0 && slot < kThemeColorCount) Tables().Theme[static_cast<std::size_t>(slot)] = color;
}

void InitThemeColors() {
  Tables().Theme = MakeDefaultTables().Theme;
}

// Returns a reference into the shared table, so a later SetBooleanTexts or ResetProcessTables
// changes the string the caller holds.
const std::string& BooleanText(bool value) {
  return value ? Tables().TrueText : Tables().FalseText;
}

void SetBooleanTexts(std::string trueText, std::string falseText) {
  Tables().TrueText = std::move(trueText);
  Tables().FalseText = std::move(falseText);
}

void ResetProcessTables() {
  Tables() = MakeDefaultTables();
}

// Looks indexed and theme colours up in the current tables on each call, ignoring the stored
// ColorRef. The result has red in the low byte.
std::uint32_t Xc12ColorResolve(const TXc12Color& color) {
  std::uint32_t resolved = 0;
  switch (color.ColorType & ~kColorTypeFlag) {
    case exctIndexed:
      resolved = PaletteColor(color.Index);
      break;
    case exctRgb:
      // The mask drops the byte above RRGGBB before the swap.
      resolved = SwapRedBlue(color.RGB & 0xFFFFFF);
      break;
    case exctTheme:
      resolved = ThemeColor(color.Index);
      break;
    default:
      return 0;  // automatic and unassigned
  }
  // The sign of the tint picks the direction. Zero skips the HSL round trip, which would alter the
  // colour slightly through integer rounding.
  if (color.Tint > 0) return TintLighten(resolved, color.Tint);
  if (color.Tint < 0) return TintDarken(resolved, color.Tint);
  return resolved;
}

std::uint32_t Xc12ColorToRGB(const TXc12Color& color) {
  return Xc12ColorResolve(color);
}

void Xc12ColorFromIndex(int index, TXc12Color& color) {
  color.ColorType = exctIndexed;
  color.Tint = 0;
  // Both negative and too large indexes become the automatic index, which keeps the narrowing cast
  // below in range.
  if (index < 0 || index > kAutoColorIndex) {
    color.Index = kAutoColorIndex;
    color.ColorRef = 0xF0000000;  // automatic: no colour of its own
    return;
  }
  color.Index = static_cast<std::uint8_t>(index);
  // A snapshot of the palette as it is now; later palette changes show up in Xc12ColorResolve but
  // not here.
  color.ColorRef = PaletteColor(index);
}

void Xc12ColorFromRGB(std::uint32_t value, TXc12Color& color) {
  color.ColorType = exctRgb;
  color.RGB = value;
  color.ColorRef = value;
  color.Tint = 0;
}

// The remaining fields keep their old values, since comparing, hashing and resolving an automatic
// colour do not look at them.
void Xc12ColorAuto(std::uint32_t value, TXc12Color& color) {
  color.ColorType = exctAuto;
  color.ColorRef = value;
}

bool Xc12ColorsEqual(const TXc12Color& a, const TXc12Color& b) {
  if (a.ColorType != b.ColorType) return false;
  switch (a.ColorType & ~kColorTypeFlag) {
    case exctAuto:
      return true;
    case exctIndexed:
      return a.Index == b.Index;
    case exctRgb:
      return a.RGB == b.RGB;
    case exctTheme:
      // Tints are floating point, so nearly equal values count as the same.
      return a.Index == b.Index && std::fabs(a.Tint - b.Tint) < 0.0001;
    default:
      // A type outside the four cases equals nothing, not even a copy of itself.
      return false;
  }
}

std::int64_t Xc12ColorHash(const TXc12Color& color) {
  const int type = color.ColorType & ~kColorTypeFlag;
  switch (type) {
    case exctAuto:
      return 1;
    case exctIndexed:
      return type + color.Index;
    case exctRgb:
      return type + static_cast<std::int64_t>(color.RGB);
    case exctTheme:
      // The parts are simply added, so different colours can collide: index 4 with tint 0.4 and
      // index 5 with tint 0.3999 both add 4004. A matching hash still needs Xc12ColorsEqual.
      return type + color.Index + RoundEven(color.Tint * 10000);
    default:
      return type;
  }
}

// Integer HSL with all three results in 0..255; the hue circle has 256 steps, with red at 0, green
// at 85 and blue at 170.
void RGBToHSL(int red, int green, int blue, int& hue, int& saturation, int& lightness) {
  const int maximum = std::max({red, green, blue});
  const int minimum = std::min({red, green, blue});
  lightness = (maximum + minimum) / 2;
  // Greys have no hue, and returning here also avoids dividing by a zero delta.
  if (maximum == minimum) {
    hue = 0;
    saturation = 0;
    return;
  }
  const int delta = maximum - minimum;
  saturation =
      lightness < 128 ? 256 * delta / (maximum + minimum) : 256 * delta / (512 - maximum - minimum);
  // Full saturation comes out as 256: pure red has 256 * 255 / 255.
  saturation = std::min(saturation, 255);
  int h = 0;
  // Works in 256 units per sixth of the circle, with green centred at 512 and blue at 1024. The
  // division by 6 below scales this to 256 steps.
  if (red == maximum) {
    h = 256 * (green - blue) / delta;
  } else if (green == maximum) {
    h = 256 * (blue - red) / delta + 512;
  } else {
    h = 256 * (red - green) / delta + 1024;
  }
  // The hue is negative when red leads and blue exceeds green. Magenta gives -256, then -42, and
  // wraps to 214.
  hue = ((h / 6) % 256 + 256) % 256;
}

// Approximate inverse of RGBToHSL. Pure red arrives as 0, 255, 127 and returns as 253, 1, 1
// because of the integer divisions.
void HSLToRGB(int hue, int saturation, int lightness, int& red, int& green, int& blue) {
  if (saturation == 0) {
    red = green = blue = lightness;
    return;
  }
  // m2 is the highest channel level and m1 the lowest, placed around the lightness; k is the slope
  // of the ramps between them.
  const int m2 = lightness < 128 ? lightness * (saturation + 256) / 256
                                 : lightness + saturation - lightness * saturation / 256;
  const int m1 = 2 * lightness - m2;
  const int k = 6 * (m2 - m1);
  // Gives one channel's level at its place on the circle: rising over the first sixth, at m2 up to
  // the half, falling until two thirds, then m1. With m1 = 1 and k = 1512, h = 42 gives 1 + 248 =
  // 249.
  const auto channel = [&](int h) {
    while (h < 0) h += 256;
    while (h > 256) h -= 256;
    int value = m1;
    if (h < 43) {
      value = m1 + k * h / 256;
    } else if (h < 128) {
      value = m2;
    } else if (h < 171) {
      value = m1 + k * (170 - h) / 256;
    }
    return std::clamp(value, 0, 255);
  };
  // The three channels follow the same curve a third of the circle (85 steps) apart.
  red = channel(hue + 85);
  green = channel(hue);
  blue = channel(hue - 85);
}

// Expects a positive tint; black with 0.5 gets lightness 127.5, rounded to 128, and becomes
// 0x808080.
std::uint32_t TintLighten(std::uint32_t color, double tint) {
  return WithLightness(color, LightenLightness, tint);
}

// Expects a negative tint; -1 brings the lightness to 0 and so gives black.
std::uint32_t TintDarken(std::uint32_t color, double tint) {
  return WithLightness(color, DarkenLightness, tint);
}

int ClampColorIndex(int index) {
  // Limits the top only; a negative index passes through unchanged.
  return index > kAutoColorIndex ? kAutoColorIndex : index;
}

// Moves a formula token id to the reference class: 0x44 (value) and 0x64 (array) both become 0x24.
// Ids below 0x40 come back unchanged, as do those from 0x80 up.
std::uint8_t PtgToRefClassId(std::uint8_t id) {
  if (id >= 0x80) return id;
  if ((id & 0x40) != 0) return static_cast<std::uint8_t>((id & 0x3F) | 0x20);
  return static_cast<std::uint8_t>(id & 0x3F);
}

}  // namespace ssruntime
