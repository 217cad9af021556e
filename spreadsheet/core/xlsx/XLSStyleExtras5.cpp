// The style sheet's formats outside the cell-format lists: differential formats (the formats
// conditional formats and table styles apply, each part present only when set), table styles,
// and the colours (the workbook's own indexed palette and its recently used colours).
#include "spreadsheet/core/styles/Xc12StyleParts5.h"
#include "spreadsheet/core/xlsx/XLSReadXLSX_p.h"
#include "spreadsheet/core/xlsx/XLSWriteXLSX_p.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/spreadsheetml/xpgParserXLSX.h"

#include <string>

namespace sscore {

namespace xlsx = spreadsheetml::xpgParserXLSX;

namespace {

// A differential format without a protection element changes no protection: it reads as the
// locked default, which writes no element.
constexpr std::uint8_t kDefaultProtection = 1;
// Reading drops the alpha byte of a palette entry, so writing puts a full one back; the alpha the
// file had is not carried through.
constexpr std::uint32_t kOpaque = 0xFF000000;

// An Add call is made only for a part the element has. A part that stays unset is what FillDxf
// sees as null and leaves out, so a format changes nothing but what it names.
void ReadDxf(const xlsx::TCT_Dxf& element, TXc12DXF& dxf) {
  if (element.Font().Available()) ReadStylePart(element.Font(), dxf.AddFont());
  if (element.NumFmt().Available()) {
    // A format of its own, outside the list: it keeps the file's id.
    TXc12NumberFormat& format = dxf.AddNumFmt();
    format.SetValue(element.NumFmt().FormatCode());
    format.SetIndex(element.NumFmt().NumFmtId());
  }
  if (element.Fill().Available()) ReadStylePart(element.Fill(), dxf.AddFill());
  if (element.Alignment().Available()) ReadStylePart(element.Alignment(), dxf.AddAlignment());
  if (element.Border().Available()) ReadStylePart(element.Border(), dxf.AddBorder());
  // Bit 0 is locked and bit 1 is hidden; the shift binds tighter than the or. Locked and hidden
  // gives 1 | 2 = 3, hidden alone gives 2.
  dxf.SetProtection(element.Protection().Available()
                        ? static_cast<std::uint8_t>(element.Protection().Locked() |
                                                    element.Protection().Hidden() << 1)
                        : kDefaultProtection);
}

void FillDxf(const TXc12DXF& dxf, xlsx::TCT_Dxf& element) {
  if (const TXc12Font* font = dxf.GetFont(); font != nullptr) FillStylePart(*font, element.Font());
  // A number format with an empty code is left out, just as an absent one is.
  if (const TXc12NumberFormat* format = dxf.GetNumFmt();
      format != nullptr && !format->GetValue().empty()) {
    element.NumFmt().SetNumFmtId(format->Index());
    element.NumFmt().SetFormatCode(format->GetValue());
  }
  if (const TXc12Fill* fill = dxf.GetFill(); fill != nullptr) FillStylePart(*fill, element.Fill());
  if (const TXc12CellAlignment* alignment = dxf.GetAlignment(); alignment != nullptr)
    FillStylePart(*alignment, element.Alignment());
  if (const TXc12Border* border = dxf.GetBorder(); border != nullptr)
    FillStylePart(*border, element.Border());
  // Unpacks the two bits ReadDxf packed: 3 sets both, 1 sets locked and clears hidden.
  element.Protection().SetLocked((dxf.GetProtection() & 1) != 0);
  element.Protection().SetHidden((dxf.GetProtection() & 2) != 0);
}

}  // namespace

// The differential formats must come first: table style elements name them by position and are
// resolved here to pointers into the finished list.
void ReadStyleExtras(const xlsx::TCT_Stylesheet& root, TXc12DataStyleSheet& styles,
                     const TSkipItem& skip) {
  const xlsx::TCT_DxfXpgList& dxfs = root.Dxfs().Dxf();
  // An element without any part is added too, so that positions in the list stay those the file's
  // dxfId values count.
  for (int index = 0; index < dxfs.Count(); ++index)
    ReadDxf(dxfs.GetItems(index), styles.DXFs().Add());

  TXc12TableStyles& tableStyles = styles.TableStyles();
  tableStyles.DefaultTableStyle = root.TableStyles().DefaultTableStyle();
  tableStyles.DefaultPivotStyle = root.TableStyles().DefaultPivotStyle();
  const xlsx::TCT_TableStyleXpgList& list = root.TableStyles().TableStyle();
  for (int index = 0; index < list.Count(); ++index) {
    const xlsx::TCT_TableStyle& element = list.GetItems(index);
    TXc12TableStyle& style = tableStyles.Add();
    style.SetName(element.Name());
    style.SetPivot(element.Pivot());
    style.SetTable(element.Table());
    for (int e = 0; e < element.TableStyleElement().Count(); ++e) {
      const xlsx::TCT_TableStyleElement& part = element.TableStyleElement().GetItems(e);
      TXc12DXF* dxf = nullptr;
      // A negative id means no format and passes without a message. It is ruled out before the
      // cast to an unsigned type, where it would become a huge index. With three formats, id 2 is
      // found and id 3 is reported.
      if (part.DxfId() >= 0) {
        if (static_cast<std::size_t>(part.DxfId()) < styles.DXFs().Count())
          dxf = styles.DXFs().GetItems(static_cast<std::size_t>(part.DxfId()));
        else
          skip("dxfId " + std::to_string(part.DxfId()) + " of table style \"" + element.Name() +
               "\"");
      }
      // The element is added even when its id was out of range; its type and size survive, and the
      // null format makes the writer omit the id.
      TXc12TableStyleElement& target = style.AddElement();
      target.ElementType = part.Type();
      target.Size = part.Size();
      target.DXF = dxf;
    }
  }

  // The palette holds 64 entries; further ones in a file are not colours any index can name.
  const xlsx::TCT_RgbColorXpgList& palette = root.Colors().IndexedColors().RgbColor();
  for (int index = 0; index < palette.Count(); ++index) {
    // Stops at the first surplus entry, so a file with 70 colours gives one message, for index 64,
    // and not six.
    if (index >= kMaxIndexedColors) {
      skip("indexed colour " + std::to_string(index));
      break;
    }
    // The file holds alpha, red, green, blue from the top byte down, while the model wants blue on
    // top and red lowest. 0xFF112233 becomes 0x11 | 0x2200 | 0x330000 = 0x332211.
    const std::uint32_t argb = static_cast<std::uint32_t>(palette.GetItems(index).Rgb());
    styles.IndexedColors().AddItem().SetRGB(((argb >> 16) & 0xFF) | (argb & 0xFF00) |
                                            ((argb & 0xFF) << 16));
  }
  const xlsx::TCT_ColorXpgList& recent = root.Colors().MruColors().Color();
  for (int index = 0; index < recent.Count(); ++index)
    styles.MruColors().AddColor(ReadColor(recent.GetItems(index)));
}

void FillStyleExtras(TXc12DataStyleSheet& styles, xlsx::TCT_Stylesheet& root) {
  for (std::size_t index = 0; index < styles.DXFs().Count(); ++index) {
    // Added before the null test: a missing format still takes its place as an empty element,
    // otherwise each later one would move down and the ids of table styles would point at the
    // wrong format.
    xlsx::TCT_Dxf& element = root.Dxfs().Dxf().Add();
    if (const TXc12DXF* dxf = styles.DXFs().GetItems(index); dxf != nullptr) FillDxf(*dxf, element);
  }
  if (styles.DXFs().Count() > 0) root.Dxfs().SetCount(root.Dxfs().Dxf().Count());

  TXc12TableStyles& tableStyles = styles.TableStyles();
  root.TableStyles().SetDefaultTableStyle(tableStyles.DefaultTableStyle);
  root.TableStyles().SetDefaultPivotStyle(tableStyles.DefaultPivotStyle);
  for (std::size_t index = 0; index < tableStyles.Count(); ++index) {
    TXc12TableStyle* style = tableStyles.GetItems(index);
    // A null style is dropped, which is why the count below is taken from the elements written and
    // not from the model.
    if (style == nullptr) continue;
    xlsx::TCT_TableStyle& element = root.TableStyles().TableStyle().Add();
    element.SetName(style->GetName());
    element.SetPivot(style->GetPivot());
    element.SetTable(style->GetTable());
    for (const TXc12TableStyleElement& part : style->GetElements()) {
      xlsx::TCT_TableStyleElement& target = element.TableStyleElement().Add();
      target.SetType(part.ElementType);
      target.SetSize(part.Size);
      // The id comes from the format itself, so its Index() has to equal its position among the
      // elements written above, as that is how ReadStyleExtras looks it up.
      if (part.DXF != nullptr) target.SetDxfId(part.DXF->Index());
    }
    element.SetCount(element.TableStyleElement().Count());
  }
  // A default style name is enough to need the count; without any styles of its own the workbook
  // then gets a count of 0.
  if (tableStyles.Count() > 0 || !tableStyles.DefaultTableStyle.empty() ||
      !tableStyles.DefaultPivotStyle.empty())
    root.TableStyles().SetCount(root.TableStyles().TableStyle().Count());

  for (std::size_t index = 0; index < styles.IndexedColors().Count(); ++index) {
    const TXc12IndexColorObj* entry = styles.IndexedColors().GetItems(index);
    // A null entry is written as black to hold its place, since colours refer to the palette by
    // position.
    const std::uint32_t bgr = entry != nullptr ? entry->GetRGB() : 0;
    // Swaps red and blue back and adds the alpha: 0x332211 becomes 0xFF112233.
    root.Colors().IndexedColors().RgbColor().Add().SetRgbValue(static_cast<std::int32_t>(
        kOpaque | ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF)));
  }
  // Unlike in the palette, a null recent colour is left out and the ones after it move up.
  for (std::size_t index = 0; index < styles.MruColors().Count(); ++index)
    if (const TXc12ColorObj* color = styles.MruColors().GetItems(index); color != nullptr)
      FillColor(color->Color(), root.Colors().MruColors().Color().Add());
}

}  // namespace sscore
