// Loads an XLSX package into the in-memory workbook: styles (number formats and cell formats),
// shared strings, the workbook part's sheet list and date system, then every worksheet's rows,
// cells, columns and merged areas. Rows and cells stream through the element classes' reused
// items straight into the cell store. Input from the file is checked before it is used: an
// invalid index or position is skipped with warning 2002, and nothing is allocated by a count
// read from the file. Parts no step reads are kept to be written back.
#pragma once

#include "spreadsheet/core/model/Xc12KeptXml5.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace spreadsheetml::xpgParserXLSX {
class TCT_Row;
class TCT_Cell;
class TCT_Rst;
class TCT_Col;
class TCT_MergeCell;
class TCT_Worksheet;
}  // namespace spreadsheetml::xpgParserXLSX

namespace ssruntime {
class TStream;
}

namespace sscore {

class TXc12Manager;
class TXc12DataWorksheet;
class TXLSFormulaHelper;
class TXLSReadFormulas;
struct TSubPartEvents;

// Warning code of an item of the file that was skipped.
inline constexpr int kWarningInvalidItem = 2002;
// Warning code of content a part's document does not know (skipped).
inline constexpr int kWarningXmlRead = 2001;
// The last row and column a sheet can hold (0-based).
inline constexpr int kMaxReadRow = 1048575;
inline constexpr int kMaxReadCol = 16383;

// An ISO-8601 date, date-time or time ("2024-02-29", "2024-02-29T13:45:30.5", "13:45") as a
// serial number of the date system (1904 when date1904); false when the text is not one.
bool IsoDateToSerial(std::string_view text, bool date1904, double& serial);

class TXLSReadXLSX {
 public:
  explicit TXLSReadXLSX(TXc12Manager& manager);
  ~TXLSReadXLSX();
  TXLSReadXLSX(const TXLSReadXLSX&) = delete;
  TXLSReadXLSX& operator=(const TXLSReadXLSX&) = delete;

  // Reads the whole package into the manager's model (which the caller gave empty).
  void LoadFromStream(ssruntime::TStream& stream);

  // What the file holds that the workbook cannot write back yet (drawings, hyperlinks, defined
  // names, any element the reader does not know), in the order met; empty when nothing.
  const std::string& NotWritable() const { return FNotWritable; }

  std::uint32_t CellsRead() const { return FCellsRead; }
  std::uint32_t RowsRead() const { return FRowsRead; }

 private:
  void ReadStyles();
  void ReadSST();
  void ReadWorkbook();
  void ReadSheets();
  void KeepWorkbookLinks();
  void ReadWorksheet(TXc12DataWorksheet& sheet);
  void KeepForeign(const spreadsheetml::xpgParserXLSX::TCT_Worksheet& root,
                   TXc12DataWorksheet& sheet);
  // The sheet's drawing part (XLSReadDrawing5.cpp).
  void ReadDrawing(TXc12DataWorksheet& sheet, const std::string& relId);
  void ReadDrawingImages(const std::string& drawingPartName);

  void ReadRow(spreadsheetml::xpgParserXLSX::TCT_Row& row);
  void ReadCell(spreadsheetml::xpgParserXLSX::TCT_Cell& cell);
  // The cell's position from its r, else the one after the previous cell of the row; false
  // (reported) for a position outside the sheet.
  bool CellPosition(const spreadsheetml::xpgParserXLSX::TCT_Cell& cell, int& col, int& row);
  // Direct read: row ends only (no row attributes are kept).
  void ReadRowDirect(spreadsheetml::xpgParserXLSX::TCT_Row& row);
  // Direct read: the cell's value (and formula text) goes to the manager's event cell and the
  // read-cell event; nothing is stored.
  void ReadCellDirect(spreadsheetml::xpgParserXLSX::TCT_Cell& cell);
  bool ReadFormulaCell(spreadsheetml::xpgParserXLSX::TCT_Cell& cell, int col, int row, int xf);
  void KeepRowForeign(const TXc12ForeignAttributes& items);
  void StoreRichInlineString(const spreadsheetml::xpgParserXLSX::TCT_Rst& item, int col, int row,
                             int xf);
  void SetFormulaResult(TXLSFormulaHelper& formula, spreadsheetml::xpgParserXLSX::TCT_Cell& cell);
  void ReadCol(spreadsheetml::xpgParserXLSX::TCT_Col& col);
  void ReadMergeCell(spreadsheetml::xpgParserXLSX::TCT_MergeCell& merged);
  // Starts the row the next cell or row end belongs to: its r, else the previous one + 1.
  void BeginRow(const spreadsheetml::xpgParserXLSX::TCT_Row& row);
  bool ValidXF(std::int32_t xf) const;
  int CheckedXF(std::int32_t xf, std::string_view where);
  void Skip(const std::string& what);
  // Records content that would be lost by writing the workbook back.
  void NoteNotWritable(const std::string& what);
  // The error event of a part's document: unknown content is reported as warning 2001 and, for
  // the workbook and worksheet parts, noted as not writable.
  // An XML error of part (empty when not known); noted: an unknown element of it is content
  // that writing back would lose.
  void OnXmlError(const std::string& part, const std::string& message, bool noted);
  // The sheet sub-part readers report through these.
  TSubPartEvents SubPartEvents();

  TXc12Manager& FManager;
  std::string FNotWritable;
  std::unique_ptr<TXLSReadFormulas> FFormulas;
  TXc12DataWorksheet* FSheet = nullptr;
  const spreadsheetml::xpgParserXLSX::TCT_Row* FRowItem = nullptr;  // the row being parsed
  bool FDate1904 = false;
  int FFileStrings = 0;  // the shared strings the file holds
  std::uint32_t FCellsRead = 0;
  std::string FSheetPart;  // the part of the sheet being read, for messages
  // What the workbook's kept elements of other namespaces are, for messages: before the sheets
  // and after them ("element 'mc:AlternateContent'"), empty for none.
  std::vector<std::string> FWorkbookKeptNames;
  std::uint32_t FRowsRead = 0;
  // The row being read: -1 before the first; FRowOpen after its first cell until its end.
  int FRow = -1;
  int FCol = -1;
  bool FRowOpen = false;
  bool FRowValid = true;
  int FLastRow = -1;  // the used area as the cells give it
  int FLastCol = -1;
  int FFirstRow = -1;
  int FFirstCol = -1;
  // The sheet's distinct sets of row attributes of other namespaces, and the last one used.
  std::map<TXc12ForeignAttributes, std::uint32_t> FRowForeignSets;
  std::uint32_t FLastRowForeign = 0;
};

}  // namespace sscore
