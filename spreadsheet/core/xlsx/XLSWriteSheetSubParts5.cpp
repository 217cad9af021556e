/*
 * Saves what hangs off a worksheet in an .xlsx package: the legacy VML drawing, comments, tables
 * and pivot tables, and also writes chart sheets and sheets kept as whole parts. Model data is
 * copied into a document tree, an item is created in the container, the tree is saved to that
 * item's stream, and the stream is closed before the item. Drawings and tables return their
 * relationship id, which the caller puts into the sheet's root element, so the root has to be
 * saved after them. Child parts are added while their parent item is still open. The numbering of
 * VML shape blocks looks at the drawings of the whole workbook, not just the sheet being written.
 */
#include "spreadsheet/core/ESpreadsheetCore.h"
#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12FileData5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"
#include "spreadsheet/core/xlsx/XLSKeptXml_p.h"
#include "spreadsheet/core/xlsx/XLSSheetFeatures_p.h"
#include "spreadsheet/core/xlsx/XLSSheetSubParts_p.h"
#include "spreadsheet/core/xlsx/XLSWriteXLSX_p.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSOPCXLSX5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/runtime/xpgPSimpleDOM.h"
#include "spreadsheet/spreadsheetml/xpgParserXLSX.h"

#include <charconv>
#include <set>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace sscore {

namespace xlsx = spreadsheetml::xpgParserXLSX;

