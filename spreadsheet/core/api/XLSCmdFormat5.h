// The workbook's format command: a cell format being put together part by part (alignment,
// number format, font, fill, border, protection), with a flag per setting that tells which
// settings the caller changed. Reset starts it over from the style sheet's default format.
#pragma once

#include "spreadsheet/runtime/Xc12Utils5.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace sscore {

class TXc12Border;
class TXc12DataStyleSheet;
class TXc12Fill;
class TXc12Font;
class TXc12Manager;
class TXc12NumberFormat;
class TXc12XF;

// A colour of a font, fill or border part; setting it runs the part's change callback.
class TXLSCmdFormatColor {
 public:
  TXLSCmdFormatColor(ssruntime::TXc12Color& color, std::function<void()> onChange)
      : FColor(color), FOnChange(std::move(onChange)) {}
  const ssruntime::TXc12Color& Get() const { return FColor; }
  void Set(const ssruntime::TXc12Color& color);
  // An RGB colour given as 0xRRGGBB.
  void SetRGB(std::uint32_t rgb);

 private:
  ssruntime::TXc12Color& FColor;
  std::function<void()> FOnChange;
};

// Settings a border side or a protection flag has before the caller sets them.
constexpr std::uint8_t kCmdFormatNotSet = 2;

// Change flags of the alignment part (nine), the font part (seven) and the fill part (three).
enum TXLSCmdAlignmentFlag : std::uint8_t {
  cafHorizontal,
  cafVertical,
  cafRotation,
  cafWrapText,
  cafShrinkToFit,
  cafIndent,
  cafRelativeIndent,
  cafReadingOrder,
  cafJustifyLastLine
};
enum TXLSCmdFontFlag : std::uint8_t {
  cffName,
  cffSize,
  cffColor,
  cffStyle,
  cffUnderline,
  cffSubSuperscript,
  cffCharset
};
enum TXLSCmdFillFlag : std::uint8_t { cflPattern, cflForeground, cflBackground };
// The eight sides a border part sets: the four outer sides, both diagonals and the inner lines.
enum TXLSCmdBorderSide : std::uint8_t {
  cbsLeft,
  cbsTop,
  cbsRight,
  cbsBottom,
  cbsDiagonalDown,
  cbsDiagonalUp,
  cbsInsideHorizontal,
  cbsInsideVertical
};
enum TXLSCmdFormatPart : std::uint8_t {
  cfpAlignment,
  cfpNumber,
  cfpFont,
  cfpFill,
  cfpBorder,
  cfpProtection
};
constexpr int kCmdFormatPartCount = 6;

class TXLSCmdFormat {
 public:
  TXLSCmdFormat(TXc12Manager& manager, TXc12DataStyleSheet& styles);
  ~TXLSCmdFormat();
  TXLSCmdFormat(const TXLSCmdFormat&) = delete;
  TXLSCmdFormat& operator=(const TXLSCmdFormat&) = delete;

  // Every flag off, every part a copy of the style sheet's default format's, border sides and
  // protection flags not set, the change counter 0.
  void Reset();
  TXc12Manager& GetManager() const { return FManager; }

  // The parts as they stand; a caller changing one also marks its flag.
  TXc12XF& Format() const { return *FScratch; }
  TXc12NumberFormat& NumberFormat() const { return *FNumFmt; }
  TXc12Font& Font() const { return *FFont; }
  TXc12Fill& Fill() const { return *FFill; }
  TXc12Border& Border() const { return *FBorder; }

  bool AlignmentChanged(TXLSCmdAlignmentFlag flag) const { return FAlignmentFlags[flag]; }
  void MarkAlignment(TXLSCmdAlignmentFlag flag);
  bool FontChanged(TXLSCmdFontFlag flag) const { return FFontFlags[flag]; }
  void MarkFont(TXLSCmdFontFlag flag);
  bool FillChanged(TXLSCmdFillFlag flag) const { return FFillFlags[flag]; }
  void MarkNumber();

  // Marks the font's colour flag and the font part.
  TXLSCmdFormatColor& FontColor() { return FFontColor; }
  // Marks the fill part and gives a fill without pattern the solid one.
  TXLSCmdFormatColor& FillForeground() { return FFillForeground; }
  // Marks the pattern and both colour flags of the fill, and the fill part.
  TXLSCmdFormatColor& FillBackground() { return FFillBackground; }
  void SetFillPattern(std::uint8_t pattern);

  // 0 off, 1 on, kCmdFormatNotSet until set.
  std::uint8_t BorderSide(TXLSCmdBorderSide side) const { return FBorderSides[side]; }
  void SetBorderSide(TXLSCmdBorderSide side, bool on);
  // Colour and line style every side that is set gets.
  const ssruntime::TXc12Color& BorderColor() const { return FBorderColor; }
  std::uint8_t BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(std::uint8_t style);
  std::uint8_t Locked() const { return FLocked; }
  std::uint8_t Hidden() const { return FHidden; }
  void SetLocked(bool value);
  void SetHidden(bool value);

  bool PartChanged(TXLSCmdFormatPart part) const { return FPartChanged[part]; }
  // How many settings were changed since Reset.
  int ChangeCount() const { return FChangeCount; }

 private:
  void Changed(TXLSCmdFormatPart part);

  TXc12Manager& FManager;
  TXc12DataStyleSheet& FStyles;
  std::unique_ptr<TXc12XF> FScratch;
  std::unique_ptr<TXc12NumberFormat> FNumFmt;
  std::unique_ptr<TXc12Font> FFont;
  std::unique_ptr<TXc12Fill> FFill;
  std::unique_ptr<TXc12Border> FBorder;
  std::array<bool, 9> FAlignmentFlags{};
  std::array<bool, 7> FFontFlags{};
  std::array<bool, 3> FFillFlags{};
  std::array<std::uint8_t, 8> FBorderSides{};
  ssruntime::TXc12Color FBorderColor{};
  std::uint8_t FBorderStyle = 0;
  std::uint8_t FLocked = kCmdFormatNotSet;
  std::uint8_t FHidden = kCmdFormatNotSet;
  std::array<bool, kCmdFormatPartCount> FPartChanged{};
  int FChangeCount = 0;
  TXLSCmdFormatColor FFontColor;
  TXLSCmdFormatColor FFillForeground;
  TXLSCmdFormatColor FFillBackground;
};

}  // namespace sscore
