// Writes an xls document and the workbook model behind it as a BIFF8 workbook stream in a
// compound file. The globals and every sheet's record list are walked in order: records the
// engine understands are generated from the model at their places, the placeholders become the
// blocks they stand for, and every other record is written back exactly as it was read.
#pragma once

#include "spreadsheet/core/model/Xc12SheetPrint5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sscore {
class TXLSCellMMU;
struct TXLSCellItem;
class TXc12DataWorksheet;
class TXc12DefinedName;
class TXLSFormulaHelper;
class TXc12Manager;
}  // namespace sscore
namespace ssruntime {
class TStream;
}

namespace ssxls {

class TBIFF5;
struct TChartSheet;
struct TChartFontMap;
class TBaseRecordStorage;
class TRecordStorageSheet;
struct TBIFFRecord;
class TSheet;
struct TSupBook;
class TXLSStream;
struct TBIFFRecord;
struct TRawName;
struct TKeptFormula;
struct TWrittenCells;

// Why a cell of the BIFF5 workbook can not hold the text (a character outside its code page,
// more bytes than a cell record holds); empty when it can, and for other editions.
std::string Biff5CellTextRefusal(TBIFF5& document, const std::string& text);

// "Error on writing record # %d\r" followed by the failure's own message.
std::string WriteRecordErrorMessage(int recordNumber, const std::string& message);

// Encodes a double as an RK value when the RK forms hold it exactly: the high 30 bits of the
// double, or a 30-bit integer, each optionally divided by 100 on reading.
[[nodiscard]] bool EncodeRK(double value, std::uint32_t& rk);

class TXLSWriteBIFF {
 public:
  explicit TXLSWriteBIFF(TBIFF5& document);
  ~TXLSWriteBIFF();
  TXLSWriteBIFF(const TXLSWriteBIFF&) = delete;
  TXLSWriteBIFF& operator=(const TXLSWriteBIFF&) = delete;

  // The whole write; stream nullptr writes the document's file name. Nothing is written when
  // the write fails.
  void SaveToStream(ssruntime::TStream* stream);
  // Raises what SaveToStream would refuse before writing a cell: a workbook older than BIFF5,
  // a BIFF5 workbook's password and changed names, sheet names an xls file can not hold, and
  // the formulas of a BIFF5 workbook that its tokens can not carry. Nothing is written and the
  // document stays as it is, so a caller learns it before doing work the write would throw away.
  void CheckWritable();
  // Moves the rows the cell store of the worksheet at index holds out of memory: renders them as
  // the sheet's cell block will hold them (their ROW records, then their cell records) into a
  // temporary file that the next write copies them from, and empties the store; the shared
  // strings and formats of the cells keep their places. With finish the sheet takes no more
  // cells; without, cells of rows after those written out may follow (a row block of their
  // own). False, with nothing changed, for a sheet whose rows depend on what may still change
  // or that the document does not hold in step: a chart sheet, one with formulas, one of a
  // BIFF5 workbook, one finished already. Raises with the cell named for a cell an xls sheet
  // can not hold (nothing changed), and when the temporary file can not be made (nothing
  // changed) or written (the sheet can then not be written any more).
  bool WriteOutRows(int sheetIndex, bool finish);

 private:
  // One BOUNDSHEET entry, in file order.
  struct TBoundsheet {
    bool Chart = false;  // a chart sheet, or another sheet kept as read
    int Index = 0;       // model sheet index, or chart-sheet index
    std::string Name;
    std::uint8_t Hidden = 0;
    std::int64_t Position = -1;  // stream position of the record's BOF-offset field
    std::uint8_t SheetType = 0;  // as BOUNDSHEET writes it
  };
  // A model sheet and the record list that goes with it.
  struct TSheetPlan {
    sscore::TXc12DataWorksheet* Model = nullptr;
    TSheet* Sheet = nullptr;                        // the document's, when the sheet was read
    std::unique_ptr<TRecordStorageSheet> Defaults;  // a list for a sheet that has none
    TRecordStorageSheet* Records = nullptr;
    int BoundsheetIndex = -1;
  };

