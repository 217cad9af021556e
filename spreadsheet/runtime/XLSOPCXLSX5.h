// The package of a SpreadsheetML file: an OPC container that knows the part kinds of a
// workbook, with their part names, relationship types and content types (ECMA-376,
// transitional), and remembers the workbook, current sheet, drawing and table while the XLSX
// reader or writer walks the package.
#pragma once

#include "spreadsheet/runtime/XLSOPC5.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ssruntime {

// Relationship types.
inline constexpr std::string_view kRelOfficeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr std::string_view kRelWorksheet =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
inline constexpr std::string_view kRelChartsheet =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet";
// Sheets the workbook keeps as read: dialog sheets and (international) macro sheets.
inline constexpr std::string_view kRelDialogsheet =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/dialogsheet";
inline constexpr std::string_view kRelMacrosheet =
    "http://schemas.microsoft.com/office/2006/relationships/xlMacrosheet";
inline constexpr std::string_view kRelIntlMacrosheet =
    "http://schemas.microsoft.com/office/2006/relationships/xlIntlMacrosheet";
inline constexpr std::string_view kRelSharedStrings =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
inline constexpr std::string_view kRelStyles =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
inline constexpr std::string_view kRelConnections =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/connections";
inline constexpr std::string_view kRelExternalLink =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/externalLink";
inline constexpr std::string_view kRelExternalLinkPath =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/externalLinkPath";
inline constexpr std::string_view kRelPivotCacheDefinition =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/pivotCacheDefinition";
inline constexpr std::string_view kRelPivotCacheRecords =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/pivotCacheRecords";
inline constexpr std::string_view kRelDrawing =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing";
inline constexpr std::string_view kRelVmlDrawing =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing";
inline constexpr std::string_view kRelComments =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments";
inline constexpr std::string_view kRelTable =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/table";
inline constexpr std::string_view kRelQueryTable =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/queryTable";
inline constexpr std::string_view kRelPivotTable =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/pivotTable";
inline constexpr std::string_view kRelChart =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart";
inline constexpr std::string_view kRelImage =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
inline constexpr std::string_view kRelHyperlink =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
inline constexpr std::string_view kRelPrinterSettings =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/printerSettings";
inline constexpr std::string_view kRelExtendedProperties =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties";
inline constexpr std::string_view kRelTheme =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme";
inline constexpr std::string_view kRelCalcChain =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain";
inline constexpr std::string_view kRelCoreProperties =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
inline constexpr std::string_view kRelChartStyle =
    "http://schemas.microsoft.com/office/2011/relationships/chartStyle";
inline constexpr std::string_view kRelChartColorStyle =
    "http://schemas.microsoft.com/office/2011/relationships/chartColorStyle";
inline constexpr std::string_view kPackageRelationshipsNamespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";

class TOPC_XLSX : public TOPCContainer {
 public:
  TOPC_XLSX();

  // Reads the package and finds its workbook: "Can not find workbook in OPC" when the root has
  // no officeDocument relationship, "More than one workbook in OPC" for several. The workbook's
  // calculation chain counts as read (it is never written back).
  void Open(TStream& stream, bool usePlatformZip) override;
  // Every part counter starts again at 1 in the new package.
  void OpenWrite(TStream& stream, bool usePlatformZip) override;
  void Close() override;
  void Clear();

  // Writing. Each returns the new item (an existing one for a target its parent already has).
  // Raises "OPC workbook is open" when the package has a workbook. A macro workbook (.xlsm)
  // gets the macro-enabled main content type.
  TOPCItem& CreateWorkbook(bool macroEnabled = false);
  TOPCItem& CreateWorksheet(int number);
  TOPCItem& CreateChartsheet(int number);
  // Raise "OPC Workbook is not open." without a workbook, as every part under it does.
  TOPCItem& CreateSharedStrings();
  TOPCItem& CreateStyles();
  TOPCItem& CreateConnections();
  TOPCItem& CreateExternalLink(int number);
  TOPCItem& CreatePivotCacheDefinition(TOPCItem* parent, int number);
  TOPCItem& CreatePivotCacheRecords(TOPCItem& parent, int number);
  TOPCItem& CreateDrawing(TOPCItem& sheet, int number);
  TOPCItem& CreateVmlDrawing(TOPCItem& sheet, int number);
  TOPCItem& CreateComments(TOPCItem& sheet, int number);
  TOPCItem& CreateTable(TOPCItem& sheet);
  TOPCItem& CreateQueryTable(TOPCItem& table);
  // Under the current sheet / drawing: "OPC Sheet is not open." / "OPC Drawing is not open."
  // without one.
  TOPCItem& CreatePivotTable();
  TOPCItem& CreateChart();
  TOPCItem& CreateChartStyle(TOPCItem& chart);
  TOPCItem& CreateChartColors(TOPCItem& chart);
  TOPCItem& CreateImage(int number, std::string_view extension);
  TOPCItem& AddHyperlink(TOPCItem& sheet, std::string_view target);
  TOPCItem& AddExternalLinkPath(TOPCItem& item, std::string_view target);
  // Writes stream as the part at once and closes it; returns the relationship id.
  std::string AddPrinterSettings(TOPCItem& parent, TStream& stream);
  TOPCItem& AddDocPropsCore(TStream& stream);
  TOPCItem& AddDocPropsApp(TStream& stream);
  TOPCItem& AddTheme(TStream& stream, int number);
  void CloseSheet();
  void CloseDrawing();
  void CloseTable();

