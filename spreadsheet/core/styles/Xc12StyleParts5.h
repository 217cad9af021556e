// The parts a cell format refers to: fonts, fills and borders, each de-duplicated by Equal and
// counted by the XF editor, and the two colour lists a style sheet keeps for the file formats.
#pragma once

#include "spreadsheet/core/styles/Xc12Common5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sscore {

using ssruntime::TXc12Color;

enum TXc12FontStyle : std::uint8_t {
  xfsBold,
  xfsItalic,
  xfsStrikeOut,
  xfsOutline,
  xfsShadow,
  xfsCondense,
  xfsExtend
};
// A set of TXc12FontStyle: bit n is style n.
using TXc12FontStyles = std::uint8_t;
constexpr TXc12FontStyles FontStyleBit(TXc12FontStyle style) {
  return static_cast<TXc12FontStyles>(1u << style);
}

enum TXc12Underline : std::uint8_t {
  xulNone,
  xulSingle,
  xulDouble,
  xulSingleAccount,
  xulDoubleAccount
};
enum TXc12SubSuperscript : std::uint8_t { xssNone, xssSuperscript, xssSubscript };
enum TXc12FontScheme : std::uint8_t { xfsNone, xfsMajor, xfsMinor };

enum TXc12FillPattern : std::uint8_t {
  efpNone,
  efpSolid,
  efpMediumGray,
  efpDarkGray,
  efpLightGray,
  efpDarkHorizontal,
  efpDarkVertical,
  efpDarkDown,
  efpDarkUp,
  efpDarkGrid,
  efpDarkTrellis,
  efpLightHorizontal,
  efpLightVertical,
  efpLightDown,
  efpLightUp,
  efpLightGrid,
  efpLightTrellis,
  efpGray125,
  efpGray0625
};
// The pattern's name as styles.xml spells it ("none", "gray125", ...).
const char* FillPatternName(TXc12FillPattern pattern);

enum TXc12GradientFillCorners : std::uint8_t { gfcLeft, gfcRight, gfcTop, gfcBottom };

enum TXc12CellBorderStyle : std::uint8_t {
  cbsNone,
  cbsThin,
  cbsMedium,
  cbsDashed,
  cbsDotted,
  cbsThick,
  cbsDouble,
  cbsHair,
  cbsMediumDashed,
  cbsDashDot,
  cbsMediumDashDot,
  cbsDashDotDot,
  cbsMediumDashDotDot,
  cbsSlantedDashDot
};

// An automatic colour (what Clear gives every colour of a part).
TXc12Color AutoColor();

class TXc12Font : public TXLSStyleObject {
 public:
  explicit TXc12Font(TXLSStyleObjectList* owner) : TXLSStyleObject(owner) {}

  const std::string& GetName() const { return FName; }
  void SetName(std::string name);
  std::int32_t GetCharset() const { return FCharset; }
  void SetCharset(std::int32_t value);
  std::int32_t GetFamily() const { return FFamily; }
  void SetFamily(std::int32_t value);
  TXc12FontStyles GetStyle() const { return FStyle; }
  void SetStyle(TXc12FontStyles value);
  TXc12Underline GetUnderline() const { return FUnderline; }
  void SetUnderline(TXc12Underline value);
  TXc12SubSuperscript GetSubSuperscript() const { return FSubSuperscript; }
  void SetSubSuperscript(TXc12SubSuperscript value);
  const TXc12Color& GetColor() const { return FColor; }
  void SetColor(const TXc12Color& value);
  // For in-place editing; the caller clears HashValid.
  TXc12Color* ColorPtr() { return &FColor; }
  double GetSize() const { return FSize; }
  // On item 0 of a font list and above 0, the list measures its default character width again.
  void SetSize(double value);
  std::uint8_t GetScheme() const { return FScheme; }
  void SetScheme(std::uint8_t value);

  // Name empty, numbers 0, colour automatic.
  void Clear();
  // Copies the attributes; HashValid stays as it is.
  void Assign(const TXc12Font& source);

  void CalcHash() override;
  // Face names ignoring case, sizes exactly, colours by Xc12ColorsEqual.
  bool Equal(const TXLSStyleObject& other) const override;
  std::string DebugText(int indent) const override;