  // Driver and records of the globals (BIFF_Write5.cpp).
  void PlanSheets();
  void WriteGlobals();
  void WriteGlobalRecord(const TBIFFRecord& record);
  void WriteSheet(std::size_t planIndex);
  void WriteSheetRecord(const TBIFFRecord& record);
  void WriteChartSheet(TChartSheet& chart, std::size_t entry);
  void PatchPosition(std::size_t entry);
  void WriteRecord(std::uint16_t id, const std::vector<std::uint8_t>& data);
  void WriteStored(const TBIFFRecord& record);
  void WriteTABID();
  void WriteFILEPASS(const TBIFFRecord& bof);
  void WriteWINDOW1(const TBIFFRecord& stored);
  void WriteBOUNDSHEETs();
  void CheckEdition() const;
  // Raises for a sheet name the file can not hold (its bytes in a BIFF5 workbook's code page).
  void CheckSheetName(const TBoundsheet& entry) const;

  // Sheet settings, window and hyperlinks from the model sheet (BIFF_WriteSettings5.cpp).
  // False when the record is none of them.
  bool WriteSettingRecord(const TBIFFRecord& record);
  void WriteSETUP();
  void WriteSheetProtection();
  void WriteSHEETPROTECTION();
  void WriteWINDOW2(const TBIFFRecord& stored);
  void WritePageBreaks(std::uint16_t id, const sscore::TXc12PageBreaks& breaks, int maxPosition,
                       int maxExtent);
  void WriteHeaderText(std::uint16_t id, const std::string& text);
  void WriteWindowRecords();
  void WriteHLINKs();

  // Cells, rows and columns (BIFF_WriteCells5.cpp).
  void WriteDIMENSIONS();
  void WriteCOLINFOs();
  void WriteROWs(sscore::TXLSCellMMU& cells);
  void WriteCells(sscore::TXLSCellMMU& cells);
  // Whether the shared string at index is longer than an xls cell holds (its cell's write then
  // fails, naming it).
  bool LongString(int index) const;
  // Rows written out before the workbook (BIFF_WriteOutRows5.cpp): null when none.
  static const TWrittenCells* WrittenCellsOf(const TSheetPlan& plan);
  // The blocks of the current sheet's rows written out, copied into the workbook stream.
  void WriteWrittenCells();
  void WriteFormula(int col, int row, int xf);
  void WriteFormulaTokens(int col, int row, const sscore::TXLSFormulaHelper& helper,
                          std::vector<std::uint8_t>& data);
  void WriteTABLE(const sscore::TXLSFormulaHelper& helper);
  void WriteMERGEDCELLS();
  // Validations, conditional formats and the autofilter of the xls sheet
  // (BIFF_WriteSheetFeatures5.cpp).
  void WriteCondFmts();
  void WriteValidations();
  void WriteAutoFilters();
  void WriteRecords(const std::vector<TBIFFRecord>& records);
  std::uint16_t MapXF(int xf) const;
  void FlushRK(int row);
  void FlushBlanks(int row);
  // Names the cell in messages: "A1 of sheet \"Data\"".
  std::string CellName(int col, int row) const;

