// The workbook's format command: a cell format being put together part by part (alignment,
// number format, font, fill, border, protection), with a flag per setting that tells which
// settings the caller changed. Reset starts it over from the style sheet's default format.
#pragma once

#include "spreadsheet/runtime/Xc12Utils5.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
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

class TXLSCmdFormat;

// The parts of a format command, each a view of the command's part and its change flags.
class TXLSCmdFormatAlignment {
 public:
  explicit TXLSCmdFormatAlignment(TXLSCmdFormat& command) : FCommand(command) {}
  TXc12XF& Format() const;
  bool Changed(TXLSCmdAlignmentFlag flag) const;
  void Mark(TXLSCmdAlignmentFlag flag);

 private:
  TXLSCmdFormat& FCommand;
};

class TXLSCmdFormatNumber {
 public:
  explicit TXLSCmdFormatNumber(TXLSCmdFormat& command) : FCommand(command) {}
  TXc12NumberFormat& NumberFormat() const;
  bool Changed() const;
  void Mark();

 private:
  TXLSCmdFormat& FCommand;
};

class TXLSCmdFormatFont {
 public:
  explicit TXLSCmdFormatFont(TXLSCmdFormat& command) : FCommand(command) {}
  TXc12Font& Font() const;
  bool Changed(TXLSCmdFontFlag flag) const;
  void Mark(TXLSCmdFontFlag flag);
  TXLSCmdFormatColor& Color();

 private:
  TXLSCmdFormat& FCommand;
};

class TXLSCmdFormatFill {
 public:
  explicit TXLSCmdFormatFill(TXLSCmdFormat& command) : FCommand(command) {}
  TXc12Fill& Fill() const;
  bool Changed(TXLSCmdFillFlag flag) const;
  void SetPattern(std::uint8_t pattern);
  TXLSCmdFormatColor& ForegroundColor();
  TXLSCmdFormatColor& BackgroundColor();

 private:
  TXLSCmdFormat& FCommand;
};

class TXLSCmdFormatBorder {
 public:
  explicit TXLSCmdFormatBorder(TXLSCmdFormat& command) : FCommand(command) {}
  TXc12Border& Border() const;
  std::uint8_t Side(TXLSCmdBorderSide side) const;
  void SetSide(TXLSCmdBorderSide side, bool on);
  std::uint8_t Style() const;
  void SetStyle(std::uint8_t style);

 private:
  TXLSCmdFormat& FCommand;
};

class TXLSCmdFormatProtection {
 public:
  explicit TXLSCmdFormatProtection(TXLSCmdFormat& command) : FCommand(command) {}
  std::uint8_t Locked() const;
  std::uint8_t Hidden() const;
  void SetLocked(bool value);
  void SetHidden(bool value);

 private:
  TXLSCmdFormat& FCommand;
};

// Formats kept under a name (letter case ignored) for later commands; the list owns its copies.
class TXLSDefaultFormats {
 public:
  TXLSDefaultFormats();
  ~TXLSDefaultFormats();
  TXLSDefaultFormats(const TXLSDefaultFormats&) = delete;
  TXLSDefaultFormats& operator=(const TXLSDefaultFormats&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  // A copy of the format under the name; one the name had goes.
  TXc12XF& Add(const std::string& name, const TXc12XF& format);
  // Null when no format has the name.
  TXc12XF* Find(const std::string& name) const;
  void Clear() { FItems.clear(); }

 private:
  std::map<std::string, std::unique_ptr<TXc12XF>> FItems;  // by the upper-cased name
};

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

  // The parts as objects of their own, and the formats kept by name.
  TXLSCmdFormatAlignment& AlignmentPart() { return FAlignmentPart; }
  TXLSCmdFormatNumber& NumberPart() { return FNumberPart; }
  TXLSCmdFormatFont& FontPart() { return FFontPart; }
  TXLSCmdFormatFill& FillPart() { return FFillPart; }
  TXLSCmdFormatBorder& BorderPart() { return FBorderPart; }
  TXLSCmdFormatProtection& ProtectionPart() { return FProtectionPart; }
  TXLSDefaultFormats& DefaultFormats() { return FDefaultFormats; }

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
  TXLSCmdFormatAlignment FAlignmentPart{*this};
  TXLSCmdFormatNumber FNumberPart{*this};
  TXLSCmdFormatFont FFontPart{*this};
  TXLSCmdFormatFill FFillPart{*this};
  TXLSCmdFormatBorder FBorderPart{*this};
  TXLSCmdFormatProtection FProtectionPart{*this};
  TXLSDefaultFormats FDefaultFormats;
};

}  // namespace sscore