 private:
  std::string FName;
  std::int32_t FCharset = 0;
  std::int32_t FFamily = 0;
  TXc12FontStyles FStyle = 0;
  TXc12Underline FUnderline = xulNone;
  TXc12SubSuperscript FSubSuperscript = xssNone;
  TXc12Color FColor = AutoColor();
  double FSize = 0;
  std::uint8_t FScheme = 0;
};

// Widest digit of a font in pixels at a vertical resolution.
using TDigitWidthFn = std::function<int(const TXc12Font& font, int dpi)>;
constexpr int kDefaultDigitWidth = 7;  // the widest digit of Calibri 11 at 96 dpi
constexpr int kDefaultScreenDPI = 96;  // the resolution a desktop without scaling reports

class TXc12IndexColorObjs;

class TXc12Fonts : public TXLSTypedStyleList<TXc12Font> {
 public:
  TXc12Fonts();
  void AddDefaults() override;
  // Makes this list the owner of a font built elsewhere and appends it.
  TXc12Font& AddFont(std::unique_ptr<TXc12Font> font);
  TXc12Font* Find(const TXc12Font& font) const;
  // Tahoma 8, black, bold or not: found or added once, and kept.
  TXc12Font& GetCommentFont(bool bold);
  // The widest digit of font 0 and its pixel height (negative) at the screen's resolution.
  void CalcDefaultCharWidth();
  std::int32_t DefaultCharWidth() const { return FDefaultCharWidth; }
  std::int32_t DefaultFontHeight() const { return FDefaultFontHeight; }
  // Replaces the measurement (tests; a desktop front end may measure real glyphs).
  void SetDigitWidthHook(TDigitWidthFn hook) { FDigitWidth = std::move(hook); }
  void SetScreenDPI(int dpi) { FScreenDPI = dpi; }
  // The colour value of every indexed font colour from the palette (after a read).
  void ResolveIndexedColors(const TXc12IndexColorObjs& palette);

 private:
  std::int32_t FDefaultCharWidth = 0;
  std::int32_t FDefaultFontHeight = 0;
  TDigitWidthFn FDigitWidth;
  int FScreenDPI = kDefaultScreenDPI;
};

struct TXc12GradientStop {
  TXc12Color Color{};
  double Position = 0;  // 0..1
};

class TXc12GradientFill : public TXLSStyleObject {
 public:
  explicit TXc12GradientFill(TXLSStyleObjectList* owner) : TXLSStyleObject(owner) {}

  std::vector<TXc12GradientStop>& GetStops() { return FStops; }
  const std::vector<TXc12GradientStop>& GetStops() const { return FStops; }
  void AddStop(const TXc12Color& color, double position) { FStops.push_back({color, position}); }
  std::uint8_t GetGradientType() const { return FGradientType; }  // 0 linear, 1 path
  void SetGradientType(std::uint8_t value) { FGradientType = value; }
  double GetDegree() const { return FDegree; }
  void SetDegree(double value) { FDegree = value; }
  double GetCorner(TXc12GradientFillCorners corner) const { return FCorners[corner]; }
  bool CornerSet(TXc12GradientFillCorners corner) const { return FCornerSet[corner]; }
  // Also records that the edge was given.
  void SetCorner(TXc12GradientFillCorners corner, double value);
  void Assign(const TXc12GradientFill& source);

  // Leaves Hash as it is (a gradient has no hash of its own).
  void CalcHash() override {}
  bool Equal(const TXLSStyleObject& other) const override;

 private:
  std::vector<TXc12GradientStop> FStops;
  std::uint8_t FGradientType = 0;
  double FDegree = 0;
  std::array<double, 4> FCorners{};
  std::array<bool, 4> FCornerSet{};
};

class TXc12Fill : public TXLSStyleObject {
 public:
  explicit TXc12Fill(TXLSStyleObjectList* owner) : TXLSStyleObject(owner) {}

  TXc12FillPattern GetPatternType() const { return FPatternType; }
  void SetPatternType(TXc12FillPattern value);
  const TXc12Color& GetFgColor() const { return FFgColor; }
  void SetFgColor(const TXc12Color& value);
  const TXc12Color& GetBgColor() const { return FBgColor; }
  void SetBgColor(const TXc12Color& value);
  TXc12Color* FgColorPtr() { return &FFgColor; }
  TXc12Color* BgColorPtr() { return &FBgColor; }
  bool IsGradient() const { return FGradient != nullptr; }
  // True creates the gradient part when missing; false frees it.
  void SetIsGradient(bool value);
  TXc12GradientFill* GetGradient() const { return FGradient.get(); }
  // No gradient, pattern none, colours automatic.
  void Clear();
  void Assign(const TXc12Fill& source);

