// The styles part read into the style sheet: number formats, fonts, fills, borders, cell-style
// formats, cell formats and cell styles. Every index the file gives is checked against the list
// it points into; an invalid one leaves the default part and is reported.
#include "spreadsheet/core/styles/Xc12StyleParts5.h"
#include "spreadsheet/core/xlsx/XLSReadXLSX_p.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/spreadsheetml/xpgParserXLSX.h"

#include <algorithm>
#include <string>

namespace sscore {

namespace xlsx = spreadsheetml::xpgParserXLSX;

namespace {

// Highest format id accepted: 65535 is stored, while 65536 and negative ids are reported and left
// out.
constexpr std::int32_t kMaxNumFmtId = 0xFFFF;

// The item at index of a list read in order: the list's own default slot, else a new one.
template <typename TList>
auto& Slot(TList& list, int index) {
  // With one default entry in the list, index 0 overwrites that entry and index 1 appends. Callers
  // must go up from 0 without gaps, because AddItem takes no index and the file's numbering has to
  // match the list's. Entries that were there beyond the file's count remain.
  if (static_cast<std::size_t>(index) < list.Count() &&
      list.GetItems(static_cast<std::size_t>(index)) != nullptr)
    return *list.GetItems(static_cast<std::size_t>(index));
  return list.AddItem();
}

template <typename TList>
auto* Find(TList& list, std::int32_t index) {
  using TItem = decltype(list.GetItems(0));
  // An index out of range gives null instead of an access past the list. The sign is tested before
  // the cast, as a negative number would become a large unsigned one. The null is cast to the item
  // type because both returns of an auto function must deduce the same type.
  if (index < 0 || static_cast<std::size_t>(index) >= list.Count()) return TItem(nullptr);
  return list.GetItems(static_cast<std::size_t>(index));
}

// Turns the file's underline value into the model's; a value that is not listed counts as no
// underline.
TXc12Underline UnderlineFrom(int value) {
  switch (value) {
    case xlsx::kST_UnderlineValues_single:
      return xulSingle;
    case xlsx::kST_UnderlineValues_double:
      return xulDouble;
    case xlsx::kST_UnderlineValues_singleAccounting:
      return xulSingleAccount;
    case xlsx::kST_UnderlineValues_doubleAccounting:
      return xulDoubleAccount;
    default:
      return xulNone;
  }
}

// The font mapping, shared by fonts (name) and rich-text run properties (rFont).
template <typename TElement, typename TNameElement>
void ReadFontProperties(const TElement& element, const TNameElement& name, TXc12Font& font) {
  font.SetName(name.Val());
  font.SetCharset(element.Charset().Val());
  font.SetFamily(element.Family().Val());
  // Unlike name, charset and family, the size is set only when the file gives it, so a font
  // without one keeps the size its slot already had.
  if (element.Sz().Available()) font.SetSize(element.Sz().Val());
  // A font without a colour gets the automatic one, since ReadColor answers that for an absent
  // element.
  font.SetColor(ReadColor(element.Color()));
  // A font without a scheme keeps its own face: the first font's slot starts as the theme's
  // minor font, which would otherwise show in place of the name the file gives.
  font.SetScheme(element.Scheme().Available() ? element.Scheme().Val()
                                              : static_cast<std::uint8_t>(xfsNone));
  if (element.VertAlign().Available()) {
    const int value = element.VertAlign().Val();
    font.SetSubSuperscript(value == xlsx::kST_VerticalAlignRun_superscript ? xssSuperscript
                           : value == xlsx::kST_VerticalAlignRun_subscript ? xssSubscript
                                                                           : xssNone);
  }
  // A property counts with its val: <b val="0"/> is not bold.
  const auto bit = [](const xlsx::TCT_BooleanProperty& property, TXc12FontStyle style) {
    return property.Available() && property.Val() ? FontStyleBit(style) : TXc12FontStyles{0};
  };
  // All seven styles are set as one value, so bits left in a reused slot do not survive. The cast
  // is needed because the bitwise or of small integers yields an int.
  font.SetStyle(static_cast<TXc12FontStyles>(
      bit(element.B(), xfsBold) | bit(element.I(), xfsItalic) |
      bit(element.Strike(), xfsStrikeOut) | bit(element.Outline(), xfsOutline) |
      bit(element.Shadow(), xfsShadow) | bit(element.Condense(), xfsCondense) |
      bit(element.Extend(), xfsExtend)));
  font.SetUnderline(element.U().Available() ? UnderlineFrom(element.U().Val()) : xulNone);
  // The fields have changed, so a hash worked out earlier no longer fits. The other readers here
  // end in the same way, and a new setter belongs ahead of this call.
  font.SetHashValid(false);
}

void ReadFont(const xlsx::TCT_Font& element, TXc12Font& font) {
  ReadFontProperties(element, element.Name(), font);
}

// Appends its stops without removing old ones, so the gradient must be empty beforehand; ReadFill
// clears the fill for this reason.
void ReadGradient(const xlsx::TCT_GradientFill& element, TXc12GradientFill& gradient) {
  for (int index = 0; index < element.Stop().Count(); ++index) {
    const xlsx::TCT_GradientStop& stop = element.Stop().GetItems(index);
    gradient.AddStop(ReadColor(stop.Color()), stop.Position());
  }
  // Path gradients are stored as 1, everything else as 0 for linear.
  gradient.SetGradientType(element.Type() == xlsx::kST_GradientType_path ? 1 : 0);
  gradient.SetDegree(element.Degree());
  gradient.SetCorner(gfcLeft, element.Left());
  gradient.SetCorner(gfcRight, element.Right());
  gradient.SetCorner(gfcTop, element.Top());
  gradient.SetCorner(gfcBottom, element.Bottom());
}

void ReadFill(const xlsx::TCT_Fill& element, TXc12Fill& fill) {
  // The pattern wins when a fill has both children. With neither, the pattern path runs on the
  // absent element's default values.
  if (!element.PatternFill().Available() && element.GradientFill().Available()) {
    // The order matters: clear what the reused slot held, switch the fill to a gradient, and only
    // then fetch the gradient object to fill it.
    fill.Clear();
    fill.SetIsGradient(true);
    ReadGradient(element.GradientFill(), *fill.GetGradient());
    fill.SetHashValid(false);
    return;
  }
  const xlsx::TCT_PatternFill& pattern = element.PatternFill();
  fill.SetPatternType(static_cast<TXc12FillPattern>(pattern.PatternType()));
  fill.SetFgColor(ReadColor(pattern.FgColor()));
  // A background the file does not give stays unset, so that none is written back (a
  // differential format's solid fill may take its colour from the background).
  fill.SetBgColor(pattern.BgColor().Available() ? ReadColor(pattern.BgColor())
                                                : ssruntime::TXc12Color{});
  fill.SetHashValid(false);
}

void ReadBorderSide(const xlsx::TCT_BorderPr& element, TXc12BorderPr& side) {
  // A style number above the last known one is cut down to it, so the cast cannot give a value
  // past the end of the enumeration.
  side.Style = static_cast<TXc12CellBorderStyle>(std::min<int>(element.Style(), cbsSlantedDashDot));
  side.Color = ReadColor(element.Color());
}

void ReadBorder(const xlsx::TCT_Border& element, TXc12Border& border) {
  // Packs three flags into one byte: diagonal down is bit 0, diagonal up bit 1, outline bit 2. Up
  // with outline gives 2 + 4 = 6. The shifts bind tighter than the or, so no brackets are needed.
  border.SetOptions(static_cast<std::uint8_t>(element.DiagonalDown() | element.DiagonalUp() << 1 |
                                              element.Outline() << 2));
  // start and end are left and right in a left-to-right sheet; a file that gives both names
  // of a side is taken by its left or right.
  ReadBorderSide(
      element.Left().Available() || !element.Start().Available() ? element.Left() : element.Start(),
      border.Line(xblLeft));
  // With neither name present the absent right element is read anyway, which resets the line to
  // that element's default style and the automatic colour instead of leaving what the slot held.
  ReadBorderSide(
      element.Right().Available() || !element.End().Available() ? element.Right() : element.End(),
      border.Line(xblRight));
  ReadBorderSide(element.Top(), border.Line(xblTop));
  ReadBorderSide(element.Bottom(), border.Line(xblBottom));
  ReadBorderSide(element.Diagonal(), border.Line(xblDiagonal));
  ReadBorderSide(element.Vertical(), border.Line(xblVertical));
  ReadBorderSide(element.Horizontal(), border.Line(xblHorizontal));
  border.SetHashValid(false);
}

void ReadAlignment(const xlsx::TCT_CellAlignment& alignment, TXc12CellAlignment& own) {
  own.SetHorizAlignment(alignment.Horizontal());
  own.SetVertAlignment(alignment.Vertical());
  own.SetRotation(alignment.TextRotation());
  own.SetIndent(alignment.Indent());
  own.SetRelativeIndent(alignment.RelativeIndent());
  // Only the low seven bits are kept.
  own.SetReadingOrder(static_cast<std::uint8_t>(alignment.ReadingOrder() & 0x7F));
  // Wrap is bit 0, shrink bit 1 and justify-last-line bit 2, so wrap with justify gives 1 + 4 = 5.
  own.SetOptions(static_cast<std::uint8_t>(alignment.WrapText() | alignment.ShrinkToFit() << 1 |
                                           alignment.JustifyLastLine() << 2));
  own.SetHashValid(false);
}

// Serves both format lists. For the cell-style formats parents is null and xfId is ignored; for
// the cell formats it is the list of cell-style formats, which must be complete by then.
void ReadXFs(TXc12DataStyleSheet& styles, const xlsx::TCT_XfXpgList& list, TXc12XFs& target,
             TXc12XFs* parents, const TSkipItem& skip) {
  for (int index = 0; index < list.Count(); ++index) {
    const xlsx::TCT_Xf& element = list.GetItems(index);
    TXc12XF& xf = Slot(target, index);
    // Comes before the lookups, so a part whose index turns out invalid simply keeps its default.
    styles.SetDefaultParts(xf);
    // Passes the lookup result through and reports a miss. Index 0 is not reported: it is the
    // usual value and the default part stands in for it.
    const auto part = [&](auto* found, std::int32_t id, const char* what) {
      if (found == nullptr && id != 0)
        skip(std::string(what) + " " + std::to_string(id) + " of cell format " +
             std::to_string(index));
      return found;
    };
    // The number format id is itself the index into the format list, unlike the other ids, which
    // count the file's entries.
    if (auto* format =
            part(Find(styles.NumFmts(), element.NumFmtId()), element.NumFmtId(), "numFmtId"))
      xf.SetNumFmt(format);
    if (auto* font = part(Find(styles.Fonts(), element.FontId()), element.FontId(), "fontId"))
      xf.SetFont(font);
    if (auto* fill = part(Find(styles.Fills(), element.FillId()), element.FillId(), "fillId"))
      xf.SetFill(fill);
    if (auto* border =
            part(Find(styles.Borders(), element.BorderId()), element.BorderId(), "borderId"))
      xf.SetBorder(border);
    if (parents != nullptr)
      if (auto* parent = part(Find(*parents, element.XfId()), element.XfId(), "xfId"))
        xf.SetXF(parent);
    // One bit for each apply flag, in the order number format, font, fill, border, alignment,
    // protection. Font with alignment gives 2 + 16 = 18.
    xf.SetApply(static_cast<std::uint8_t>(element.ApplyNumberFormat() | element.ApplyFont() << 1 |
                                          element.ApplyFill() << 2 | element.ApplyBorder() << 3 |
                                          element.ApplyAlignment() << 4 |
                                          element.ApplyProtection() << 5));
    if (element.Alignment().Available()) ReadAlignment(element.Alignment(), xf.GetAlignment());
    // Locked is bit 0 and hidden bit 1. Without the element the format keeps the protection it
    // has, so an absent element is not read as unlocked.
    if (element.Protection().Available())
      xf.SetProtection(static_cast<std::uint8_t>(element.Protection().Locked() |
                                                 element.Protection().Hidden() << 1));
    xf.SetQuotePrefix(element.QuotePrefix());
    xf.SetPivotButton(element.PivotButton());
    xf.SetHashValid(false);
  }
}

}  // namespace

// Makes the font mapping available for rich-text runs, whose name element is rFont; comment texts
// are read through it.
void ReadRunFont(const xlsx::TCT_RPrElt& element, TXc12Font& font) {
  ReadFontProperties(element, element.RFont(), font);
}

// These overloads open the readers above to other sources. The element type picks the reader, so a
// template can call one name for fonts, fills, borders and alignments.
void ReadStylePart(const xlsx::TCT_Font& element, TXc12Font& font) {
  ReadFont(element, font);
}
void ReadStylePart(const xlsx::TCT_Fill& element, TXc12Fill& fill) {
  ReadFill(element, fill);
}
void ReadStylePart(const xlsx::TCT_Border& element, TXc12Border& border) {
  ReadBorder(element, border);
}
void ReadStylePart(const xlsx::TCT_CellAlignment& element, TXc12CellAlignment& alignment) {
  ReadAlignment(element, alignment);
}

// Tries the colour kinds in a fixed order: automatic, indexed, theme, RGB; the first one present
// decides. An absent element or an index out of range gives the automatic colour and returns
// early, without a tint.
ssruntime::TXc12Color ReadColor(const xlsx::TCT_Color& element) {
  ssruntime::TXc12Color color;
  if (!element.Available()) return AutoColor();
  if (element.Auto()) {
    color = AutoColor();
  } else if (element.Indexed() != -1) {
    // The palette has 66 entries; anything else is the automatic colour.
    if (element.Indexed() < 0 || element.Indexed() >= ssruntime::kPaletteSize) return AutoColor();
    color.ColorType = ssruntime::exctIndexed;
    color.Index = static_cast<std::uint8_t>(element.Indexed());
    // The palette value is looked up at once, so ColorRef can be used without going back to the
    // index.
    color.ColorRef = ssruntime::PaletteColor(color.Index);
  } else if (element.Theme() != -1) {
    if (element.Theme() < 0 || element.Theme() >= ssruntime::kThemeColorCount) return AutoColor();
    // Only the theme index is stored; ColorRef is not worked out here, since the actual colour
    // depends on the workbook's theme.
    color.ColorType = ssruntime::exctTheme;
    color.Index = static_cast<std::uint8_t>(element.Theme());
  } else if (element.RgbSet()) {
    color.ColorType = ssruntime::exctRgb;
    color.RGB = static_cast<std::uint32_t>(element.Rgb());
    const std::uint32_t rgb = color.RGB & 0xFFFFFF;
    // ColorRef has red in the low byte, so red and blue change places: 0xFF112233 loses its top
    // byte and becomes 0x332211. RGB keeps the value as the file gives it.
    color.ColorRef = (rgb >> 16) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
  } else {
    return AutoColor();
  }
  // The tint is held between -1 and 1; a file value of 1.5 becomes 1.
  color.Tint = std::clamp(element.Tint(), -1.0, 1.0);
  return color;
}

// The order of the steps is fixed by the references between the lists. Number formats, fonts,
// fills and borders come first because formats look them up by index; cell-style formats come next
// as the parents of the cell formats, and the named styles point into them.
void ReadStyleSheet(const xlsx::TCT_Stylesheet& root, TXc12DataStyleSheet& styles,
                    const TSkipItem& skip) {
  TXc12NumberFormats& formats = styles.NumFmts();
  for (int index = 0; index < root.NumFmts().NumFmt().Count(); ++index) {
    const xlsx::TCT_NumFmt& format = root.NumFmts().NumFmt().GetItems(index);
    if (format.NumFmtId() < 0 || format.NumFmtId() > kMaxNumFmtId) {
      skip("numFmtId " + std::to_string(format.NumFmtId()));
      continue;
    }
    formats.StoreFormat(format.FormatCode(), format.NumFmtId());
  }
  // Each file entry goes to the slot of the same index, so the ids in the formats can be used
  // directly as positions.
  for (int index = 0; index < root.Fonts().Font().Count(); ++index)
    ReadFont(root.Fonts().Font().GetItems(index), Slot(styles.Fonts(), index));
  for (int index = 0; index < root.Fills().Fill().Count(); ++index)
    ReadFill(root.Fills().Fill().GetItems(index), Slot(styles.Fills(), index));
  for (int index = 0; index < root.Borders().Border().Count(); ++index)
    ReadBorder(root.Borders().Border().GetItems(index), Slot(styles.Borders(), index));
  ReadXFs(styles, root.CellStyleXfs().Xf(), styles.StyleXFs(), nullptr, skip);
  // Here the cell-style formats just read are passed as parents, so that xfId can be resolved.
  ReadXFs(styles, root.CellXfs().Xf(), styles.XFs(), &styles.StyleXFs(), skip);
  const xlsx::TCT_CellStyleXpgList& cellStyles = root.CellStyles().CellStyle();
  if (cellStyles.Count() > 0) {
    // The defaults are dropped only when the file lists styles of its own; otherwise they stay.
    styles.CellStyles().Clear();
    for (int index = 0; index < cellStyles.Count(); ++index) {
      const xlsx::TCT_CellStyle& element = cellStyles.GetItems(index);
      // A built-in style is one style whatever its name: the file's Normal ("Standard", "標準"
      // ...) takes the place of the list's default (else the write gives two of builtinId 0,
      // which readers refuse); a name the file repeats is kept once.
      TXc12CellStyle& style =
          styles.CellStyles().FindOrAddRead(element.Name(), element.BuiltinId(), element.ILevel());
      // Set even when the style was found and not added, because a built-in one may have been
      // found under another name.
      style.SetName(element.Name());
      style.SetXF(Find(styles.StyleXFs(), element.XfId()));
      style.SetBuiltinId(element.BuiltinId());
      style.SetLevel(element.ILevel());
      style.SetHidden(element.Hidden());
      style.SetCustomBuiltin(element.CustomBuiltin());
    }
  }
  ReadStyleExtras(root, styles, skip);
}

}  // namespace sscore
