// The styles part: the style sheet copied into the element classes, list by list, every index
// written being the object's position in its list.
#include "spreadsheet/core/styles/Xc12StyleParts5.h"
#include "spreadsheet/core/xlsx/XLSWriteXLSX_p.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/runtime/xpgPXML.h"
#include "spreadsheet/spreadsheetml/xpgParserXLSX.h"

#include "platform/Utf16.h"

namespace sscore {

namespace xlsx = spreadsheetml::xpgParserXLSX;

namespace {

// Horizontal alignment value that FillAlignment leaves unset; kVerticalBottom does the same for
// the vertical one. Both are the defaults of the file format, so an absent attribute already means
// them.
constexpr std::uint8_t kHorizontalGeneral = 0;
constexpr std::uint8_t kVerticalBottom = 2;

// Anything outside the four listed underlines, including no underline, becomes none, so the caller
// has a value to set in every case.
int UnderlineValue(TXc12Underline underline) {
  switch (underline) {
    case xulSingle:
      return xlsx::kST_UnderlineValues_single;
    case xulDouble:
      return xlsx::kST_UnderlineValues_double;
    case xulSingleAccount:
      return xlsx::kST_UnderlineValues_singleAccounting;
    case xulDoubleAccount:
      return xlsx::kST_UnderlineValues_doubleAccounting;
    default:
      return xlsx::kST_UnderlineValues_none;
  }
}

// The font mapping, shared by fonts (name) and rich-text run properties (rFont).
template <typename TElement, typename TNameElement>
void FillFontProperties(const TXc12Font& font, TElement& element, TNameElement& name) {
  // The name element comes in separately because the two element types reach it differently:
  // Name() on a font, RFont() on run properties.
  name.SetVal(font.GetName());
  element.Charset().SetVal(font.GetCharset());
  element.Family().SetVal(font.GetFamily());
  element.Sz().SetVal(font.GetSize());
  FillColor(font.GetColor(), element.Color());
  // The scheme and the vertical alignment below are set only when the font has one; otherwise
  // their elements are not touched.
  if (font.GetScheme() != xfsNone) element.Scheme().SetVal(font.GetScheme());
  if (font.GetSubSuperscript() == xssSuperscript)
    element.VertAlign().SetVal(xlsx::kST_VerticalAlignRun_superscript);
  if (font.GetSubSuperscript() == xssSubscript)
    element.VertAlign().SetVal(xlsx::kST_VerticalAlignRun_subscript);
  // The style is a bit set, and FontStyleBit turns each enum member into its mask, so the seven
  // flags are tested independently of each other.
  const TXc12FontStyles style = font.GetStyle();
  element.B().SetVal((style & FontStyleBit(xfsBold)) != 0);
  element.I().SetVal((style & FontStyleBit(xfsItalic)) != 0);
  element.Strike().SetVal((style & FontStyleBit(xfsStrikeOut)) != 0);
  element.Outline().SetVal((style & FontStyleBit(xfsOutline)) != 0);
  element.Shadow().SetVal((style & FontStyleBit(xfsShadow)) != 0);
  element.Condense().SetVal((style & FontStyleBit(xfsCondense)) != 0);
  element.Extend().SetVal((style & FontStyleBit(xfsExtend)) != 0);
  element.U().SetVal(static_cast<std::uint8_t>(UnderlineValue(font.GetUnderline())));
}

// A fill is either a gradient or a pattern. A gradient wins: its branch returns before the pattern
// element is touched, so the two never appear together.
void FillFill(const TXc12Fill& fill, xlsx::TCT_Fill& element) {
  if (const TXc12GradientFill* gradient = fill.GetGradient(); gradient != nullptr) {
    xlsx::TCT_GradientFill& target = element.GradientFill();
    for (const TXc12GradientStop& stop : gradient->GetStops()) {
      xlsx::TCT_GradientStop& item = target.Stop().Add();
      item.SetPosition(stop.Position);
      FillColor(stop.Color, item.Color());
    }
    // Type 0 leaves the attribute unset and any other value is written as path.
    if (gradient->GetGradientType() != 0) target.SetType(xlsx::kST_GradientType_path);
    target.SetDegree(gradient->GetDegree());
    target.SetLeft(gradient->GetCorner(gfcLeft));
    target.SetRight(gradient->GetCorner(gfcRight));
    target.SetTop(gradient->GetCorner(gfcTop));
    target.SetBottom(gradient->GetCorner(gfcBottom));
    return;
  }
  xlsx::TCT_PatternFill& pattern = element.PatternFill();
  // Only the pattern type is conditional. Both colours are passed on even for efpNone, and
  // FillColor decides whether there is anything to set.
  if (fill.GetPatternType() != efpNone) pattern.SetPatternType(fill.GetPatternType());
  FillColor(fill.GetFgColor(), pattern.FgColor());
  FillColor(fill.GetBgColor(), pattern.BgColor());
}

// A side without a line gets no style attribute, but its colour is still copied.
void FillBorderSide(const TXc12BorderPr& side, xlsx::TCT_BorderPr& element) {
  if (side.Style != cbsNone) element.SetStyle(side.Style);
  FillColor(side.Color, element.Color());
}

void FillBorder(const TXc12Border& border, xlsx::TCT_Border& element) {
  // Options is a bit set: 1 is diagonal down, 2 diagonal up, 4 outline. A value of 5 therefore
  // sets diagonal down and outline and clears diagonal up.
  element.SetDiagonalDown((border.GetOptions() & 1) != 0);
  element.SetDiagonalUp((border.GetOptions() & 2) != 0);
  element.SetOutline((border.GetOptions() & 4) != 0);
  // Strict Open XML names the sides by reading order only.
  const bool strict = ssruntime::TXpgStrictForm::Active();
  // The conditional calls only the accessor it chooses, so the side elements of the other naming
  // are left untouched.
  FillBorderSide(border.Line(xblLeft), strict ? element.Start() : element.Left());
  FillBorderSide(border.Line(xblRight), strict ? element.End() : element.Right());
  FillBorderSide(border.Line(xblTop), element.Top());
  FillBorderSide(border.Line(xblBottom), element.Bottom());
  FillBorderSide(border.Line(xblDiagonal), element.Diagonal());
  FillBorderSide(border.Line(xblVertical), element.Vertical());
  FillBorderSide(border.Line(xblHorizontal), element.Horizontal());
}

void FillAlignment(const TXc12CellAlignment& alignment, xlsx::TCT_CellAlignment& target) {
  if (alignment.GetHorizAlignment() != kHorizontalGeneral)
    target.SetHorizontal(alignment.GetHorizAlignment());
  if (alignment.GetVertAlignment() != kVerticalBottom)
    target.SetVertical(alignment.GetVertAlignment());
  target.SetTextRotation(alignment.GetRotation());
  target.SetIndent(alignment.GetIndent());
  target.SetRelativeIndent(alignment.GetRelativeIndent());
  // Only the low seven bits are the reading order; the top bit is masked off, so 0x82 is written
  // as 2.
  target.SetReadingOrder(alignment.GetReadingOrder() & 0x7F);
  // Alignment options are bits: 1 wraps text, 2 shrinks to fit, 4 justifies the last line. A value
  // of 3 sets the first two.
  target.SetWrapText((alignment.GetOptions() & 1) != 0);
  target.SetShrinkToFit((alignment.GetOptions() & 2) != 0);
  target.SetJustifyLastLine((alignment.GetOptions() & 4) != 0);
}

// Shared by style xfs and cell xfs; withParent is true only for cell xfs, which are the ones that
// name a parent style xf.
void FillXF(const TXc12XF& xf, xlsx::TCT_Xf& element, bool withParent) {
  // Each bit says whether one group of this xf's own formatting applies. For example 19 is 1 + 2 +
  // 16: number format, font and alignment.
  const std::uint8_t apply = xf.GetApply();
  element.SetApplyNumberFormat((apply & 1) != 0);
  element.SetApplyFont((apply & 2) != 0);
  element.SetApplyFill((apply & 4) != 0);
  element.SetApplyBorder((apply & 8) != 0);
  element.SetApplyAlignment((apply & 16) != 0);
  element.SetApplyProtection((apply & 32) != 0);
  // The references below are written as Index() of the object pointed to, so they hold only while
  // FillStyleSheet writes fonts, fills, borders and xfs slot for slot. A null pointer leaves its
  // attribute unset.
  if (xf.GetNumFmt() != nullptr) element.SetNumFmtId(xf.GetNumFmt()->Index());
  if (xf.GetFont() != nullptr) element.SetFontId(xf.GetFont()->Index());
  if (xf.GetFill() != nullptr) element.SetFillId(xf.GetFill()->Index());
  if (xf.GetBorder() != nullptr) element.SetBorderId(xf.GetBorder()->Index());
  if (withParent && xf.GetXF() != nullptr) element.SetXfId(xf.GetXF()->Index());
  FillAlignment(xf.GetAlignment(), element.Alignment());
  // Protection bit 1 is locked and bit 2 is hidden, so 3 sets both.
  element.Protection().SetLocked((xf.GetProtection() & 1) != 0);
  element.Protection().SetHidden((xf.GetProtection() & 2) != 0);
  element.SetQuotePrefix(xf.GetQuotePrefix());
  element.SetPivotButton(xf.GetPivotButton());
}

// Freed slots keep their place: an xf of the default parts stands in for each.
void FillXFs(const TXc12XFs& list, xlsx::TCT_XfXpgList& target, bool withParent) {
  for (std::size_t index = 0; index < list.Count(); ++index) {
    // The element is added before the null test on purpose: if slot 3 is empty, the xf of slot 4
    // must still land at position 4, where the written indexes expect it.
    xlsx::TCT_Xf& element = target.Add();
    if (const TXc12XF* xf = list.GetItems(index); xf != nullptr) FillXF(*xf, element, withParent);
  }
}

}  // namespace

// The FillStylePart overloads let code outside this source file fill a single part with the same
// mapping as the whole style sheet; the helpers they forward to are local to the anonymous
// namespace.
void FillStylePart(const TXc12Font& font, xlsx::TCT_Font& element) {
  FillFontProperties(font, element, element.Name());
}
void FillStylePart(const TXc12Fill& fill, xlsx::TCT_Fill& element) {
  FillFill(fill, element);
}
void FillStylePart(const TXc12Border& border, xlsx::TCT_Border& element) {
  FillBorder(border, element);
}
void FillStylePart(const TXc12CellAlignment& alignment, xlsx::TCT_CellAlignment& element) {
  FillAlignment(alignment, element);
}

// Sets exactly one colour source, chosen by the type, and then the tint. A type not listed returns
// early and leaves the element untouched, tint included.
void FillColor(const ssruntime::TXc12Color& color, xlsx::TCT_Color& element) {
  switch (color.ColorType) {
    case ssruntime::exctAuto:
      element.SetAuto(true);
      break;
    case ssruntime::exctIndexed:
      element.SetIndexed(color.Index);
      break;
    case ssruntime::exctRgb:
      // The element takes a signed number, so the cast keeps the 32 bits and changes only their
      // reading: 0xFF0000FF becomes -16776961.
      element.SetRgbValue(static_cast<std::int32_t>(color.RGB));
      break;
    case ssruntime::exctTheme:
      // Index has two meanings: a palette entry for indexed colours and a theme colour here.
      element.SetTheme(color.Index);
      break;
    default:
      return;
  }
  element.SetTint(color.Tint);
}

// Cuts the text at each run's FirstChar, counted in UTF-16 units rather than bytes; runs are
// expected in ascending order. For "Hello world" with a single run at 6, the result is "Hello "
// without a font and "world" with the run's font.
void FillRichText(std::string_view text, const TXc12DynFontRunArray& runs, xlsx::TCT_Rst& item) {
  TXc12DynFontRunArray all;
  // Text before the first run needs a run of its own, or it would be lost. With no runs at all
  // this one carries the whole text.
  if (runs.empty() || runs.front().FirstChar > 0) all.push_back({0, nullptr});
  all.insert(all.end(), runs.begin(), runs.end());
  const std::size_t length = platform::Utf16Length(text);
  for (std::size_t at = 0; at < all.size(); ++at) {
    // Starts and ends are clamped to the text length, so a run beginning past the end comes out
    // empty instead of reading outside the text.
    const std::size_t first = std::min<std::size_t>(all[at].FirstChar, length);
    const std::size_t next =
        at + 1 < all.size() ? std::min<std::size_t>(all[at + 1].FirstChar, length) : length;
    xlsx::TCT_RElt& run = item.R().Add();
    // The comparison guards the unsigned subtraction: if the next run starts before this one, the
    // length is 0 instead of wrapping to a huge value.
    run.SetT(std::string(platform::Utf16Mid(text, first, next > first ? next - first : 0)));
    if (all[at].Font != nullptr) FillFontProperties(*all[at].Font, run.RPr(), run.RPr().RFont());
  }
}

void FillStyleSheet(TXc12DataStyleSheet& styles, xlsx::TCT_Stylesheet& root) {
  TXc12NumberFormats& formats = styles.NumFmts();
  for (std::size_t index = 0; index < formats.Count(); ++index) {
    const TXc12NumberFormat* format = formats.GetItems(index);
    // Only custom formats are written, built-in ones being known by their id. Skipping entries is
    // harmless here because each format carries its Index() as an explicit id, the same one FillXF
    // writes.
    if (format == nullptr || !format->IsCustom()) continue;
    xlsx::TCT_NumFmt& element = root.NumFmts().NumFmt().Add();
    element.SetNumFmtId(format->Index());
    element.SetFormatCode(format->GetValue());
  }
  // Counts are taken from the elements just added, not from the model, since the two differ
  // whenever an entry was skipped.
  root.NumFmts().SetCount(root.NumFmts().NumFmt().Count());

  for (std::size_t index = 0; index < styles.Fonts().Count(); ++index) {
    // Fonts, fills and borders are found by position, so an empty slot still adds an element and
    // later ones keep their index.
    xlsx::TCT_Font& element = root.Fonts().Font().Add();
    if (const TXc12Font* font = styles.Fonts().GetItems(index); font != nullptr)
      FillFontProperties(*font, element, element.Name());
  }
  root.Fonts().SetCount(root.Fonts().Font().Count());

  for (std::size_t index = 0; index < styles.Fills().Count(); ++index) {
    xlsx::TCT_Fill& element = root.Fills().Fill().Add();
    if (const TXc12Fill* fill = styles.Fills().GetItems(index); fill != nullptr)
      FillFill(*fill, element);
  }
  root.Fills().SetCount(root.Fills().Fill().Count());

  for (std::size_t index = 0; index < styles.Borders().Count(); ++index) {
    xlsx::TCT_Border& element = root.Borders().Border().Add();
    if (const TXc12Border* border = styles.Borders().GetItems(index); border != nullptr)
      FillBorder(*border, element);
  }
  root.Borders().SetCount(root.Borders().Border().Count());

  // Style xfs and cell xfs are separate lists, each numbered from 0; the parent id of a cell xf is
  // an index into the style list.
  FillXFs(styles.StyleXFs(), root.CellStyleXfs().Xf(), false);
  root.CellStyleXfs().SetCount(root.CellStyleXfs().Xf().Count());
  FillXFs(styles.XFs(), root.CellXfs().Xf(), true);
  root.CellXfs().SetCount(root.CellXfs().Xf().Count());

  for (std::size_t index = 0; index < styles.CellStyles().Count(); ++index) {
    const TXc12CellStyle* style = styles.CellStyles().GetItems(index);
    // Empty slots can be dropped here, unlike in the lists above, because no index written in this
    // function points into the cell styles.
    if (style == nullptr) continue;
    xlsx::TCT_CellStyle& element = root.CellStyles().CellStyle().Add();
    element.SetName(style->GetName());
    // A style without an xf falls back to style xf 0.
    element.SetXfId(style->GetXF() != nullptr ? style->GetXF()->Index() : 0);
    element.SetBuiltinId(style->GetBuiltinId());
    element.SetILevel(style->GetLevel());
    element.SetHidden(style->GetHidden());
    element.SetCustomBuiltin(style->GetCustomBuiltin());
  }
  root.CellStyles().SetCount(root.CellStyles().CellStyle().Count());
  FillStyleExtras(styles, root);
}

}  // namespace sscore
