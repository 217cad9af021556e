#include "spreadsheet/core/styles/Xc12StyleParts5.h"

#include "platform/TextCase.h"
#include "platform/Utf16.h"

#include <cmath>
#include <cstdio>

namespace sscore {

using namespace ssruntime;

namespace {

constexpr double kGradientTolerance = 1e-6;

std::string Hex8(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

std::string ColorDebugText(const TXc12Color& color, int indent) {
  std::string text = IndentStr(indent) + "ARGB: " + Hex8(color.ColorRef) + "\r";
  char tint[32];
  std::snprintf(tint, sizeof tint, "%.2f", color.Tint);
  text += IndentStr(indent) + "Tint: " + tint + "\r" + IndentStr(indent) + "Color type:";
  switch (color.ColorType & ~kColorTypeFlag) {
    case exctAuto:
      return text + "Auto\r";
    case exctIndexed:
      return text + "Indexed: " + std::to_string(color.Index) + "\r";
    case exctRgb:
      return text + "RGB: " + Hex8(color.RGB) + "\r";
    case exctTheme:
      return text + "Theme: " + std::to_string(color.Index) + "\r";
    default:
      return text + "!UNASSIGNED!\r";
  }
}

void ResolveIndexed(TXc12Color& color, const TXc12IndexColorObjs& palette) {
  if ((color.ColorType & ~kColorTypeFlag) == exctIndexed)
    color.ColorRef = palette.Resolve(color.Index);
}

std::int64_t LineHash(const TXc12BorderPr& line) {
  return Xc12ColorHash(line.Color) + line.Style;
}

}  // namespace

const char* FillPatternName(TXc12FillPattern pattern) {
  static constexpr const char* kNames[] = {
      "none",           "solid",           "mediumGray",    "darkGray",  "lightGray",
      "darkHorizontal", "darkVertical",    "darkDown",      "darkUp",    "darkGrid",
      "darkTrellis",    "lightHorizontal", "lightVertical", "lightDown", "lightUp",
      "lightGrid",      "lightTrellis",    "gray125",       "gray0625"};
  return pattern <= efpGray0625 ? kNames[pattern] : "none";
}

TXc12Color AutoColor() {
  TXc12Color color;
  color.ColorType = exctAuto;
  return color;
}

// --- Fonts -----------------------------------------------------------------------------------

void TXc12Font::SetName(std::string name) {
  FName = std::move(name);
  SetHashValid(false);
}
void TXc12Font::SetCharset(std::int32_t value) {
  FCharset = value;
  SetHashValid(false);
}
void TXc12Font::SetFamily(std::int32_t value) {
  FFamily = value;
  SetHashValid(false);
}
void TXc12Font::SetStyle(TXc12FontStyles value) {
  FStyle = value;
  SetHashValid(false);
}
void TXc12Font::SetUnderline(TXc12Underline value) {
  FUnderline = value;
  SetHashValid(false);
}
void TXc12Font::SetSubSuperscript(TXc12SubSuperscript value) {
  FSubSuperscript = value;
  SetHashValid(false);
}
void TXc12Font::SetColor(const TXc12Color& value) {
  FColor = value;
  SetHashValid(false);
}
void TXc12Font::SetScheme(std::uint8_t value) {
  FScheme = value;
  SetHashValid(false);
}

void TXc12Font::SetSize(double value) {
  FSize = value;
  SetHashValid(false);
  auto* fonts = dynamic_cast<TXc12Fonts*>(Owner());
  if (fonts && value > 0 && fonts->Count() > 0 && fonts->Get(0) == this)
    fonts->CalcDefaultCharWidth();
}

void TXc12Font::Clear() {
  FName.clear();
  FCharset = FFamily = 0;
  FStyle = 0;
  FUnderline = xulNone;
  FSubSuperscript = xssNone;
  FColor = AutoColor();
  FSize = 0;
  FScheme = 0;
  SetHashValid(false);
}

void TXc12Font::Assign(const TXc12Font& source) {
  FName = source.FName;
  FCharset = source.FCharset;
  FFamily = source.FFamily;
  FStyle = source.FStyle;
  FUnderline = source.FUnderline;
  FSubSuperscript = source.FSubSuperscript;
  FColor = source.FColor;
  FSize = source.FSize;
  FScheme = source.FScheme;
}

void TXc12Font::CalcHash() {
  std::uint32_t hash = 0;
  for (const char16_t unit : platform::Utf8ToUtf16(FName)) hash += unit;
  hash += static_cast<std::uint32_t>(FCharset) + static_cast<std::uint32_t>(FFamily) + FStyle +
          FUnderline + FSubSuperscript;
  hash += static_cast<std::uint32_t>(Xc12ColorHash(FColor));
  hash += static_cast<std::uint32_t>(static_cast<std::int64_t>(std::nearbyint(FSize * 100)));
  hash += FScheme;
  SetHash(static_cast<std::int32_t>(hash));
}

bool TXc12Font::Equal(const TXLSStyleObject& other) const {
  const auto* font = dynamic_cast<const TXc12Font*>(&other);
  if (!font) return false;
  return FCharset == font->FCharset && FFamily == font->FFamily && FStyle == font->FStyle &&
         FUnderline == font->FUnderline && FSubSuperscript == font->FSubSuperscript &&
         FSize == font->FSize && FScheme == font->FScheme &&
         Xc12ColorsEqual(FColor, font->FColor) &&
         platform::SameTextIgnoringCase(FName, font->FName);
}

std::string TXc12Font::DebugText(int indent) const {
  const std::string pad = IndentStr(indent);
  std::string text = pad + "Name   : " + FName + "\r";
  char size[32];
  std::snprintf(size, sizeof size, "%g", FSize);
  text += pad + "Size   : " + size + "\r";
  if (FCharset) text += pad + "CharSet: " + std::to_string(FCharset) + "\r";
  if (FFamily) text += pad + "Family : " + std::to_string(FFamily) + "\r";
  static constexpr const char* kStyles[] = {"Bold",   "Italic",   "StrikeOut", "Outline",
                                            "Shadow", "Condense", "Extend"};
  if (FStyle) {
    text += pad + "Style  :";
    for (int bit = 0; bit < 7; ++bit) {
      if (FStyle & (1u << bit)) text += std::string(" ") + kStyles[bit];
    }
    text += "\r";
  }
  static constexpr const char* kUnderlines[] = {"", "Single", "Double", "SingleAccount",
                                                "DoubleAccount"};
  if (FUnderline != xulNone && FUnderline <= xulDoubleAccount)
    text += pad + "Underline: " + kUnderlines[FUnderline] + "\r";
  if (FSubSuperscript == xssSuperscript) text += pad + "SubSuperscript: Superscript\r";
  if (FSubSuperscript == xssSubscript) text += pad + "SubSuperscript: Subscript\r";
  if (FScheme == xfsMajor) text += pad + "Scheme : Major\r";
  if (FScheme == xfsMinor) text += pad + "Scheme : Minor\r";
  return text + pad + "Color  :\r" + ColorDebugText(FColor, indent + 1);
}

TXc12Fonts::TXc12Fonts() {
  AddDefaults();
}

void TXc12Fonts::AddDefaults() {
  TXc12Font& font = AddItem();
  font.SetName("Calibri");
  TXc12Color theme{};
  theme.ColorType = exctTheme;
  theme.Index = 1;
  theme.Tint = 0;
  theme.ColorRef = ThemeColor(1);
  font.SetColor(theme);
  font.SetFamily(2);
  font.SetScheme(xfsMinor);
  font.SetSize(11);
  font.SetKeep(true);
}

TXc12Font& TXc12Fonts::AddFont(std::unique_ptr<TXc12Font> font) {
  TXc12Font& added = *font;
  Add(std::move(font));
  return added;
}

TXc12Font* TXc12Fonts::Find(const TXc12Font& font) const {
  return static_cast<TXc12Font*>(FindEqual(font));
}

TXc12Font& TXc12Fonts::GetCommentFont(bool bold) {
  auto font = std::make_unique<TXc12Font>(nullptr);
  font->SetName("Tahoma");
  font->SetSize(8);
  TXc12Color black{};
  Xc12ColorFromRGB(0, black);
  font->SetColor(black);
  font->SetFamily(2);
  font->SetStyle(bold ? FontStyleBit(xfsBold) : 0);
  TXc12Font* found = Find(*font);
  TXc12Font& result = found ? *found : AddFont(std::move(font));
  result.SetKeep(true);
  return result;
}

void TXc12Fonts::CalcDefaultCharWidth() {
  FDefaultCharWidth = 0;
  if (Count() == 0 || !Get(0)) return;
  const TXc12Font& font = *GetItems(0);
  FDefaultCharWidth = FDigitWidth ? FDigitWidth(font, FScreenDPI) : kDefaultDigitWidth;
  // Whole points to pixels, rounded as the desktop's MulDiv does; negative: a character height.
  const auto points = static_cast<std::int64_t>(std::nearbyint(font.GetSize() * 20)) / 20;
  FDefaultFontHeight = -static_cast<std::int32_t>((points * FScreenDPI + 36) / 72);
}

// --- Fills -----------------------------------------------------------------------------------

void TXc12GradientFill::SetCorner(TXc12GradientFillCorners corner, double value) {
  FCorners[corner] = value;
  FCornerSet[corner] = true;
}

void TXc12GradientFill::Assign(const TXc12GradientFill& source) {
  FStops = source.FStops;
  FGradientType = source.FGradientType;
  FDegree = source.FDegree;
  for (auto corner : {gfcLeft, gfcRight, gfcTop, gfcBottom})
    SetCorner(corner, source.FCorners[corner]);
}

bool TXc12GradientFill::Equal(const TXLSStyleObject& other) const {
  const auto* gradient = dynamic_cast<const TXc12GradientFill*>(&other);
  if (!gradient || FStops.size() != gradient->FStops.size()) return false;
  for (std::size_t i = 0; i < FStops.size(); ++i) {
    if (!Xc12ColorsEqual(FStops[i].Color, gradient->FStops[i].Color) ||
        std::fabs(FStops[i].Position - gradient->FStops[i].Position) > kGradientTolerance)
      return false;
  }
  if (FGradientType != gradient->FGradientType) return false;
  if (std::fabs(FDegree - gradient->FDegree) > kGradientTolerance) return false;
  for (std::size_t i = 0; i < FCorners.size(); ++i) {
    if (std::fabs(FCorners[i] - gradient->FCorners[i]) > kGradientTolerance) return false;
  }
  return true;
}

void TXc12Fill::SetPatternType(TXc12FillPattern value) {
  FPatternType = value;
  SetHashValid(false);
}
void TXc12Fill::SetFgColor(const TXc12Color& value) {
  FFgColor = value;
  SetHashValid(false);
}
void TXc12Fill::SetBgColor(const TXc12Color& value) {
  FBgColor = value;
  SetHashValid(false);
}

void TXc12Fill::SetIsGradient(bool value) {
  if (value && !FGradient) FGradient = std::make_unique<TXc12GradientFill>(nullptr);
  if (!value) FGradient.reset();
  SetHashValid(false);
}

void TXc12Fill::Clear() {
  FGradient.reset();
  FPatternType = efpNone;
  FFgColor = AutoColor();
  FBgColor = AutoColor();
  SetHashValid(false);
}

void TXc12Fill::Assign(const TXc12Fill& source) {
  if (source.IsGradient()) {
    SetIsGradient(true);
    FGradient->Assign(*source.FGradient);
    return;
  }
  FPatternType = source.FPatternType;
  FFgColor = source.FFgColor;
  FBgColor = source.FBgColor;
}

void TXc12Fill::CalcHash() {
  if (FGradient) {
    FGradient->CalcHash();
    SetHash(FGradient->Hash());
    return;
  }
  SetHash(
      static_cast<std::int32_t>(Xc12ColorHash(FFgColor) + Xc12ColorHash(FBgColor) + FPatternType));
}

bool TXc12Fill::Equal(const TXLSStyleObject& other) const {
  const auto* fill = dynamic_cast<const TXc12Fill*>(&other);
  if (!fill || IsGradient() != fill->IsGradient()) return false;
  if (IsGradient()) return FGradient->Equal(*fill->FGradient);
  return FPatternType == fill->FPatternType && Xc12ColorsEqual(FFgColor, fill->FFgColor) &&
         Xc12ColorsEqual(FBgColor, fill->FBgColor);
}

std::string TXc12Fill::DebugText(int indent) const {
  const std::string pad = IndentStr(indent);
  if (IsGradient()) return pad + "[Gradient - not shown]\r";
  static constexpr const char* kNames[] = {
      "None",           "Solid",           "MediumGray",    "DarkGray",  "LightGray",
      "DarkHorizontal", "DarkVertical",    "DarkDown",      "DarkUp",    "DarkGrid",
      "DarkTrellis",    "LightHorizontal", "LightVertical", "LightDown", "LightUp",
      "LightGrid",      "LightTrellis",    "Gray125",       "Gray0625"};
  std::string text =
      pad + "Pattern:" + (FPatternType <= efpGray0625 ? kNames[FPatternType] : "") + "\r";
  text += pad + "Foreground color:\r" + ColorDebugText(FFgColor, indent + 1);
  return text + pad + "Background color:\r" + ColorDebugText(FBgColor, indent + 1);
}

TXc12Fills::TXc12Fills() {
  AddDefaults();
}

void TXc12Fills::AddDefaults() {
  AddItem().SetKeep(true);
  TXc12Fill& gray = AddItem();
  gray.SetPatternType(efpGray125);
  gray.SetKeep(true);
}

// --- Borders ---------------------------------------------------------------------------------

void TXc12Border::Clear() {
  FOptions = 0;
  FLines.fill(TXc12BorderPr{});
  SetHashValid(false);
}

void TXc12Border::Assign(const TXc12Border& source) {
  FOptions = source.FOptions;
  FLines = source.FLines;
}

void TXc12Border::CalcHash() {
  std::int64_t hash = LineHash(FLines[xblLeft]) ^ FOptions;
  for (auto line : {xblTop, xblRight, xblBottom, xblDiagonal, xblHorizontal, xblVertical})
    hash ^= LineHash(FLines[line]);
  SetHash(static_cast<std::int32_t>(hash));
}

bool TXc12Border::Equal(const TXLSStyleObject& other) const {
  const auto* border = dynamic_cast<const TXc12Border*>(&other);
  if (!border || FOptions != border->FOptions) return false;
  for (std::size_t i = 0; i < FLines.size(); ++i) {
    if (FLines[i].Style != border->FLines[i].Style ||
        !Xc12ColorsEqual(FLines[i].Color, border->FLines[i].Color))
      return false;
  }
  return true;
}

std::string TXc12Border::DebugText(int indent) const {
  const std::string pad = IndentStr(indent);
  std::string text = pad + "Options: ";
  if (FOptions & 1) text += "DiagonalDown ";
  if (FOptions & 2) text += "DiagonalUp ";
  if (FOptions & 4) text += "Outline ";
  text += "\r";
  static constexpr const char* kLines[] = {
      "Left: ", "Top: ", "Right: ", "Bottom: ", "Diagonal: ", "Horizontal: ", "Vertical: "};
  static constexpr const char* kStyles[] = {"None",
                                            "Thin",
                                            "Medium",
                                            "Dashed",
                                            "Dotted",
                                            "Thick",
                                            "Double",
                                            "Hair",
                                            "MediumDashed",
                                            "DashDot",
                                            "MediumDashDot",
                                            "DashDotDot",
                                            "MediumDashDotDot",
                                            "SlantedDashDot"};
  for (std::size_t i = 0; i < FLines.size(); ++i) {
    const auto style = FLines[i].Style;
    if (style == cbsNone || style > cbsSlantedDashDot) continue;
    text += pad + kLines[i] + "\r" + IndentStr(indent + 1) + "Style: " + kStyles[style] + "\r";
    text += IndentStr(indent + 1) + "Color: \r" + ColorDebugText(FLines[i].Color, indent + 2);
  }
  return text;
}

TXc12Borders::TXc12Borders() {
  AddDefaults();
}

void TXc12Borders::AddDefaults() {
  AddItem().SetKeep(true);
}

// --- Colours ---------------------------------------------------------------------------------

void TXc12ColorObj::CalcHash() {
  SetHash(static_cast<std::int32_t>(Xc12ColorHash(FColor)));
}

bool TXc12ColorObj::Equal(const TXLSStyleObject& other) const {
  const auto* color = dynamic_cast<const TXc12ColorObj*>(&other);
  return color && Xc12ColorsEqual(FColor, color->FColor);
}

TXc12ColorObj& TXc12ColorObjs::AddColor(const TXc12Color& color) {
  TXc12ColorObj& added = AddItem();
  added.Color() = color;
  return added;
}

bool TXc12IndexColorObj::Equal(const TXLSStyleObject& other) const {
  const auto* color = dynamic_cast<const TXc12IndexColorObj*>(&other);
  return color && FRGB == color->FRGB;
}

std::uint32_t TXc12IndexColorObjs::Resolve(int index) const {
  if (index >= 0 && index < kMaxIndexedColors && static_cast<std::size_t>(index) < Count()) {
    if (const TXc12IndexColorObj* entry = GetItems(static_cast<std::size_t>(index)))
      return entry->GetRGB();
  }
  return DefaultPaletteColor(index);
}

// Used by the style sheet after a read.
void TXc12Fonts::ResolveIndexedColors(const TXc12IndexColorObjs& palette) {
  for (std::size_t i = 0; i < Count(); ++i) {
    if (TXc12Font* font = GetItems(i)) ResolveIndexed(*font->ColorPtr(), palette);
  }
}

void ResolveFontColors(TXc12Fonts& fonts, const TXc12IndexColorObjs& palette) {
  fonts.ResolveIndexedColors(palette);
}

void ResolveFillColors(TXc12Fills& fills, const TXc12IndexColorObjs& palette) {
  for (std::size_t i = 0; i < fills.Count(); ++i) {
    TXc12Fill* fill = fills.GetItems(i);
    if (!fill) continue;
    ResolveIndexed(*fill->FgColorPtr(), palette);
    ResolveIndexed(*fill->BgColorPtr(), palette);
    if (fill->IsGradient()) {
      for (auto& stop : fill->GetGradient()->GetStops()) ResolveIndexed(stop.Color, palette);
    }
  }
}

void ResolveMruColors(TXc12ColorObjs& colors, const TXc12IndexColorObjs& palette) {
  for (std::size_t i = 0; i < colors.Count(); ++i) {
    if (TXc12ColorObj* color = colors.GetItems(i)) ResolveIndexed(color->Color(), palette);
  }
}

}  // namespace sscore