  // Reading. Streams belong to the caller; nil where a missing part is optional.
  std::unique_ptr<TStream> ReadWorkbook();
  std::unique_ptr<TStream> ReadStyles();
  std::unique_ptr<TStream> ReadSharedStrings();
  std::unique_ptr<TStream> ReadConnections();
  std::unique_ptr<TStream> ReadDocPropsCore();
  // The sheet becomes current and stays open; "Can not find worksheet in OPC" when missing.
  std::unique_ptr<TStream> OpenWorksheet(std::string_view id);
  std::unique_ptr<TStream> OpenChartsheet(std::string_view id);
  // Whether the sheet's relationship leads to a part the package holds.
  bool HasSheetPart(std::string_view id) const;
  bool IsChartsheet(std::string_view id) const;
  // A dialog sheet or macro sheet: read by no reader, kept whole.
  bool IsKeptSheet(std::string_view id) const;
  std::string GetSheetRelTarget(std::string_view sheetId, std::string_view id) const;
  std::unique_ptr<TStream> ReadSheetComments(std::string_view id);
  std::unique_ptr<TStream> OpenDrawing(std::string_view id);
  std::unique_ptr<TStream> OpenTable(std::string_view id);
  std::unique_ptr<TStream> ReadVmlDrawing(std::string_view id);
  std::unique_ptr<TStream> ReadPrinterSettings(std::string_view id);
  std::unique_ptr<TStream> ReadPivotTable(std::string_view id);
  bool GetPivotTableIds(std::vector<std::string>& list) const;
  // The query table of the current table (a table part has at most one).
  std::unique_ptr<TStream> ReadQueryTable();
  std::unique_ptr<TStream> ReadChart(std::string_view id);
  TOPCItem& OpenChartItem(std::string_view id);
  std::unique_ptr<TStream> ReadChartStyle(TOPCItem& chart, std::string_view id);
  std::unique_ptr<TStream> ReadChartColors(TOPCItem& chart, std::string_view id);
  std::unique_ptr<TStream> ReadImage(std::string_view id, std::string& target);
  bool GetImageIds(std::vector<std::string>& list) const;
  std::unique_ptr<TStream> ReadPivotCacheDefinition(std::string_view id);
  std::unique_ptr<TStream> ReadPivotCacheRecords(std::string_view definitionId,
                                                 std::string_view recordsId);
  std::unique_ptr<TStream> ReadExternalLink(std::string_view id);
  std::unique_ptr<TStream> GetItemStream(TOPCItem& item) { return OpenItemStream(item); }

  TOPCItem* Workbook() const { return FWorkbook; }
  TOPCItem* CurrentSheet() const { return FCurrentSheet; }
  TOPCItem* CurrentDrawing() const { return FCurrentDrawing; }
  // A tool walking the package on its own names the drawing whose charts and pictures are
  // read or written next (null for none).
  void SetCurrentDrawing(TOPCItem* drawing) { FCurrentDrawing = drawing; }
  TOPCItem* CurrentTable() const { return FCurrentTable; }

 private:
  TOPCItem& CheckWorkbookOpen() const;
  TOPCItem& CheckSheetOpen() const;
  TOPCItem& CheckDrawingOpen() const;
  TOPCItem& CheckTableOpen() const;
  std::unique_ptr<TStream> ReadAndClose(TOPCItem* item);
  TOPCItem& OpenOrFail(TOPCItem& parent, std::string_view relType, std::string_view id,
                       const std::string& message);

  TOPCItemList FSearch;
  TOPCItem* FWorkbook = nullptr;
  TOPCItem* FCurrentSheet = nullptr;
  TOPCItem* FCurrentDrawing = nullptr;
  TOPCItem* FCurrentTable = nullptr;
  int FPrinterSettingsCount = 0;
  int FChartCount = 0;
  int FTableCount = 0;
  int FQueryTableCount = 0;
  int FPivotTableCount = 0;
};

}  // namespace ssruntime
