// Turns the in-memory workbook into an XLSX package on a stream: the package parts in their zip
// order (core properties, app properties, styles, sheets, shared strings, workbook, theme, then
// the content types and relationships), each filled into the element classes of one SpreadsheetML
// document, one part at a time. Rows, cells and shared strings stream through one reused item
// each, so memory does not grow with the number of cells.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ssruntime {
class TOPCItem;
class TSpillFile;
class TStream;
class TXpgWriteXML;
}  // namespace ssruntime
namespace spreadsheetml::xpgParserXLSX {
class TXPGDocXLSX;
class TCT_Row;
class TCT_Cell;
class TCT_Rst;
class TCT_Col;
class TCT_MergeCell;
}  // namespace spreadsheetml::xpgParserXLSX

namespace sscore {

class TXc12Manager;
class TXLSWorkbook;
class TXLSWorksheet;

// The text of a number cell's value: the shortest text that reads back to the same double, '.'
// as the point, fixed notation for 1E-4 <= |x| < 1E15, else mantissa "E" exponent (1E-5,
// 1.5E15), a negative zero "-0.0". Independent of the process's locale and format settings.
std::string XLSXNumberText(double value);
// The same text into out, for a writer that puts it straight into its buffer; returns its
// length. A whole number, the most common value, is written from its integer.
constexpr std::size_t kXLSXNumberRoom = 32;  // "-" 17 digits "." "E-324" and more
std::size_t XLSXNumberChars(double value, std::span<char, kXLSXNumberRoom> out);

class TXLSWriteXLSX {
 public:
  TXLSWriteXLSX(TXc12Manager& manager, TXLSWorkbook& workbook);
  ~TXLSWriteXLSX();
  TXLSWriteXLSX(const TXLSWriteXLSX&) = delete;
  TXLSWriteXLSX& operator=(const TXLSWriteXLSX&) = delete;

  // A macro workbook (.xlsm) gets the macro-enabled main content type.
  void SetMacroEnabled(bool value) { FMacroEnabled = value; }
  // Writes the whole package; raises on failure (the stream then holds an incomplete package).
  // A sheet whose rows were written out (WriteOutRows) takes them back from the temporary file;
  // cells given to it after that raise rather than being lost.
  void SaveToStream(ssruntime::TStream& stream);
  // Moves the rows of a finished worksheet out of memory: renders its rows as the sheet part
  // will hold them into a temporary file (deflated) and empties its cell store; the shared
  // strings and formats its cells use keep their places. False, with nothing changed, for a
  // sheet whose rows depend on what may still change: a chart sheet, one with formulas or
  // with cell attributes kept from a read file, one finished already. Raises when no
  // temporary file can be made (the sheet then keeps its cells) or it can not be written (the
  // sheet can then not be written any more).
  bool WriteOutRows(TXLSWorksheet& sheet);
  // As WriteOutRows, but the sheet goes on taking cells in the rows after those written out;
  // they follow them in the sheet part, from the cell store or from a later call. The rows go
  // on into one deflate stream that stays open between calls, deflate running on a second
  // thread, so a sheet filled row by row is rendered and deflated while it is filled. False,
  // with nothing changed, where WriteOutRows is false. Raises when the cells start at or
  // before a row written out already or no temporary file can be made (nothing changed), or
  // when the file can not be written (the sheet can then not be written any more).
  bool WriteOutRowsSoFar(TXLSWorksheet& sheet);

 private:
  void WriteAppProperties();
  void WriteStyles();
  void WriteWorksheet(TXLSWorksheet& sheet);
  // The sheet's drawing part with its pictures and charts (XLSWriteDrawing5.cpp); the new
  // relationship id, empty when the drawing holds nothing.
  std::string WriteDrawing(TXLSWorksheet& sheet, ssruntime::TOPCItem& sheetItem);
  void WriteSharedStrings();
  void WriteWorkbook();
  // Serialises the document element of that class into a new part under the item and closes it;
  // writer, when given, is the one the part is written with (producers that write some items
  // straight into it).
  void SavePart(ssruntime::TOPCItem& item, const std::type_info& rootClass,
                ssruntime::TXpgWriteXML* writer = nullptr);
  void SetMainNamespace(bool withRelationships);

  // Producers of the streamed lists.
  void NextRow(spreadsheetml::xpgParserXLSX::TCT_Row* row, bool& more);
  void NextCell(spreadsheetml::xpgParserXLSX::TCT_Cell* cell, bool& more);
  // Direct write: rows and cells asked from the manager's write-cell event.
  void NextRowDirect(spreadsheetml::xpgParserXLSX::TCT_Row* row, bool& more);
  void NextCellDirect(spreadsheetml::xpgParserXLSX::TCT_Cell* cell, bool& more);
  // Plain texts go straight into the writer; the item takes the first other entry.
  void NextString(spreadsheetml::xpgParserXLSX::TCT_Rst* item, bool& more,
                  ssruntime::TXpgWriteXML& writer);
  void NextCol(spreadsheetml::xpgParserXLSX::TCT_Col* col, bool& more);
  void NextMergedCell(spreadsheetml::xpgParserXLSX::TCT_MergeCell* merged, bool& more);
  // Hands the rows of the cell store to the sheet's open stream (made first when there is
  // none), rendered and deflated on threads of their own, and empties the store; finish also
  // ends the stream and the sheet.
  bool MoveRowsOut(TXLSWorksheet& sheet, bool finish);
  // The temporary file for a sheet's rows: the one the other sheets use, unless an open stream
  // of theirs is writing into it.
  std::shared_ptr<ssruntime::TSpillFile> RowsFile() const;
  // The rows written out of a sheet, from their temporary file.
  void CopyWrittenRows(TXLSWorksheet& sheet, ssruntime::TXpgWriteXML& writer);

  TXc12Manager& FManager;
  TXLSWorkbook& FWorkbook;
  bool FMacroEnabled = false;
  std::unique_ptr<spreadsheetml::xpgParserXLSX::TXPGDocXLSX> FDoc;
  TXLSWorksheet* FSheet = nullptr;      // the sheet being written
  ssruntime::TStream* FPart = nullptr;  // the stream of the part being saved (SavePart)
  int FItemCursor = 0;
  int FItemLimit = 0;
  std::string FStringElement;  // the bytes of one plain shared string (NextString)
  int FMergeCursor = 0;
  // The relationship ids of the sheets kept whole (dialog and macro sheets), by sheet index;
  // empty for the others.
  std::vector<std::string> FKeptSheetIds;
  // Sheets listed without a part, as the read workbook listed them (WithoutPart, still empty).
  std::vector<bool> FPartlessSheets;
};

}  // namespace sscore
