// The parts a sheet refers to besides its cells, read and written for the XLSX reader and
// writer: comments with the note shapes of the legacy VML drawing, tables with their query
// tables, pivot tables, and chartsheets.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace spreadsheetml::xpgParserXLSX {
class TCT_AutoFilter;
class TCT_SortState;
class TCT_Worksheet;
}  // namespace spreadsheetml::xpgParserXLSX

namespace ssruntime {
class TOPCItem;
class TXpgDOMNode;
}  // namespace ssruntime

namespace sscore {

class TXc12AutoFilter;
class TXc12DataStyleSheet;
class TXc12DataWorksheet;
class TXc12Manager;
class TXc12SortState;

// What the sub-part readers report to the workbook reader.
struct TSubPartEvents {
  // Content that writing the workbook back would lose (its name).
  std::function<void(const std::string& what)> NotWritable;
  // An invalid item skipped (its description).
  std::function<void(const std::string& what)> Skip;
  // The error event of a part's document (unknown content): the part's name and the message.
  std::function<void(const std::string& part, const std::string& message)> XmlError;
};

inline constexpr std::string_view kVmlNamespace = "urn:schemas-microsoft-com:vml";
inline constexpr std::string_view kOfficeNamespace = "urn:schemas-microsoft-com:office:office";
inline constexpr std::string_view kExcelNamespace = "urn:schemas-microsoft-com:office:excel";

// --- XLSReadSheetSubParts5.cpp ------------------------------------------------------------------

// While the worksheet part is the container's current sheet: its legacy drawing (kept as a
// DOM), its tables and its pivot tables.
void ReadWorksheetSubParts(TXc12Manager& manager, TXc12DataWorksheet& sheet,
                           const spreadsheetml::xpgParserXLSX::TCT_Worksheet& root,
                           const TSubPartEvents& events);
// After the worksheet part is closed: the comments part, then the note shapes taken out of the
// legacy drawing into their comments.
void ReadSheetComments(TXc12Manager& manager, TXc12DataWorksheet& sheet,
                       const TSubPartEvents& events);
// The chartsheet part of the sheet: properties, views, protection, page settings; its drawing
// stays a kept part under the sheet.
void ReadChartsheet(TXc12Manager& manager, TXc12DataWorksheet& sheet, const TSubPartEvents& events);
// The namespace a VML element's prefix stands for: declared on the element or an ancestor, else
// the usual one of the prefixes v, o and x. Makers choose their own prefixes ("ns0:shape").
std::string VmlNamespace(const ssruntime::TXpgDOMNode& node);
bool IsVmlElement(const ssruntime::TXpgDOMNode& node, std::string_view space,
                  std::string_view local);
// The first child of that namespace and local name; null when none (or no node).
ssruntime::TXpgDOMNode* VmlChild(ssruntime::TXpgDOMNode* node, std::string_view space,
                                 std::string_view local);

// --- XLSWriteSheetSubParts5.cpp -----------------------------------------------------------------

// Under the sheet's item, after its kept parts and before the sheet part itself: the legacy
// drawing with the note shapes, the comments, the tables and the pivot tables; the worksheet
// root gets its references to them.
void WriteWorksheetSubParts(TXc12Manager& manager, TXc12DataWorksheet& sheet,
                            ssruntime::TOPCItem& sheetItem,
                            spreadsheetml::xpgParserXLSX::TCT_Worksheet& root);
// The whole chartsheet part of the sheet at that index, with its kept parts.
void WriteChartsheet(TXc12Manager& manager, TXc12DataWorksheet& sheet);
// A dialog or macro sheet, as read, with the parts it relates; its new relationship id. Raises
// when cells were given to it.
std::string WriteKeptSheet(TXc12Manager& manager, TXc12DataWorksheet& sheet);

}  // namespace sscore
