/*
 * Fills a sheet model from the parts that hang off a worksheet, and reads a chartsheet whole. Each
 * part is opened through the package container and then parsed as a typed document or as a plain
 * XML tree, with its values copied into the sheet; content that cannot be used or written back is
 * reported through the events. Tables, pivot tables and the VML drawing come first. Comments
 * follow, because reading them takes note shapes out of the drawing tree, which must have been
 * parsed by then. The VML helpers find elements by namespace and local name, not by the prefix a
 * file happens to use.
 */
#include "spreadsheet/core/ESpreadsheetCore.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12FileData5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"
#include "spreadsheet/core/xlsx/XLSKeptXml_p.h"
#include "spreadsheet/core/xlsx/XLSReadXLSX5.h"
#include "spreadsheet/core/xlsx/XLSReadXLSX_p.h"
#include "spreadsheet/core/xlsx/XLSSheetFeatures_p.h"
#include "spreadsheet/core/xlsx/XLSSheetSubParts_p.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSOPCXLSX5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/runtime/xpgPSimpleDOM.h"
#include "spreadsheet/spreadsheetml/xpgParserXLSX.h"

#include "platform/Utf16.h"

#include <charconv>
#include <cstdint>
#include <string_view>
#include <vector>

namespace sscore {

namespace xlsx = spreadsheetml::xpgParserXLSX;

namespace {

// The fill a note gets when its shape gives a colour that is not in #RRGGBB form, as 0x00RRGGBB.
constexpr std::uint32_t kDefaultNoteFill = 0xFFFFE1;

// A worksheet part's document whose unknown content is reported.
void WatchErrors(xlsx::TXPGDocXLSX& doc, const TSubPartEvents& events, const std::string& part) {
  // The handler holds events and part by reference, so both must outlive the loading of the
  // document. It has to be installed before LoadFromStream, or errors met while parsing go
  // unreported.
  doc.Errors().SetOnError([&events, part](ssruntime::TXpgPErrors& errors) {
    events.XmlError(part, errors.LastMessage());
  });
}

// What writing back would lose, named by its part and element.
std::string PartElement(const std::string& part, std::string_view element) {
  // Shared form for the not-writable reports: part "p.xml" and element "extLst" give "p.xml:
  // element 'extLst'".
  return part + ": element '" + std::string(element) + "'";
}

// An area of the sheet; unassigned (all -1) when the text is empty or no area of the sheet.
ssruntime::TXLSCellArea SheetArea(const std::string& text) {
  ssruntime::TXLSCellArea area{-1, -1, -1, -1};
  // An area that reaches past the read limits is refused whole, not clipped, so a caller can test
  // Row1 < 0 alone to learn that the text was unusable.
  if (!ssruntime::AreaStrToArea(text, area) || area.Row1 < 0 || area.Col1 < 0 ||
      area.Row2 > kMaxReadRow || area.Col2 > kMaxReadCol)
    return {-1, -1, -1, -1};
  return area;
}

// A decimal number of a VML text; -1 when the text is none.
int VmlNumber(const ssruntime::TXpgDOMNode* node) {
  // A null node counts as no number, which lets callers pass the result of VmlChild straight in.
  if (node == nullptr) return -1;
  std::string_view text = node->Text();
  // from_chars accepts no leading white space, and VML texts may be wrapped over lines, so both
  // ends are trimmed first.
  while (!text.empty() && (text.front() == ' ' || text.front() == '\n' || text.front() == '\r' ||
                           text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t'))
    text.remove_suffix(1);
  int value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed: "12" gives 12, while "12px" and an empty text give -1. A
  // negative number in the text is returned as it stands, so callers test for >= 0 and not for -1.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return -1;
  return value;
}

// "#RRGGBB" as 0x00RRGGBB; anything else (a named colour) the default note fill.
std::uint32_t VmlColor(std::string_view text) {
  std::uint32_t value = 0;
  // Only the exact seven-character form is parsed. "#FFFFE1" becomes 0xFFFFE1 with red in the high
  // byte; a short "#FFF" or a digit that is not hexadecimal falls through to the default.
  if (text.size() == 7 && text.front() == '#') {
    const auto [end, error] = std::from_chars(text.data() + 1, text.data() + 7, value, 16);
    if (error == std::errc() && end == text.data() + 7) return value;
  }
  return kDefaultNoteFill;
}

// The eight numbers of an x:Anchor; a missing or unreadable one takes its default for the
// comment's cell.
std::array<int, 8> NoteAnchor(std::string_view text, int col, int row) {
  // Items 0 and 4 are columns, 2 and 6 are rows, and the odd items are offsets within them. For a
  // comment at col 2, row 5 the defaults are 3, 15, 4, 10, 5, 31, 8, 9. In rows 0 and 1 the top
  // row is 0, so it never becomes negative.
  std::array<int, 8> anchor{col + 1, 15, row < 2 ? 0 : row - 1, 10, col + 3, 31, row + 3, 9};
  // Stops after eight numbers, so further items in the text are ignored; a text that ends early
  // leaves the remaining defaults in place.
  for (std::size_t item = 0; item < anchor.size() && !text.empty(); ++item) {
    const std::size_t comma = text.find(',');
    std::string_view part = text.substr(0, comma);
    while (!part.empty() && (part.front() == ' ' || part.front() == '\n' || part.front() == '\t'))
      part.remove_prefix(1);
    while (!part.empty() && (part.back() == ' ' || part.back() == '\n' || part.back() == '\t'))
      part.remove_suffix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // Each item is judged alone: in "3, ,4" the blank second item keeps its default 15, while the
    // first and third are taken.
    if (!part.empty() && error == std::errc() && end == part.data() + part.size())
      anchor[item] = value;
    // Without a comma this was the last item. find then returned npos, and substr above had
    // already taken the rest of the text.
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return anchor;
}

// The text and runs of a comment: the t text without runs; with runs, a first run without
// properties starts the text and opens no font run, every other run opens one (at its position
// in UTF-16 units) with its font, nil when it has no properties.
void ReadCommentText(const xlsx::TCT_Rst& rich, TXc12DataStyleSheet& styles,
                     TXc12Comment& comment) {
  if (rich.R().Count() == 0) {
    comment.Text = rich.T();
  } else {
    std::string text;
    for (int index = 0; index < rich.R().Count(); ++index) {
      const xlsx::TCT_RElt& run = rich.R().GetItems(index);
      // Runs "Ann:" without properties and " hi" with them give one font run, starting at 4. If
      // the first run has properties as well, there are two, at 0 and 4.
      if (index > 0 || run.RPr().Available()) {
        TXc12FontRun& added = comment.AddFontRun();
        // Measured before this run's text is appended, so it is the run's start. The text is held
        // in bytes but the position counts UTF-16 units: an "é" before the run moves it by one,
        // not by the two bytes of UTF-8.
        added.FirstChar = static_cast<std::uint32_t>(platform::Utf16Length(text));
        if (run.RPr().Available()) {
          // The local font only carries the properties to UseFont. The run must point to the font
          // that call returns, as the local one is gone at the end of this block.
          TXc12Font font(nullptr);
          ReadRunFont(run.RPr(), font);
          added.Font = &styles.XFEditor().UseFont(font);
        }
      }
      text += run.T();
    }
    comment.Text = std::move(text);
  }
  for (int index = 0; index < rich.RPh().Count(); ++index) {
    const xlsx::TCT_PhoneticRun& run = rich.RPh().GetItems(index);
    // Negative positions are raised to 0 before the cast; -1 would otherwise turn into 4294967295.
    comment.PhoneticRuns().push_back({static_cast<std::uint32_t>(std::max(run.Sb(), 0)),
                                      static_cast<std::uint32_t>(std::max(run.Eb(), 0)), run.T()});
  }
}

// Reads one table part, named by its relationship id, into a new table of the sheet. OpenTable is
// paired with CloseTable on each way out: no stream, an exception, and the normal end. A new early
// return inside the try block has to close the table too.
void ReadTable(TXc12Manager& manager, TXc12DataWorksheet& sheet, const std::string& id,
               const TSubPartEvents& events) {
  ssruntime::TOPC_XLSX& container = manager.GetFileData().GetContainer();
  std::unique_ptr<ssruntime::TStream> stream = container.OpenTable(id);
  if (stream == nullptr) {
    container.CloseTable();
    return;
  }
  try {
    xlsx::TXPGDocXLSX doc;
    const std::string part = ssruntime::StreamPartName(*stream);
    // Comes before the load so that unknown content met during parsing is reported under this
    // part's name.
    WatchErrors(doc, events, part);
    doc.LoadFromStream(*stream);
    const xlsx::TCT_Table& element = doc.GetTable();
    TXc12Table& table = sheet.Tables.Add();
    table.Id = element.Id();
    table.Name = element.Name();
    table.DisplayName = element.DisplayName();
    table.Comment = element.Comment();
    table.Ref = SheetArea(element.Ref());
    // The table stays in the model without an area; only the bad reference is reported.
    if (table.Ref.Row1 < 0) events.Skip("area \"" + element.Ref() + "\" of table " + table.Name);
    table.TableType = element.TableType();
    table.HeaderRowCount = element.HeaderRowCount();
    table.InsertRow = element.InsertRow();
    table.InsertRowShift = element.InsertRowShift();
    table.TotalsRowCount = element.TotalsRowCount();
    table.TotalsRowShown = element.TotalsRowShown();
    table.Published = element.Published();
    table.HeaderRowDxfId = element.HeaderRowDxfId();
    table.DataDxfId = element.DataDxfId();
    table.TotalsRowDxfId = element.TotalsRowDxfId();
    table.HeaderRowBorderDxfId = element.HeaderRowBorderDxfId();
    table.TableBorderDxfId = element.TableBorderDxfId();
    table.TotalsRowBorderDxfId = element.TotalsRowBorderDxfId();
    table.HeaderRowCellStyle = element.HeaderRowCellStyle();
    table.DataCellStyle = element.DataCellStyle();
    table.TotalsRowCellStyle = element.TotalsRowCellStyle();
    table.ConnectionId = element.ConnectionId();
    table.Foreign = element.Foreign().Items();
    // The namespaces declared on the root are kept with the table, since XML kept from inside it
    // may use prefixes that are declared only there.
    table.Declarations = KeepDeclarations(doc.Root().Namespaces());
    // Bundles what the filter and sort readers need: the sheet, the open container and the two
    // ways to report. The lambda puts this table's part name in front of the element it is given.
    const TSheetFeatureReader filters{
        sheet, container, events.Skip,
        [&events, &part](const std::string& what) { events.NotWritable(PartElement(part, what)); }};
    if (element.AutoFilter().Available())
      ReadAutoFilter(element.AutoFilter(), table.AutoFilter, filters);
    if (element.SortState().Available())
      ReadSortState(element.SortState(), table.SortState, filters);
    const xlsx::TCT_TableColumnXpgList& columns = element.TableColumns().TableColumn();
    for (int index = 0; index < columns.Count(); ++index) {
      const xlsx::TCT_TableColumn& item = columns.GetItems(index);
      TXc12TableColumn& column = table.Columns.Add();
      column.Id = item.Id();
      column.UniqueName = item.UniqueName();
      column.Name = item.Name();
      column.TotalsRowFunction = item.TotalsRowFunction();
      column.TotalsRowLabel = item.TotalsRowLabel();
      column.QueryTableFieldId = static_cast<std::uint32_t>(item.QueryTableFieldId());
      column.HeaderRowDxfId = item.HeaderRowDxfId();
      column.DataDxfId = item.DataDxfId();
      column.TotalsRowDxfId = item.TotalsRowDxfId();
      column.HeaderRowCellStyle = item.HeaderRowCellStyle();
      column.DataCellStyle = item.DataCellStyle();
      column.TotalsRowCellStyle = item.TotalsRowCellStyle();
      column.Foreign = item.Foreign().Items();
      // The optional children are copied only when the file has them, so a column without a
      // formula or XML mapping keeps the model's initial values.
      if (item.CalculatedColumnFormula().Available()) {
        column.CalculatedColumnFormula.Array = item.CalculatedColumnFormula().Array();
        column.CalculatedColumnFormula.Formula = item.CalculatedColumnFormula().Text();
      }
      if (item.TotalsRowFormula().Available()) {
        column.TotalsRowFormula.Array = item.TotalsRowFormula().Array();
        column.TotalsRowFormula.Formula = item.TotalsRowFormula().Text();
      }
      if (item.XmlColumnPr().Available()) {
        column.XmlColumnPr.MapId = static_cast<std::uint32_t>(item.XmlColumnPr().MapId());
        column.XmlColumnPr.Xpath = item.XmlColumnPr().Xpath();
        column.XmlColumnPr.Denormalized = item.XmlColumnPr().Denormalized();
        column.XmlColumnPr.XmlDataType = item.XmlColumnPr().XmlDataType();
      }
      // A false result means that the extensions could not be kept for writing, so the loss is
      // reported and the reading goes on.
      if (!KeepExtensions(item.ExtLst(), column.ExtLst))
        events.NotWritable(PartElement(part, "extLst"));
    }
    if (element.TableStyleInfo().Available()) {
      const xlsx::TCT_TableStyleInfo& style = element.TableStyleInfo();
      table.StyleInfo.Name = style.Name();
      table.StyleInfo.ShowFirstColumn = style.ShowFirstColumn();
      table.StyleInfo.ShowLastColumn = style.ShowLastColumn();
      table.StyleInfo.ShowRowStripes = style.ShowRowStripes();
      table.StyleInfo.ShowColumnStripes = style.ShowColumnStripes();
    }
    if (!KeepExtensions(element.ExtLst(), table.ExtLst))
      events.NotWritable(PartElement(part, "extLst"));
    // ReadQueryTable takes no id: it is asked while this table is still open, so it must stay
    // ahead of CloseTable.
    if (std::unique_ptr<ssruntime::TStream> query = container.ReadQueryTable())
      table.QueryTable().Parse(*query);
  } catch (...) {
    container.CloseTable();
    throw;
  }
  container.CloseTable();
}

// Adds a pivot table to the sheet for each id whose part can be opened and links it to its cache
// in the workbook. The workbook's PivotCaches must therefore be filled before this runs, or the
// tables end up without a cache.
void ReadPivotTables(TXc12Manager& manager, TXc12DataWorksheet& sheet,
                     const TSubPartEvents& events) {
  ssruntime::TOPC_XLSX& container = manager.GetFileData().GetContainer();
  std::vector<std::string> ids;
  if (!container.GetPivotTableIds(ids)) return;
  for (const std::string& id : ids) {
    std::unique_ptr<ssruntime::TStream> stream = container.ReadPivotTable(id);
    if (stream == nullptr) continue;
    TXLSPivotTable& table = sheet.PivotTables.Add();
    table.Table().Parse(*stream);
    ssruntime::TXpgDOMNode& root = table.Table().Root();
    // The parsed tree's root is a holder whose first child is the document element. An empty
    // document or a missing attribute gives -1.
    const int cacheId =
        root.Count() > 0 ? root.GetItems(0).Attributes().GetIntDef("cacheId", -1) : -1;
    table.Cache = manager.GetWorkbook().PivotCaches.FindByCacheId(cacheId);
    if (table.Cache != nullptr) {
      // The count records that one more table refers to this cache, so a cache shared by two
      // tables of this sheet is counted twice.
      table.Cache->IncUseCount();
    } else {
      // Written back, it would name a cache the workbook does not list.
      events.NotWritable(ssruntime::StreamPartName(*stream) + ": pivotCacheDefinition");
    }
  }
}

}  // namespace

// Resolves the namespace of an element from its name. For "v:shape" it looks for "xmlns:v", for a
// name without a prefix for plain "xmlns".
std::string VmlNamespace(const ssruntime::TXpgDOMNode& node) {
  const std::string& name = node.Name();
  const std::size_t colon = name.find(':');
  const std::string prefix = colon == std::string::npos ? std::string() : name.substr(0, colon);
  const std::string declaration = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
  // Starts at the node itself and climbs through its parents, so the nearest declaration wins, as
  // XML scoping demands.
  for (const ssruntime::TXpgDOMNode* at = &node; at != nullptr; at = at->Parent())
    if (const ssruntime::TXpgDOMAttribute* found = at->Attributes().Find(declaration))
      return found->Value;
  // Reached only when no ancestor declares the prefix. The three customary prefixes then get their
  // usual namespace; another undeclared prefix yields an empty string. A file that binds "x" to
  // something else is still respected, because its declaration was found above.
  if (prefix == "v") return std::string(kVmlNamespace);
  if (prefix == "x") return std::string(kExcelNamespace);
  if (prefix == "o") return std::string(kOfficeNamespace);
  return {};
}

// Compares the name after the colon and the resolved namespace, so a file that writes "a:shape"
// with "a" bound to the VML namespace matches as well as "v:shape". The cheap name test comes
// first and spares most elements the climb through their parents.
bool IsVmlElement(const ssruntime::TXpgDOMNode& node, std::string_view space,
                  std::string_view local) {
  const std::string& name = node.Name();
  const std::size_t colon = name.find(':');
  const std::string_view own = colon == std::string::npos
                                   ? std::string_view(name)
                                   : std::string_view(name).substr(colon + 1);
  return own == local && VmlNamespace(node) == space;
}

// Returns the first matching direct child; deeper descendants are not searched. Null in gives null
// out, so lookups can be chained without a test between them. The pointer refers into the tree and
// is owned by it.
ssruntime::TXpgDOMNode* VmlChild(ssruntime::TXpgDOMNode* node, std::string_view space,
                                 std::string_view local) {
  if (node == nullptr) return nullptr;
  for (int index = 0; index < node->Count(); ++index)
    if (IsVmlElement(node->GetItems(index), space, local)) return &node->GetItems(index);
  return nullptr;
}

// Relationship ids have meaning only within the part that uses them, so the container must still
// be on this worksheet when this is called. The drawing parsed here is what ReadSheetComments
// later searches for note shapes.
void ReadWorksheetSubParts(TXc12Manager& manager, TXc12DataWorksheet& sheet,
                           const xlsx::TCT_Worksheet& root, const TSubPartEvents& events) {
  ssruntime::TOPC_XLSX& container = manager.GetFileData().GetContainer();
  if (root.LegacyDrawing().Available() && !root.LegacyDrawing().Id().empty()) {
    std::unique_ptr<ssruntime::TStream> stream =
        container.ReadVmlDrawing(root.LegacyDrawing().Id());
    if (stream != nullptr) sheet.LegacyDrawing().Parse(*stream);
  }
  // Tables are added in the order in which the worksheet lists them.
  for (int index = 0; index < root.TableParts().TablePart().Count(); ++index)
    ReadTable(manager, sheet, root.TableParts().TablePart().GetItems(index).Id(), events);
  ReadPivotTables(manager, sheet, events);
}

// Works in two passes: the comments part gives text, position and author, then the VML drawing
// gives each comment its note shape, matched by cell. A sheet without a comments part skips the
// first pass only.
void ReadSheetComments(TXc12Manager& manager, TXc12DataWorksheet& sheet,
                       const TSubPartEvents& events) {
  ssruntime::TOPC_XLSX& container = manager.GetFileData().GetContainer();
  TXc12Comments& comments = sheet.Comments;
  if (std::unique_ptr<ssruntime::TStream> stream = container.ReadSheetComments(sheet.RelId)) {
    xlsx::TXPGDocXLSX doc;
    const std::string part = ssruntime::StreamPartName(*stream);
    WatchErrors(doc, events, part);
    TXc12DataStyleSheet& styles = manager.GetStyleSheet();
    // The handler is set before the load and is called for the comments as they are read. It
    // captures by reference, so everything it uses must live until LoadFromStream returns.
    doc.GetComments().CommentList().SetOnReadItem([&](xlsx::TCT_Comment& item) {
      int col = 0, row = 0;
      if (!ssruntime::RefStrToColRow(item.Ref(), col, row) || col < 0 || row < 0 ||
          col > kMaxReadCol || row > kMaxReadRow) {
        events.Skip("comment at \"" + item.Ref() + "\"");
        return;
      }
      // One cell holds one comment: the first in the file is kept and later ones are reported. The
      // second pass depends on this, since it finds a comment by its cell alone.
      if (comments.Find(col, row) != nullptr) {
        events.Skip("second comment at \"" + item.Ref() + "\"");
        return;
      }
      TXc12Comment& comment = comments.Add();
      comment.SetCol(col);
      comment.SetRow(row);
      comment.Guid = item.Guid();
      // Only the number is stored here; the author is looked up after the load, when the list of
      // names is sure to be complete.
      comment.AuthorIndex = item.AuthorId();
      ReadCommentText(item.RichText(), styles, comment);
    });
    doc.LoadFromStream(*stream);
    const ssruntime::TStringXpgList& names = doc.GetComments().Authors().Author();
    // The names are added one by one in file order, because the lookup below uses the file's
    // author index on the model's list.
    for (int index = 0; index < names.GetCount(); ++index)
      comments.Authors().Add(names.GetItems(index));
    for (int index = 0; index < comments.Count(); ++index) {
      TXc12Comment& comment = comments.GetItems(index);
      // An index outside the file's list, such as 2 with two names, leaves the comment without an
      // author but keeps the comment.
      if (comment.AuthorIndex >= 0 && comment.AuthorIndex < names.GetCount()) {
        comment.SetAuthor(
            comments.Authors().GetItems(static_cast<std::size_t>(comment.AuthorIndex)));
      } else {
        events.Skip("author " + std::to_string(comment.AuthorIndex) + " of the comment at " +
                    ssruntime::ColRowToRefStr(comment.GetCol(), comment.GetRow()));
        comment.SetAuthor(nullptr);
      }
    }
  }
  // The note shapes move from the drawing to their comments; the writer puts them back.
  ssruntime::TXpgDOMNode& top = sheet.LegacyDrawing().Root();
  // No drawing was parsed, so there are no shapes to hand out and the comments stay without one.
  if (top.Count() == 0) return;
  ssruntime::TXpgDOMNode& shapes = top.GetItems(0);
  // The index advances only when a shape stays in the drawing. Extract closes the gap, so the next
  // shape is then found at the same index; stepping on would miss it.
  for (int index = 0; index < shapes.Count();) {
    ssruntime::TXpgDOMNode& shape = shapes.GetItems(index);
    if (!IsVmlElement(shape, kVmlNamespace, "shape")) {
      ++index;
      continue;
    }
    // A shape without ClientData gives null here. The lookups below pass that on and yield -1 for
    // column and row, so the shape stays in the drawing.
    ssruntime::TXpgDOMNode* data = VmlChild(&shape, kExcelNamespace, "ClientData");
    const int col = VmlNumber(VmlChild(data, kExcelNamespace, "Column"));
    const int row = VmlNumber(VmlChild(data, kExcelNamespace, "Row"));
    TXc12Comment* comment = col >= 0 && row >= 0 ? comments.Find(col, row) : nullptr;
    // Shapes that belong to no comment, such as form controls, are left alone. So is a second
    // shape for a cell whose comment already has one: the first in drawing order wins.
    if (comment == nullptr || comment->VmlShape() != nullptr) {
      ++index;
      continue;
    }
    // Without the attribute the comment keeps the fill colour it already has.
    if (const ssruntime::TXpgDOMAttribute* fill = shape.Attributes().Find("fillcolor"))
      comment->FillColor = VmlColor(fill->Value);
    const ssruntime::TXpgDOMNode* anchor = VmlChild(data, kExcelNamespace, "Anchor");
    // A missing Anchor is read as an empty text, which yields the defaults worked out from the
    // comment's cell.
    comment->NoteAnchor = NoteAnchor(anchor != nullptr ? anchor->Text() : "", col, row);
    // Hands the node over from the drawing to the comment. It comes last because shape, data and
    // anchor all refer into the node that is being taken out.
    comment->SetVmlShape(shapes.Extract(index));
  }
}

// Maps the chartsheet's elements onto the same sheet model that worksheets use, so only settings a
// chartsheet can have are filled. Elements the model does not spell out are kept as XML. The sheet
// stays open in the container until the end, because printer settings, the drawing and the kept
// parts are reached through ids of this sheet.
void ReadChartsheet(TXc12Manager& manager, TXc12DataWorksheet& sheet,
                    const TSubPartEvents& events) {
  ssruntime::TOPC_XLSX& container = manager.GetFileData().GetContainer();
  std::unique_ptr<ssruntime::TStream> stream = container.OpenChartsheet(sheet.RelId);
  try {
    xlsx::TXPGDocXLSX doc;
    const std::string part = ssruntime::StreamPartName(*stream);
    WatchErrors(doc, events, part);
    if (stream != nullptr) doc.LoadFromStream(*stream);
    const xlsx::TCT_Chartsheet& root = doc.GetChartsheet();
    if (root.SheetPr().Available()) {
      sheet.SheetPr.Published = root.SheetPr().Published();
      sheet.SheetPr.CodeName = root.SheetPr().CodeName();
      if (root.SheetPr().TabColor().Available())
        sheet.SheetPr.TabColor = ReadColor(root.SheetPr().TabColor());
    }
    if (root.SheetViews().Available()) {
      // The file's views replace those already in the model; without the element the existing ones
      // stay.
      sheet.SheetViews.Clear();
      for (int index = 0; index < root.SheetViews().SheetView().Count(); ++index) {
        const xlsx::TCT_ChartsheetView& item = root.SheetViews().SheetView().GetItems(index);
        TXc12SheetView& view = sheet.SheetViews.Add();
        view.TabSelected = item.TabSelected();
        view.ZoomScale = item.ZoomScale();
        view.WorkbookViewId = item.WorkbookViewId();
        view.ZoomToFit = item.ZoomToFit();
        if (!KeepExtensions(item.ExtLst(), view.ExtLst))
          events.NotWritable(PartElement(part, "extLst"));
      }
      if (!KeepExtensions(root.SheetViews().ExtLst(), sheet.SheetViewsExtLst))
        events.NotWritable(PartElement(part, "extLst"));
    }
    const xlsx::TCT_ChartsheetProtection& protection = root.SheetProtection();
    if (protection.Available()) {
      sheet.SheetProtection.Password = static_cast<std::uint16_t>(protection.Password());
      sheet.SheetProtection.Sheet = protection.Content();
      sheet.SheetProtection.Objects = protection.Objects();
      sheet.SheetProtection.AlgorithmName = protection.AlgorithmName();
      sheet.SheetProtection.HashValue = protection.HashValue();
      sheet.SheetProtection.SaltValue = protection.SaltValue();
      sheet.SheetProtection.SpinCount = protection.SpinCount();
    }
    if (root.PageMargins().Available()) {
      const xlsx::TCT_PageMargins& margins = root.PageMargins();
      sheet.PageMargins.Left = margins.Left();
      sheet.PageMargins.Right = margins.Right();
      sheet.PageMargins.Top = margins.Top();
      sheet.PageMargins.Bottom = margins.Bottom();
      sheet.PageMargins.Header = margins.Header();
      sheet.PageMargins.Footer = margins.Footer();
    }
    if (root.PageSetup().Available()) {
      const xlsx::TCT_CsPageSetup& setup = root.PageSetup();
      TXc12PageSetup& model = sheet.PageSetup;
      // The model's fields are unsigned, so a negative number from the file is stored as 0 instead
      // of wrapping to a huge value.
      model.PaperSize = static_cast<std::uint32_t>(std::max(setup.PaperSize(), 0));
      model.FirstPageNumber = static_cast<std::uint32_t>(std::max(setup.FirstPageNumber(), 0));
      model.Orientation = setup.Orientation();
      model.UsePrinterDefaults = setup.UsePrinterDefaults();
      model.BlackAndWhite = setup.BlackAndWhite();
      model.Draft = setup.Draft();
      model.UseFirstPageNumber = setup.UseFirstPageNumber();
      model.HorizontalDpi = static_cast<std::uint32_t>(std::max(setup.HorizontalDpi(), 0));
      model.VerticalDpi = static_cast<std::uint32_t>(std::max(setup.VerticalDpi(), 0));
      model.Copies = static_cast<std::uint32_t>(std::max(setup.Copies(), 0));
      // The printer settings are a part of their own. Its stream is handed to the model, which
      // then owns it; an empty id or a part that cannot be read leaves the model without one.
      if (!setup.Id().empty())
        if (std::unique_ptr<ssruntime::TStream> settings =
                container.ReadPrinterSettings(setup.Id()))
          model.SetPrinterSettings(std::move(settings));
    }
    if (root.HeaderFooter().Available()) {
      const xlsx::TCT_HeaderFooter& element = root.HeaderFooter();
      TXc12HeaderFooter& model = sheet.HeaderFooter;
      model.DifferentOddEven = element.DifferentOddEven();
      model.DifferentFirst = element.DifferentFirst();
      model.ScaleWithDoc = element.ScaleWithDoc();
      model.AlignWithMargins = element.AlignWithMargins();
      model.OddHeader = element.OddHeader();
      model.OddFooter = element.OddFooter();
      model.EvenHeader = element.EvenHeader();
      model.EvenFooter = element.EvenFooter();
      model.FirstHeader = element.FirstHeader();
      model.FirstFooter = element.FirstFooter();
    }
    if (root.LegacyDrawing().Available() && !root.LegacyDrawing().Id().empty())
      if (std::unique_ptr<ssruntime::TStream> vml =
              container.ReadVmlDrawing(root.LegacyDrawing().Id()))
        sheet.LegacyDrawing().Parse(*vml);
    // The drawing with its charts stays a part kept under the sheet, under its id; so do the
    // parts the header/footer pictures and the background picture name.
    KeepElement(root.CustomSheetViews(), "CT_CustomChartsheetViews", sheet.ChartsheetCustomViews);
    KeepElement(root.LegacyDrawingHF(), "CT_LegacyDrawing", sheet.LegacyDrawingHF);
    KeepElement(root.Picture(), "CT_SheetBackgroundPicture", sheet.Picture);
    KeepElement(root.WebPublishItems(), "CT_WebPublishItems", sheet.ChartsheetWebPublishItems);
    if (!KeepExtensions(root.ExtLst(), sheet.ExtLst))
      events.NotWritable(PartElement(part, "extLst"));
    // Runs after the three fragments are filled, since it goes through their XML for the
    // relationships they name.
    for (const TXc12KeptXml* kept : {&sheet.ExtLst, &sheet.LegacyDrawingHF, &sheet.Picture})
      NameKeptRelationships(manager.GetFileData(), sheet.RelId, *kept);
    // Kept fragments may use prefixes declared only on the root element, so its declarations are
    // stored with the sheet.
    sheet.Declarations = KeepDeclarations(doc.Root().Namespaces());
  } catch (...) {
    // The sheet is closed here as well before the exception goes on to the caller.
    container.CloseSheet();
    throw;
  }
  container.CloseSheet();
}

}  // namespace sscore