  void CalcHash() override;
  bool Equal(const TXLSStyleObject& other) const override;
  std::string DebugText(int indent) const override;

 private:
  std::unique_ptr<TXc12GradientFill> FGradient;
  TXc12FillPattern FPatternType = efpNone;
  TXc12Color FFgColor = AutoColor();
  TXc12Color FBgColor = AutoColor();
};

class TXc12Fills : public TXLSTypedStyleList<TXc12Fill> {
 public:
  TXc12Fills();
  void AddDefaults() override;
};

struct TXc12BorderPr {
  TXc12Color Color = AutoColor();
  TXc12CellBorderStyle Style = cbsNone;
};

enum TXc12BorderLine : std::uint8_t {
  xblLeft,
  xblTop,
  xblRight,
  xblBottom,
  xblDiagonal,
  xblHorizontal,
  xblVertical
};
constexpr int kBorderLineCount = 7;

class TXc12Border : public TXLSStyleObject {
 public:
  explicit TXc12Border(TXLSStyleObjectList* owner) : TXLSStyleObject(owner) {}

  // Bit 0 diagonal down, bit 1 diagonal up, bit 2 outline.
  std::uint8_t GetOptions() const { return FOptions; }
  void SetOptions(std::uint8_t value) { FOptions = value; }
  TXc12BorderPr& Line(TXc12BorderLine line) { return FLines[line]; }
  const TXc12BorderPr& Line(TXc12BorderLine line) const { return FLines[line]; }
  void Clear();
  void Assign(const TXc12Border& source);

  void CalcHash() override;
  bool Equal(const TXLSStyleObject& other) const override;
  std::string DebugText(int indent) const override;

 private:
  std::uint8_t FOptions = 0;
  std::array<TXc12BorderPr, kBorderLineCount> FLines{};
};

class TXc12Borders : public TXLSTypedStyleList<TXc12Border> {
 public:
  TXc12Borders();
  void AddDefaults() override;
};

// A most-recently-used colour.
class TXc12ColorObj : public TXLSStyleObject {
 public:
  explicit TXc12ColorObj(TXLSStyleObjectList* owner) : TXLSStyleObject(owner) {}
  TXc12Color& Color() { return FColor; }
  const TXc12Color& Color() const { return FColor; }
  void CalcHash() override;
  bool Equal(const TXLSStyleObject& other) const override;

 private:
  TXc12Color FColor = AutoColor();
};

class TXc12ColorObjs : public TXLSTypedStyleList<TXc12ColorObj> {
 public:
  TXc12ColorObj& AddColor(const TXc12Color& color);
};

// One entry of the workbook's own indexed palette.
class TXc12IndexColorObj : public TXLSStyleObject {
 public:
  explicit TXc12IndexColorObj(TXLSStyleObjectList* owner) : TXLSStyleObject(owner) {}
  std::uint32_t GetRGB() const { return FRGB; }  // 0x00BBGGRR
  void SetRGB(std::uint32_t value) { FRGB = value; }
  void CalcHash() override { SetHash(static_cast<std::int32_t>(FRGB)); }
  bool Equal(const TXLSStyleObject& other) const override;

 private:
  std::uint32_t FRGB = 0;
};

constexpr int kMaxIndexedColors = 64;  // the indexed palette of the file formats (0..63)

class TXc12IndexColorObjs : public TXLSTypedStyleList<TXc12IndexColorObj> {
 public:
  // The colour value of a palette index: the workbook's own entry when it has one (at most the
  // first 64 count), else the default palette's.
  std::uint32_t Resolve(int index) const;
};

// The colour value of every indexed colour of the list from the palette (after a read).
void ResolveFontColors(TXc12Fonts& fonts, const TXc12IndexColorObjs& palette);
void ResolveFillColors(TXc12Fills& fills, const TXc12IndexColorObjs& palette);
void ResolveMruColors(TXc12ColorObjs& colors, const TXc12IndexColorObjs& palette);

}  // namespace sscore