  // Workbook tables (BIFF_WriteTables5.cpp).
  void WriteFONTs();
  void WriteFORMATs();
  void WriteXFs();
  void WriteSTYLEs();
  void WritePALETTE();
  void WriteSST();
  void WriteNames();
  // Sheet numbers of the file read (BOUNDSHEET order) to their places in the file written,
  // after PlanSheets; kSheetGone for a sheet that went.
  static constexpr int kSheetGone = 0xFFFF;
  void PlanReadSheetPlaces();
  int PlaceOfReadSheet(int sheet) const;
  // A workbook read as BIFF5 written in that format (BIFF_WriteBiff5.cpp).
  bool Biff5() const;
  void CheckBiff5Content();
  // Every formula of the workbook in its BIFF5 form, or the refusal naming its cell.
  void CheckBiff5Formulas();
  std::string Biff5Text(const std::string& text, const std::string& where) const;
  bool WriteBiff5GlobalRecord(const TBIFFRecord& record);
  bool WriteBiff5SheetRecord(const TBIFFRecord& record);
  void WriteFormatsBiff5();
  void WriteXFsBiff5();
  // An 8-bit count and the text in the workbook's code page (at most 255 bytes).
  void PutBiff5Text(std::vector<std::uint8_t>& data, const std::string& text,
                    const std::string& what) const;
  // BIFF8 tokens and array constants of a formula in their BIFF5 form, or the refusal naming
  // the cell.
  std::vector<std::uint8_t> Biff5Formula(const std::uint8_t* tokens, std::size_t tokenLength,
                                         std::size_t arrayLength, int col, int row,
                                         std::size_t& biff5TokenLength) const;
  void WriteSTRINGBiff5(const std::string& text, int col, int row);
  // A worksheet's EXTERNCOUNT and EXTERNSHEET records: entry i names the sheet of BOUNDSHEET i,
  // which the 3-D references of its formulas name by -(i + 1); the entries of the sheet's table
  // as read that name no sheet of this workbook (add-ins, other workbooks) follow, each with its
  // EXTERNNAME and cached-cell records (BIFF_WriteBiff5Kept.cpp). The workbook's own table, which
  // the defined names count in, is written the same way in the globals.
  void WriteBiff5SheetTable();
  // One entry of an EXTERNSHEET table as read.
  struct TTableEntry {
    const TBIFFRecord* Sheet = nullptr;
    bool Own = false;  // names a sheet of this workbook
    std::vector<const TBIFFRecord*> Dependents;
  };
  std::vector<TTableEntry> ReadSheetTable() const;
  static std::vector<TTableEntry> ReadBiff5Table(const TBaseRecordStorage& records);
  void WriteBiff5Table(const std::vector<TTableEntry>& read);
  // The place (1-based) in the table written of entry read (1-based) of the table read; 0 for
  // none (an entry that names a sheet of this workbook, or one the table does not have).
  int Biff5TableIndex(const std::vector<TTableEntry>& table, int read) const;
  // Tokens kept as read brought up to date with what they point at: 3-D references to this
  // workbook's sheets follow the sheets to their places (a sheet gone makes them reference
  // errors) and, when the table they count in is written (tableWritten), name the entry of
  // their first sheet; entries of that table as read (table) take their places in the table
  // written. Strict (a cell's formula): false where a token can not stay right, a name token
  // while defined names went or an entry the table written does not give. Otherwise (names,
  // chart series) name tokens follow their names to the places written, a name gone pointing
  // past the last one, and an entry not found stays as read.
  bool UpdateBiff5Tokens(std::uint8_t* tokens, std::size_t length,
                         const std::vector<TTableEntry>& table, bool tableWritten,
                         bool strict) const;
  // A NAME record read, up to date for the file written.
  std::vector<std::uint8_t> Biff5NameRecord(const TRawName& raw,
                                            const std::vector<std::uint8_t>& data) const;
  // A chart's AI record (series values, categories, titles) whose formula follows its sheets;
  // inSheet: an embedded chart of the current sheet, else a chart sheet.
  void WriteBiff5ChartAI(const std::vector<std::uint8_t>& data, bool inSheet);
  // The formula kept from the file for the cell, when the cell still holds its result.
  const TKeptFormula* KeptFormulaAt(int col, int row, const sscore::TXLSCellItem& item) const;
  // Its tokens for the file written, or the refusal naming the cell.
  std::vector<std::uint8_t> KeptBiff5Tokens(const TKeptFormula& kept, int col, int row) const;
  void WriteKeptFormula(const TKeptFormula& kept, int col, int row, std::uint16_t xf);
  void WriteBiff5PageBreaks(std::uint16_t id, const sscore::TXc12PageBreaks& breaks,
                            int maxPosition);
  void WriteBiff5HeaderText(std::uint16_t id, const std::string& text, const std::string& what);
  void WriteLABEL(std::vector<std::uint8_t>& data, int col, int row, int sstIndex);
  // XCT and CRN records: the cached cells of a book's sheets, as read.
  void WriteCachedRows(const TSupBook& book);
  // The drawing layer (BIFF_WriteDrawing5.cpp).
  void WriteDrawingGroup();
  void WriteDrawing(const TSheet& sheet);
  std::uint16_t FileFont(std::size_t listIndex) const;
  // How chart records find the file index of the fonts they refer to.
  TChartFontMap ChartFontMap() const;