namespace {

constexpr std::string_view kMainNamespace =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The legacy drawing of a sheet that kept none: the shape layout and the note shape type.
constexpr std::string_view kVmlTemplate =
    "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" "
    "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
    "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">\t"
    "<o:shapelayout v:ext=\"edit\">\t\t<o:idmap v:ext=\"edit\" data=\"1\"/>\t</o:shapelayout>\t"
    "<v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" "
    "path=\"m,l,21600r21600,l21600,xe\">\t\t<v:stroke joinstyle=\"miter\"/>\t\t"
    "<v:path gradientshapeok=\"t\" o:connecttype=\"rect\"/>\t</v:shapetype></xml>";

// The o:idmap of a legacy drawing's top element; null when it has none.
ssruntime::TXpgDOMNode* IdMap(ssruntime::TXpgDOMNode& top) {
  return VmlChild(VmlChild(&top, kOfficeNamespace, "shapelayout"), kOfficeNamespace, "idmap");
}

constexpr std::pair<std::string_view, std::string_view> kVmlPrefixes[] = {
    {"xmlns:v", "urn:schemas-microsoft-com:vml"},
    {"xmlns:o", "urn:schemas-microsoft-com:office:office"},
    {"xmlns:x", "urn:schemas-microsoft-com:office:excel"},
};

// The top element of a kept legacy drawing; null when there is none to build on.
ssruntime::TXpgDOMNode* KeptVmlTop(const TXc12DataWorksheet& sheet) {
  // The result points into the sheet's own document even though the sheet is const. VmlIdMap only
  // reads through it, and WriteVmlDrawing clones the node before changing anything.
  ssruntime::TXpgDOMNode& root = sheet.LegacyDrawing().Root();
  // A kept document whose first element is not named "xml" counts as no drawing, so
  // WriteVmlDrawing starts from kVmlTemplate instead.
  if (root.Count() == 0 || root.GetItems(0).Name() != "xml") return nullptr;
  return &root.GetItems(0);
}

// True for a sheet with a kept drawing or with comments, since each comment needs a note shape in
// a drawing. VmlIdMap uses the same test, so a sheet that has comments but no kept drawing also
// takes part in the numbering.
bool WritesVml(const TXc12DataWorksheet& sheet) {
  return !sheet.LegacyDrawing().IsEmpty() || sheet.Comments.Count() > 0;
}

// The numbers an o:idmap's data lists ("1" or "1,2").
void AddIdMapNumbers(std::string_view text, std::set<int>& numbers) {
  while (!text.empty()) {
    // Without a further comma, find returns npos and substr takes the rest of the text, which
    // makes it the last item. A trailing comma as in "1," leaves empty text and ends the loop.
    const std::size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
    // The number must fill the whole trimmed item: "1, 2" gives 1 and 2, while "12a" stops at the
    // "a" and is dropped, as is an empty item.
    if (error == std::errc() && end == item.data() + item.size()) numbers.insert(value);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
}

// The shape-id blocks of the sheets' legacy drawings, which must differ from sheet to sheet:
// a kept drawing keeps its own unless an earlier sheet's has them (some makers give every
// sheet block 1); the others take, in sheet order, the first number from their sheet number
// on that no drawing of the workbook uses. The data text for that sheet, empty to keep it.
std::string VmlIdMap(TXc12Manager& manager, const TXc12DataWorksheet& target) {
  TXc12DataWorksheets& sheets = manager.GetSheets();
  // Two passes are needed: the numbers that kept drawings hold on to must all be known before new
  // ones are given out. If sheet 1 has only comments and sheet 2 keeps block 1, sheet 1 starts at
  // 1, finds it used and gets 2.
  std::set<int> used;
  std::vector<const TXc12DataWorksheet*> renumbered;
  for (int index = 0; index < sheets.Count(); ++index) {
    const TXc12DataWorksheet& sheet = sheets.GetItems(index);
    if (!WritesVml(sheet)) continue;
    std::set<int> own;
    if (ssruntime::TXpgDOMNode* top = KeptVmlTop(sheet))
      if (ssruntime::TXpgDOMNode* idmap = IdMap(*top))
        AddIdMapNumbers(idmap->Attributes().GetValue("data"), own);
    // A drawing that names no readable number is treated like a clash, which also covers sheets
    // with comments and no kept drawing.
    bool clash = own.empty();
    // One number in common with an earlier sheet is enough to renumber the drawing. It then gives
    // up its whole list for a single new number, and none of its old ones are marked as used.
    for (const int number : own) clash = clash || used.count(number) > 0;
    if (clash)
      renumbered.push_back(&sheet);
    else
      used.insert(own.begin(), own.end());
  }
  // The assignment is worked out again on every call, so the sheets agree on their numbers only as
  // long as the kept drawings and the presence of comments stay the same during a save. With three
  // sheets that all keep block 1, the first keeps it and the others get 2 and 3.
  for (const TXc12DataWorksheet* sheet : renumbered) {
    int number = sheet->Index() + 1;
    while (used.count(number) > 0) ++number;
    // Marked before the test for the target, so that a later sheet in the list can't be given the
    // same number.
    used.insert(number);
    // Compared by address: the target has to be the object held in the manager's sheet list, not a
    // copy of it.
    if (sheet == &target) return std::to_string(number);
  }
  return {};
}

// A note shape without an anchor (the template's) gets the default one for its cell.
void AddDefaultAnchor(TXc12Comment& comment) {
  // The comment must have its shape by now; WriteVmlDrawing creates a missing one just before this
  // call.
  ssruntime::TXpgDOMNode* data = VmlChild(comment.VmlShape(), kExcelNamespace, "ClientData");
  // An anchor already in the shape is left alone, so a note keeps the place and size it was given.
  if (data == nullptr || VmlChild(data, kExcelNamespace, "Anchor") != nullptr) return;
  // The new element takes over the prefix of its parent, so it lands in the same namespace:
  // "x:ClientData" leads to "x:Anchor", and a plain "ClientData" to "Anchor".
  const std::size_t colon = data->Name().find(':');
  const std::string prefix = colon == std::string::npos ? "" : data->Name().substr(0, colon + 1);
  const int col = comment.GetCol();
  const int row = comment.GetRow();
  // Four pairs of a cell index and an offset: left column, top row, right column, bottom row.
  // Column 2 and row 4 give "3, 15, 3, 10, 5, 31, 7, 9", a box that starts one column to the right
  // and one row above the cell. Row 0 has no row above it, so the top stays at 0 instead of
  // becoming -1.
  const int anchor[8] = {col + 1, 15, row < 2 ? 0 : row - 1, 10, col + 3, 31, row + 3, 9};
  std::string text;
  for (int item = 0; item < 8; ++item) {
    if (item > 0) text += ", ";
    text += std::to_string(anchor[item]);
  }
  data->AddChild(prefix + "Anchor").SetText(text);
}

// The legacy drawing: the kept one (or the template) with the comments' note shapes put back.
std::string WriteVmlDrawing(TXc12Manager& manager, TXc12DataWorksheet& sheet,
                            ssruntime::TOPCItem& sheetItem) {
  ssruntime::TOPC_XLSX& container = manager.GetFileData().GetContainer();
  ssruntime::TXpgSimpleDOM fresh;
  if (const ssruntime::TXpgDOMNode* kept = KeptVmlTop(sheet)) {
    // Works on a copy. The note shapes are added to the top element below, and adding them to the
    // kept drawing itself would pile them up with every save.
    fresh.Root().AddNode(kept->Clone());
  } else {
    ssruntime::TXpgSimpleDOM built;
    built.LoadFromString(kVmlTemplate);
    // The parsed node belongs to the local document, which is gone at the end of this block, hence
    // the clone.
    fresh.Root().AddNode(built.Root().GetItems(0).Clone());
  }
  ssruntime::TXpgDOMNode& top = fresh.Root().GetItems(0);
  // Empty text means that the drawing keeps the numbers it already has, so its idmap is not
  // touched.
  if (const std::string block = VmlIdMap(manager, sheet); !block.empty())
    if (ssruntime::TXpgDOMNode* idmap = IdMap(top)) {
      // An existing attribute is changed in place, because a second "data" on the same element
      // would make the XML ill-formed.
      if (ssruntime::TXpgDOMAttribute* data = idmap->Attributes().Find("data"))
        data->Value = block;
      else
        idmap->AddAttribute("data", block);
    }
  // New shapes write the prefixes v, o and x: a kept drawing may declare them on each of its
  // elements only.
  if (sheet.Comments.Count() > 0)
    for (const auto& [prefix, space] : kVmlPrefixes)
      if (top.Attributes().Find(prefix) == nullptr) top.AddAttribute(prefix, space);
  for (int index = 0; index < sheet.Comments.Count(); ++index) {
    TXc12Comment& comment = sheet.Comments.GetItems(index);
    // The order matters: the shape has to exist before it can get an anchor, and it has to be
    // brought up to date before it is cloned. The created shape stays with the comment, and only
    // its copy goes into the drawing.
    if (comment.VmlShape() == nullptr) comment.CreateVmlShape();
    AddDefaultAnchor(comment);
    comment.UpdateVmlShape();
    top.AddNode(comment.VmlShape()->Clone());
  }
  // The item stays open after its stream is closed, because WriteVmlParts still adds the pictures
  // to it.
  ssruntime::TOPCItem& item = container.CreateVmlDrawing(sheetItem, sheet.Index() + 1);
  std::unique_ptr<ssruntime::TStream> stream = container.CreateItemStream(item);
  fresh.SaveToStream(*stream);
  container.CloseWriteStream(item, std::move(stream));
  // Its shapes name the pictures they show by the ids read.
  manager.GetFileData().WriteVmlParts(sheet.SavedParts.get(), item);
  container.CloseItem(item);
  return item.GetRId();
}

// Writes the text and authors of the comments; their note shapes are in the legacy drawing. Author
// indexes are settled first, since the comments themselves are produced by a callback while the
// document is being saved.
void WriteComments(TXc12Manager& manager, TXc12DataWorksheet& sheet,
                   ssruntime::TOPCItem& sheetItem) {
  ssruntime::TOPC_XLSX& container = manager.GetFileData().GetContainer();
  TXc12Comments& comments = sheet.Comments;
  xlsx::TXPGDocXLSX doc;
  doc.Root().Namespaces().AddNameValue("xmlns", std::string(kMainNamespace));
  xlsx::TCT_Comments& root = doc.GetComments();
  TXc12Authors& authors = comments.Authors();
  // A null entry is written as an empty name rather than skipped. Skipping it would shift the
  // authors after it, and the indexes computed below would point to the wrong names.
  for (std::size_t index = 0; index < authors.Count(); ++index)
    root.Authors().Author().Add(
        authors.GetItems(index) != nullptr ? authors.GetItems(index)->GetName() : std::string());
  // A comment without an author takes an empty one, so that every authorId names an author.
  int anonymous = -1;
  for (int index = 0; index < comments.Count(); ++index) {
    TXc12Comment& comment = comments.GetItems(index);
    const TXc12Author* author = comment.GetAuthor();
    // The index is found anew from the author pointer at each save, so a value left from reading
    // or from an earlier save has no effect.
    comment.AuthorIndex = -1;
    for (std::size_t at = 0; author != nullptr && at < authors.Count(); ++at)
      if (authors.GetItems(at) == author) comment.AuthorIndex = static_cast<int>(at);
    // Also reached when a comment's author is not in the list. The empty author is added once, on
    // first need, and shared: after three listed authors it gets index 3, and every later comment
    // of this kind uses 3 too.
    if (comment.AuthorIndex < 0) {
      if (anonymous < 0) anonymous = root.Authors().Author().Add(std::string());
      comment.AuthorIndex = anonymous;
    }
  }
  int cursor = 0;
  // The callback is called for one comment at a time and keeps its place in cursor. It holds
  // references to cursor and comments, so both must live until SaveToStream has returned.
  root.CommentList().SetOnWriteItem([&](xlsx::TCT_Comment* item, bool& more) {
    // Setting more to false ends the list; item is not touched in that case.
    more = cursor < comments.Count();
    if (!more) return;
    TXc12Comment& comment = comments.GetItems(cursor++);
    item->SetRef(ssruntime::ColRowToRefStr(comment.GetCol(), comment.GetRow()));
    item->SetAuthorId(comment.AuthorIndex);
    item->SetGuid(comment.Guid);
    xlsx::TCT_Rst& text = item->RichText();
    // Text without font runs goes in as one plain string, otherwise it is split into formatted
    // runs.
    if (comment.FontRuns().empty())
      text.SetT(comment.Text);
    else
      FillRichText(comment.Text, comment.FontRuns(), text);
    for (const TXc12PhoneticRun& run : comment.PhoneticRuns()) {
      xlsx::TCT_PhoneticRun& element = text.RPh().Add();
      element.SetSb(static_cast<std::int32_t>(run.FirstChar));
      element.SetEb(static_cast<std::int32_t>(run.LastChar));
      element.SetT(run.Text);
    }
  });
  ssruntime::TOPCItem& item = container.CreateComments(sheetItem, sheet.Index() + 1);
  std::unique_ptr<ssruntime::TStream> stream = container.CreateItemStream(item);
  doc.SaveToStream(*stream, typeid(xlsx::TCT_Comments));
  container.CloseWriteStream(item, std::move(stream));
  container.CloseItem(item);
}

void FillTableFormula(const TXc12TableFormula& formula, xlsx::TCT_TableFormula& element) {
  element.SetArray(formula.Array);
  element.SetText(formula.Formula);
}

// Writes one table part and, below it, its query table if it has one. The returned relationship id
// is what the sheet's tablePart element refers to.
std::string WriteTable(TXc12Manager& manager, const TXc12Table& table,
                       ssruntime::TOPCItem& sheetItem) {
  ssruntime::TOPC_XLSX& container = manager.GetFileData().GetContainer();
  xlsx::TXPGDocXLSX doc;
  doc.Root().Namespaces().AddNameValue("xmlns", std::string(kMainNamespace));
  xlsx::TCT_Table& element = doc.GetTable();
  element.SetId(table.Id);
  element.SetName(table.Name);
  element.SetDisplayName(table.DisplayName);
  element.SetComment(table.Comment);
  element.SetRef(ssruntime::AreaToStr(table.Ref));
  element.SetTableType(table.TableType);
  element.SetHeaderRowCount(table.HeaderRowCount);
  element.SetInsertRow(table.InsertRow);
  element.SetInsertRowShift(table.InsertRowShift);
  element.SetTotalsRowCount(table.TotalsRowCount);
  element.SetTotalsRowShown(table.TotalsRowShown);
  element.SetPublished(table.Published);
  element.SetHeaderRowDxfId(table.HeaderRowDxfId);
  element.SetDataDxfId(table.DataDxfId);
  element.SetTotalsRowDxfId(table.TotalsRowDxfId);
  element.SetHeaderRowBorderDxfId(table.HeaderRowBorderDxfId);
  element.SetTableBorderDxfId(table.TableBorderDxfId);
  element.SetTotalsRowBorderDxfId(table.TotalsRowBorderDxfId);
  element.SetHeaderRowCellStyle(table.HeaderRowCellStyle);
  element.SetDataCellStyle(table.DataCellStyle);
  element.SetTotalsRowCellStyle(table.TotalsRowCellStyle);
  element.SetConnectionId(table.ConnectionId);
  element.Foreign().SetItems(table.Foreign);
  // Puts back the namespace declarations kept with the table, so that prefixes used in the foreign
  // items and extension lists restored here can be resolved.
  RestoreDeclarations(table.Declarations, doc.Root().Namespaces());
  // The area decides whether there is a filter, and likewise a sort state: without an assigned
  // area, other settings in the model are not written.
  if (ssruntime::AreaAssigned(table.AutoFilter.Ref))
    FillAutoFilter(table.AutoFilter, element.AutoFilter());
  if (ssruntime::AreaAssigned(table.SortState.Ref))
    FillSortState(table.SortState, element.SortState());
  // The count is a separate attribute that nothing here derives from the added elements, so it is
  // taken from the same collection that the loop runs over.
  element.TableColumns().SetCount(table.Columns.Count());
  for (int index = 0; index < table.Columns.Count(); ++index) {
    const TXc12TableColumn& column = table.Columns.GetItems(index);
    xlsx::TCT_TableColumn& item = element.TableColumns().TableColumn().Add();
    item.SetId(column.Id);
    item.SetUniqueName(column.UniqueName);
    item.SetName(column.Name);
    item.SetTotalsRowFunction(column.TotalsRowFunction);
    item.SetTotalsRowLabel(column.TotalsRowLabel);
    item.Foreign().SetItems(column.Foreign);
    item.SetQueryTableFieldId(static_cast<std::int32_t>(column.QueryTableFieldId));
    item.SetHeaderRowDxfId(column.HeaderRowDxfId);
    item.SetDataDxfId(column.DataDxfId);
    item.SetTotalsRowDxfId(column.TotalsRowDxfId);
    item.SetHeaderRowCellStyle(column.HeaderRowCellStyle);
    item.SetDataCellStyle(column.DataCellStyle);
    item.SetTotalsRowCellStyle(column.TotalsRowCellStyle);
    // A formula exists only if it has text; an array flag on an empty formula is not written. The
    // same goes for the totals row formula.
    if (!column.CalculatedColumnFormula.Formula.empty())
      FillTableFormula(column.CalculatedColumnFormula, item.CalculatedColumnFormula());
    if (!column.TotalsRowFormula.Formula.empty())
      FillTableFormula(column.TotalsRowFormula, item.TotalsRowFormula());
    // An empty XPath means the column is not mapped to XML, and the map id and data type are then
    // left out as well.
    if (!column.XmlColumnPr.Xpath.empty()) {
      xlsx::TCT_XmlColumnPr& xml = item.XmlColumnPr();
      xml.SetMapId(static_cast<std::int32_t>(column.XmlColumnPr.MapId));
      xml.SetXpath(column.XmlColumnPr.Xpath);
      xml.SetDenormalized(column.XmlColumnPr.Denormalized);
      xml.SetXmlDataType(column.XmlColumnPr.XmlDataType);
    }
    RestoreElement(column.ExtLst, item.ExtLst());
  }
  xlsx::TCT_TableStyleInfo& style = element.TableStyleInfo();
  style.SetName(table.StyleInfo.Name);
  style.SetShowFirstColumn(table.StyleInfo.ShowFirstColumn);
  style.SetShowLastColumn(table.StyleInfo.ShowLastColumn);
  style.SetShowRowStripes(table.StyleInfo.ShowRowStripes);
  style.SetShowColumnStripes(table.StyleInfo.ShowColumnStripes);
  RestoreElement(table.ExtLst, element.ExtLst());
  ssruntime::TOPCItem& item = container.CreateTable(sheetItem);
  std::unique_ptr<ssruntime::TStream> stream = container.CreateItemStream(item);
  doc.SaveToStream(*stream, typeid(xlsx::TCT_Table));
  container.CloseWriteStream(item, std::move(stream));
  // The query table is a child of the table's item, not of the sheet, so it is written before the
  // table's item is closed.
  if (!table.QueryTable().IsEmpty()) {
    ssruntime::TOPCItem& query = container.CreateQueryTable(item);
    std::unique_ptr<ssruntime::TStream> out = container.CreateItemStream(query);
    table.QueryTable().SaveToStream(*out);
    container.CloseWriteStream(query, std::move(out));
    container.CloseItem(query);
  }
  container.CloseItem(item);
  return item.GetRId();
}

// A kept pivot table under the current sheet, pointing at its cache by the number the workbook
// part gives the cache.
void WritePivotTable(TXc12Manager& manager, TXLSPivotTable& table) {
  ssruntime::TOPC_XLSX& container = manager.GetFileData().GetContainer();
  ssruntime::TXpgDOMNode& root = table.Table().Root();
  // Cache numbers start at 1: the cache with index 0 becomes number 1. Zero stands for no cache,
  // and then neither the attribute nor the link to a cache definition is written.
  const int number = table.Cache != nullptr ? table.Cache->Index() + 1 : 0;
  if (table.Cache != nullptr && root.Count() > 0)
    root.GetItems(0).Attributes().SetInt("cacheId", number);
  // No sheet is passed in; the container uses its current one, so this has to run before that
  // sheet is closed.
  ssruntime::TOPCItem& item = container.CreatePivotTable();
  std::unique_ptr<ssruntime::TStream> stream = container.CreateItemStream(item);
  // If saving fails, the stream is still given back to the container before the exception moves on
  // to the caller.
  try {
    table.Table().SaveToStream(*stream);
  } catch (...) {
    container.CloseWriteStream(item, std::move(stream));
    throw;
  }
  container.CloseWriteStream(item, std::move(stream));
  // Uses the same number as the cacheId attribute, so the table and its relationship lead to the
  // same cache. It needs the item to be open still.
  if (table.Cache != nullptr) container.CreatePivotCacheDefinition(&item, number);
  container.CloseItem(item);
}

}  // namespace

// Adds the dependent parts of one worksheet and enters their ids in root. Call it while sheetItem
// is open and before root is saved, otherwise the ids would be missing from the sheet.
void WriteWorksheetSubParts(TXc12Manager& manager, TXc12DataWorksheet& sheet,
                            ssruntime::TOPCItem& sheetItem, xlsx::TCT_Worksheet& root) {
  if (WritesVml(sheet)) root.LegacyDrawing().SetId(WriteVmlDrawing(manager, sheet, sheetItem));
  if (sheet.Comments.Count() > 0) WriteComments(manager, sheet, sheetItem);
  for (int index = 0; index < sheet.Tables.Count(); ++index)
    root.TableParts().TablePart().Add().SetId(
        WriteTable(manager, sheet.Tables.GetItems(index), sheetItem));
  // Taken after the loop from the elements really added, and 0 for a sheet without tables.
  root.TableParts().SetCount(root.TableParts().TablePart().Count());
  // Nothing is entered in root for pivot tables: a worksheet is tied to them by the relationship
  // alone.
  for (int index = 0; index < sheet.PivotTables.Count(); ++index)
    WritePivotTable(manager, sheet.PivotTables.GetItems(index));
}

std::string WriteKeptSheet(TXc12Manager& manager, TXc12DataWorksheet& sheet) {
  // Rows given to it (an append) would be lost without a word.
  TXLSCellMMU& cells = sheet.Cells();
  // Row -1 lies before the first row, so the search starts at the top wherever an earlier
  // iteration stopped. Finding a first cell is enough to refuse the sheet.
  cells.SetIterateRow(-1);
  if (cells.IterateNextRow() && cells.IterateNextCol()) {
    // KeptPart must be set for a sheet that comes here. A relationship type other than the dialog
    // sheet's is reported as a macro sheet.
    const bool dialog = sheet.KeptPart->RelType == ssruntime::kRelDialogsheet;
    throw ESpreadsheetCore(std::string(dialog ? "The dialog" : "The macro") + " sheet \"" +
                           sheet.Name + "\" can not hold cells");
  }
  return manager.GetFileData().WriteKeptSheet(*sheet.KeptPart);
}

// Writes a complete chart sheet, from creating its item to closing the sheet. The tree is filled
// step by step and saved at the very end, after the parts whose ids it names have been written.
void WriteChartsheet(TXc12Manager& manager, TXc12DataWorksheet& sheet) {
  // Rows given to a chart sheet (an append to it) would be lost without a word.
  TXLSCellMMU& cells = sheet.Cells();
  cells.SetIterateRow(-1);
  if (cells.IterateNextRow() && cells.IterateNextCol())
    throw ESpreadsheetCore("The chart sheet \"" + sheet.Name + "\" can not hold cells");
  TXc12FileData& data = manager.GetFileData();
  ssruntime::TOPC_XLSX& container = data.GetContainer();
  ssruntime::TOPCItem& item = container.CreateChartsheet(sheet.Index() + 1);
  data.WriteSheetParts(sheet.SavedParts.get(), item);
  xlsx::TXPGDocXLSX doc;
  doc.Root().Namespaces().AddNameValue("xmlns", std::string(kMainNamespace));
  // The drawing, the legacy drawing and the printer settings are referred to by r:id attributes,
  // which need this prefix declared on the root.
  doc.Root().Namespaces().AddNameValue("xmlns:r", std::string(kRelationshipsNamespace));
  xlsx::TCT_Chartsheet& root = doc.GetChartsheet();
  // The drawing with its charts came back with the kept parts, under the id it was read with.
  if (const TXLSSavedFileDataSheet* kept = sheet.SavedParts.get())
    if (const TXLSSavedFileData* drawing = kept->Parts.FindByRelType(ssruntime::kRelDrawing))
      root.Drawing().SetId(drawing->RelId);
  if (!sheet.LegacyDrawing().IsEmpty())
    root.LegacyDrawing().SetId(WriteVmlDrawing(manager, sheet, item));
  const TXc12PageSetup& setup = sheet.PageSetup;
  if (ssruntime::TMemoryStream* settings = setup.PrinterSettings()) {
    // Rewound so that the settings are copied from their first byte, wherever the last use left
    // the position.
    settings->SetPosition(0);
    root.PageSetup().SetId(container.AddPrinterSettings(item, *settings));
  }
  root.SheetPr().SetPublished(sheet.SheetPr.Published);
  root.SheetPr().SetCodeName(sheet.SheetPr.CodeName);
  if (sheet.SheetPr.TabColor.ColorType != ssruntime::exctUnassigned)
    FillColor(sheet.SheetPr.TabColor, root.SheetPr().TabColor());
  // A chartsheet has one view at least.
  for (int index = 0; index < sheet.SheetViews.Count() || index == 0; ++index) {
    xlsx::TCT_ChartsheetView& view = root.SheetViews().SheetView().Add();
    // Entered only when the model has no views: index 0 is then not below the count of 0, and a
    // single view tied to workbook view 0 is written. With two views the loop runs for 0 and 1 and
    // ends at 2 without coming here.
    if (index >= sheet.SheetViews.Count()) {
      view.SetWorkbookViewId(0);
      break;
    }
    const TXc12SheetView& model = sheet.SheetViews.GetItems(index);
    view.SetTabSelected(model.TabSelected);
    view.SetZoomScale(model.ZoomScale);
    view.SetWorkbookViewId(model.WorkbookViewId);
    view.SetZoomToFit(model.ZoomToFit);
    RestoreElement(model.ExtLst, view.ExtLst());
  }
  RestoreElement(sheet.SheetViewsExtLst, root.SheetViews().ExtLst());
  const TXc12SheetProtection& protection = sheet.SheetProtection;
  // Either form of password, the short one or the hash value, is enough to write the element, even
  // with both flags off. With none of the four set, the sheet gets no protection settings.
  if (protection.Sheet || protection.Objects || protection.Password != 0 ||
      !protection.HashValue.empty()) {
    root.SheetProtection().SetPassword(protection.Password);
    // A chart sheet's protection calls this flag "content", where a worksheet's calls it "sheet".
    root.SheetProtection().SetContent(protection.Sheet);
    root.SheetProtection().SetObjects(protection.Objects);
    root.SheetProtection().SetAlgorithmName(protection.AlgorithmName);
    root.SheetProtection().SetHashValue(protection.HashValue);
    root.SheetProtection().SetSaltValue(protection.SaltValue);
    root.SheetProtection().SetSpinCount(protection.SpinCount);
  }
  const TXc12PageMargins& margins = sheet.PageMargins;
  root.PageMargins().SetLeft(margins.Left);
  root.PageMargins().SetRight(margins.Right);
  root.PageMargins().SetTop(margins.Top);
  root.PageMargins().SetBottom(margins.Bottom);
  root.PageMargins().SetHeader(margins.Header);
  root.PageMargins().SetFooter(margins.Footer);
  // The same element that received the printer settings id above, so the values here are added to
  // it.
  xlsx::TCT_CsPageSetup& page = root.PageSetup();
  // Zero stands for no paper size chosen and is not written.
  if (setup.PaperSize != 0) page.SetPaperSize(static_cast<std::int32_t>(setup.PaperSize));
  page.SetFirstPageNumber(static_cast<std::int32_t>(setup.FirstPageNumber));
  page.SetOrientation(setup.Orientation);
  page.SetUsePrinterDefaults(setup.UsePrinterDefaults);
  page.SetBlackAndWhite(setup.BlackAndWhite);
  page.SetDraft(setup.Draft);
  page.SetUseFirstPageNumber(setup.UseFirstPageNumber);
  page.SetHorizontalDpi(static_cast<std::int32_t>(setup.HorizontalDpi));
  page.SetVerticalDpi(static_cast<std::int32_t>(setup.VerticalDpi));
  page.SetCopies(static_cast<std::int32_t>(setup.Copies));
  const TXc12HeaderFooter& header = sheet.HeaderFooter;
  xlsx::TCT_HeaderFooter& element = root.HeaderFooter();
  element.SetDifferentOddEven(header.DifferentOddEven);
  element.SetDifferentFirst(header.DifferentFirst);
  element.SetScaleWithDoc(header.ScaleWithDoc);
  element.SetAlignWithMargins(header.AlignWithMargins);
  element.SetOddHeader(header.OddHeader);
  element.SetOddFooter(header.OddFooter);
  element.SetEvenHeader(header.EvenHeader);
  element.SetEvenFooter(header.EvenFooter);
  element.SetFirstHeader(header.FirstHeader);
  element.SetFirstFooter(header.FirstFooter);
  // These elements were kept as they were read and are put back without going through model
  // fields.
  RestoreElement(sheet.ChartsheetCustomViews, root.CustomSheetViews());
  RestoreElement(sheet.LegacyDrawingHF, root.LegacyDrawingHF());
  RestoreElement(sheet.Picture, root.Picture());
  RestoreElement(sheet.ChartsheetWebPublishItems, root.WebPublishItems());
  RestoreElement(sheet.ExtLst, root.ExtLst());
  // Must come before the save, so that the root declares the prefixes which the restored elements
  // may use.
  RestoreDeclarations(sheet.Declarations, doc.Root().Namespaces());
  std::unique_ptr<ssruntime::TStream> stream = container.CreateItemStream(item);
  doc.SaveToStream(*stream, typeid(xlsx::TCT_Chartsheet));
  container.CloseWriteStream(item, std::move(stream));
  // The item is a sheet of its own, opened by CreateChartsheet, so it is ended with CloseSheet and
  // not with CloseItem as the dependent parts are.
  container.CloseSheet();
}

}  // namespace sscore
