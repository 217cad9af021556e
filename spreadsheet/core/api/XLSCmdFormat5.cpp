/*
 * Collects a cell format in a scratch TXc12XF with its own number format, font, fill and border,
 * and records beside it which settings were touched. TXLSCmdFormat holds all the state; the part
 * classes only forward to it. Settings reached through a getter take two steps, editing the
 * returned object and then marking its flag, while the setters for colours, fill pattern, border
 * sides, border style and protection mark by themselves. Reset brings back the style sheet's
 * defaults and clears the marks; the constructor ends with it.
 */
#include "spreadsheet/core/api/XLSCmdFormat5.h"

#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"
#include "spreadsheet/core/styles/Xc12StyleParts5.h"
#include "spreadsheet/runtime/BIFF_Utils5.h"

namespace sscore {

// Writes through the reference into the font or fill itself. The callback runs afterwards, so it
// sees the new colour.
void TXLSCmdFormatColor::Set(const ssruntime::TXc12Color& color) {
  FColor = color;
  if (FOnChange) FOnChange();
}

void TXLSCmdFormatColor::SetRGB(std::uint32_t rgb) {
  ssruntime::TXc12Color color;
  color.ColorType = ssruntime::exctRgb;
  // The top byte of the argument is dropped and set to FF: 0x112233 gives RGB 0xFF112233 and, with
  // red and blue swapped, ColorRef 0x332211.
  color.RGB = 0xFF000000 | (rgb & 0xFFFFFF);
  // 0x00BBGGRR for the resolved value.
  color.ColorRef = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
  Set(color);
}

// The colour objects keep references into FFont and FFill, so those parts must be built first and
// later be assigned in place, never replaced. The callbacks capture this, which is one reason the
// command cannot be copied.
TXLSCmdFormat::TXLSCmdFormat(TXc12Manager& manager, TXc12DataStyleSheet& styles)
    : FManager(manager),
      FStyles(styles),
      FScratch(std::make_unique<TXc12XF>(nullptr)),
      FNumFmt(std::make_unique<TXc12NumberFormat>(nullptr)),
      FFont(std::make_unique<TXc12Font>(nullptr)),
      FFill(std::make_unique<TXc12Fill>(nullptr)),
      FBorder(std::make_unique<TXc12Border>(nullptr)),
      FFontColor(*FFont->ColorPtr(), [this] { MarkFont(cffColor); }),
      FFillForeground(*FFill->FgColorPtr(),
                      [this] {
                        // Without a pattern the foreground colour would not show; a pattern
                        // already chosen is kept.
                        if (FFill->GetPatternType() == efpNone) FFill->SetPatternType(efpSolid);
                        Changed(cfpFill);
                      }),
      FFillBackground(*FFill->BgColorPtr(), [this] {
        FFillFlags.fill(true);
        Changed(cfpFill);
      }) {
  Reset();
}

TXLSCmdFormat::~TXLSCmdFormat() = default;

// Refills the existing parts instead of making new ones, which keeps the references held by the
// colour objects and by callers valid.
void TXLSCmdFormat::Reset() {
  const TXc12XF& defaultXF = *FStyles.XFs().GetDefault();
  FScratch->Assign(defaultXF);
  FScratch->SetXF(nullptr);
  FAlignmentFlags.fill(false);
  FNumFmt->SetValue(FStyles.NumFmts().GetDefault()->GetValue());
  FFont->Assign(*FStyles.Fonts().GetDefault());
  // Set directly, not through FFontColor, so that no change is recorded.
  FFont->ColorPtr()->ColorType = ssruntime::exctUnassigned;
  FFontFlags.fill(false);
  FFill->SetIsGradient(false);
  FFill->Assign(*FStyles.Fills().GetDefault());
  FFillFlags.fill(false);
  const TXc12Border& defaultBorder = *FStyles.Borders().GetDefault();
  FBorder->Assign(defaultBorder);
  FBorderSides.fill(kCmdFormatNotSet);
  // The default border's left line supplies the one colour and style that serve all sides.
  FBorderColor = defaultBorder.Line(xblLeft).Color;
  FBorderStyle = defaultBorder.Line(xblLeft).Style;
  FLocked = kCmdFormatNotSet;
  FHidden = kCmdFormatNotSet;
  // The scratch format is made of the command's own parts from now on.
  FScratch->SetNumFmt(FNumFmt.get());
  // Needed after the Assign above, so that edits to the command's parts show in the scratch
  // format.
  FScratch->SetFont(FFont.get());
  FScratch->SetFill(FFill.get());
  FScratch->SetBorder(FBorder.get());
  FPartChanged.fill(false);
  FChangeCount = 0;
}

// Counts calls, not distinct settings: marking the same flag twice adds 2.
void TXLSCmdFormat::Changed(TXLSCmdFormatPart part) {
  FPartChanged[part] = true;
  ++FChangeCount;
}

void TXLSCmdFormat::MarkAlignment(TXLSCmdAlignmentFlag flag) {
  FAlignmentFlags[flag] = true;
  Changed(cfpAlignment);
}

void TXLSCmdFormat::MarkFont(TXLSCmdFontFlag flag) {
  FFontFlags[flag] = true;
  Changed(cfpFont);
}

void TXLSCmdFormat::MarkNumber() {
  Changed(cfpNumber);
}

// The number is cast without a range check, so callers pass a TXc12FillPattern value.
void TXLSCmdFormat::SetFillPattern(std::uint8_t pattern) {
  FFill->SetPatternType(static_cast<TXc12FillPattern>(pattern));
  FFillFlags[cflPattern] = true;
  Changed(cfpFill);
}

// Switching a side off stores 0, which differs from kCmdFormatNotSet (2), a side nobody touched.
// FBorder itself is left as it was.
void TXLSCmdFormat::SetBorderSide(TXLSCmdBorderSide side, bool on) {
  FBorderSides[side] = on ? 1 : 0;
  Changed(cfpBorder);
}

void TXLSCmdFormat::SetBorderStyle(std::uint8_t style) {
  FBorderStyle = style;
  Changed(cfpBorder);
}

void TXLSCmdFormat::SetLocked(bool value) {
  FLocked = value ? 1 : 0;
  Changed(cfpProtection);
}

void TXLSCmdFormat::SetHidden(bool value) {
  FHidden = value ? 1 : 0;
  Changed(cfpProtection);
}

// --- Parts ------------------------------------------------------------------------------------

TXc12XF& TXLSCmdFormatAlignment::Format() const {
  // Alignment has no object of its own; its settings live in the scratch format.
  return FCommand.Format();
}

bool TXLSCmdFormatAlignment::Changed(TXLSCmdAlignmentFlag flag) const {
  return FCommand.AlignmentChanged(flag);
}

void TXLSCmdFormatAlignment::Mark(TXLSCmdAlignmentFlag flag) {
  FCommand.MarkAlignment(flag);
}

TXc12NumberFormat& TXLSCmdFormatNumber::NumberFormat() const {
  return FCommand.NumberFormat();
}

bool TXLSCmdFormatNumber::Changed() const {
  return FCommand.PartChanged(cfpNumber);
}

void TXLSCmdFormatNumber::Mark() {
  FCommand.MarkNumber();
}

TXc12Font& TXLSCmdFormatFont::Font() const {
  return FCommand.Font();
}

bool TXLSCmdFormatFont::Changed(TXLSCmdFontFlag flag) const {
  return FCommand.FontChanged(flag);
}

void TXLSCmdFormatFont::Mark(TXLSCmdFontFlag flag) {
  FCommand.MarkFont(flag);
}

TXLSCmdFormatColor& TXLSCmdFormatFont::Color() {
  return FCommand.FontColor();
}

TXc12Fill& TXLSCmdFormatFill::Fill() const {
  return FCommand.Fill();
}

bool TXLSCmdFormatFill::Changed(TXLSCmdFillFlag flag) const {
  return FCommand.FillChanged(flag);
}

void TXLSCmdFormatFill::SetPattern(std::uint8_t pattern) {
  FCommand.SetFillPattern(pattern);
}

TXLSCmdFormatColor& TXLSCmdFormatFill::ForegroundColor() {
  return FCommand.FillForeground();
}

TXLSCmdFormatColor& TXLSCmdFormatFill::BackgroundColor() {
  return FCommand.FillBackground();
}

TXc12Border& TXLSCmdFormatBorder::Border() const {
  return FCommand.Border();
}

std::uint8_t TXLSCmdFormatBorder::Side(TXLSCmdBorderSide side) const {
  return FCommand.BorderSide(side);
}

void TXLSCmdFormatBorder::SetSide(TXLSCmdBorderSide side, bool on) {
  FCommand.SetBorderSide(side, on);
}

std::uint8_t TXLSCmdFormatBorder::Style() const {
  return FCommand.BorderStyle();
}

void TXLSCmdFormatBorder::SetStyle(std::uint8_t style) {
  FCommand.SetBorderStyle(style);
}

std::uint8_t TXLSCmdFormatProtection::Locked() const {
  return FCommand.Locked();
}

std::uint8_t TXLSCmdFormatProtection::Hidden() const {
  return FCommand.Hidden();
}

void TXLSCmdFormatProtection::SetLocked(bool value) {
  FCommand.SetLocked(value);
}

void TXLSCmdFormatProtection::SetHidden(bool value) {
  FCommand.SetHidden(value);
}

// --- Formats kept by name --------------------------------------------------------------------

TXLSDefaultFormats::TXLSDefaultFormats() = default;
TXLSDefaultFormats::~TXLSDefaultFormats() = default;

// The copy is complete before the slot is overwritten, so the format passed in may be the one
// already stored under that name. "Head" and "HEAD" share a slot. The returned reference lasts
// until the name is added again or the list is cleared.
TXc12XF& TXLSDefaultFormats::Add(const std::string& name, const TXc12XF& format) {
  auto copy = std::make_unique<TXc12XF>(nullptr);
  copy->Assign(format);
  std::unique_ptr<TXc12XF>& slot = FItems[ssruntime::XLSUpperCase(name)];
  slot = std::move(copy);
  return *slot;
}

// The list keeps ownership of the format returned.
TXc12XF* TXLSDefaultFormats::Find(const std::string& name) const {
  const auto found = FItems.find(ssruntime::XLSUpperCase(name));
  return found == FItems.end() ? nullptr : found->second.get();
}

}  // namespace sscore