  // Formulas and names compiled from text (BIFF_WriteFormulas5.cpp).
  void PlanFormulas();
  void PlanExternalBooks(const std::string& text);
  void PlanNameIndexes();
  // Name tokens of formulas read from the file follow their names to the places written.
  void RenumberNames(std::uint8_t* tokens, std::size_t size) const;
  const TRawName* RawNameOf(const sscore::TXc12DefinedName& name) const;
  // The tokens, then the values of the formula's array constants, whose size goes to
  // arrayData; without arrayData a formula with array constants is refused.
  std::vector<std::uint8_t> CompileFormula(const std::string& text, int sheetIndex,
                                           std::uint8_t operandClass, int capacity,
                                           std::size_t* arrayData = nullptr);
  // The loaded formula of the cell as stored tokens (0xFF and the BIFF8 tokens).
  std::vector<std::uint8_t> CompileCellFormula(int col, int row);
  std::vector<std::uint8_t> NameRecord(const sscore::TXc12DefinedName& name);
  std::uint8_t ColorIndex(const ssruntime::TXc12Color& color, std::uint8_t automatic) const;

  TBIFF5& FDocument;
  sscore::TXc12Manager& FManager;
  std::unique_ptr<TXLSStream> FStream;
  std::vector<TBoundsheet> FBoundsheets;
  std::vector<TSheetPlan> FPlans;
  std::vector<bool> FChartWritten;
  std::vector<std::uint16_t> FFontMap;  // font list index -> file font index
  std::vector<bool> FLongStrings;       // SST entries cut to what an xls cell holds
  int FCodePage = 1252;                 // of the 8-bit texts of BIFF5 output
  std::size_t FBiff5NameIndex = 0;      // NAME records of BIFF5 output met so far
  // BIFF5: the workbook's EXTERNSHEET table as read, written again when there was one; the NAME
  // written (1-based) of each name read, -1 for one gone, empty when none went.
  std::vector<TTableEntry> FBiff5GlobalTable;
  bool FBiff5GlobalTableWritten = false;
  std::vector<int> FBiff5NameIndexes;
  int FBiff5NamesWritten = 0;
  std::vector<int> FSheetXti;     // EXTERNSHEET entry of each BOUNDSHEET entry, -1: none
  bool FOwnSheetEntries = false;  // formulas or names to compile: every sheet has an entry
  // NAME read (1-based) -> written, -1 for a name left out; empty: no change.
  std::vector<int> FNameIndexes;
  int FNamesWritten = 0;  // the NAME records written
  TSheetPlan* FCurrent = nullptr;
  std::vector<int> FPlaceOfRead;         // PlanReadSheetPlaces
  bool FBiff5SheetTableWritten = false;  // for the current sheet of a BIFF5 write
  // Reused by every record of a cell (FCellData) and of a run of cells (FRunData).
  std::vector<std::uint8_t> FCellData;
  std::vector<std::uint8_t> FRunData;
  // The RK and MULBLANK runs of the row being written.
  struct TRKEntry {
    std::uint16_t XF;
    std::uint32_t RK;
  };
  std::vector<TRKEntry> FRKRun;
  int FRKFirst = -1;
  std::vector<std::uint16_t> FBlankRun;
  int FBlankFirst = -1;
};

}  // namespace ssxls
