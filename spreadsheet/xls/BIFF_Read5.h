// Reads a BIFF2-8 workbook stream into an xls document and the workbook model, once, in file
// order: cell records go into the sheets' cell stores, workbook tables into the style sheet,
// the shared strings and the names, records the engine regenerates into the record lists at
// their places; every other record is kept raw in the current list and written back as read.
#pragma once

#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/xls/BIFF_Stream5.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sscore {
class TXc12DataWorksheet;
class TXc12DefinedName;
class TXc12Manager;
class TXc12Font;
class TXc12XF;
class TXLSEventCell;
class TXLSFormulaHelper;
}  // namespace sscore
namespace ssruntime {
class TStream;
}

namespace ssxls {

class TBIFF5;
class TRecordStorageDefault;
class TSheet;
enum THiddenState : std::uint8_t;

// "Error on reading record # %d, %.4X Offs: %.8X\r" followed by the failure's own message.
std::string ReadRecordErrorMessage(int recordNumber, std::uint16_t id, std::int64_t offset,
                                   std::string_view message);

class TXLSReadBIFF {
 public:
  explicit TXLSReadBIFF(TBIFF5& document);
  ~TXLSReadBIFF();
  TXLSReadBIFF(const TXLSReadBIFF&) = delete;
  TXLSReadBIFF& operator=(const TXLSReadBIFF&) = delete;

  // The whole read; stream nullptr reads the document's file.
  void LoadFromStream(ssruntime::TStream* stream);

 private:
  struct TSharedFormula {
    int Row1 = 0, Row2 = 0, Col1 = 0, Col2 = 0;
    std::vector<std::uint8_t> Tokens;  // the tokens, then their trailing data
    std::size_t TokenLength = 0;
  };
  // The cells of a data table: the TABLE record's range, whose top-left cell holds the table.
  struct TDataTable {
    int Row1 = 0, Row2 = 0, Col1 = 0, Col2 = 0;
    int AnchorCol = 0, AnchorRow = 0;  // the cell whose FORMULA the TABLE record followed
  };
  struct TBoundSheet {
    std::string Name;
    THiddenState Hidden;
    std::uint8_t SheetType = 0;  // 0 worksheet, 1 macro sheet, 2 chart, 6 VB module
  };

  // The loop and the records it handles itself (BIFF_Read5.cpp).
  void ReadLoop();
  void ReadBIFF4Worksheet();
  // Reads the current record's data into the buffer (grown to the length when needed).
  void ReadData();
  bool Dispatch();
  void RecBOF();
  void RecEOF();
  // A worksheet read to its EOF goes out of memory when the document asks for it.
  void WriteOutSheetRows();
  void RecFILEPASS();
  void BeginWorksheet();
  bool KeepsSheetAsRead(std::uint16_t type) const;
  // A BOF type that the format has (globals, worksheet, chart, macro sheet, VB module,
  // workspace).
  static bool IsSheetKind(std::uint16_t type);
  void NameNamelessSheet(TBoundSheet& entry);
  // The record's data as an exact-length view.
  std::span<const std::uint8_t> Data() const { return {FBuffer.data(), FHeader.Length}; }
  // Raises "Record %.4X is shorter than N bytes" unless the record holds that many.
  void Need(std::size_t bytes) const;
  std::uint8_t U8(std::size_t at) const { return FBuffer[at]; }
  std::uint16_t U16(std::size_t at) const;
  std::uint32_t U32(std::size_t at) const;
  double F64(std::size_t at) const;
  // 8-bit characters: BIFF8 files hold the low bytes of UTF-16, older ones the file's code page.
  std::string Text8(const std::uint8_t* bytes, std::size_t count) const;
  // count characters with a flag byte at `at` (BIFF8) or 8-bit ones at `at` (older versions;
  // no flag byte); checked against the record.
  std::string RecordText(std::size_t at, std::size_t count, bool flagged) const;
  void Store();  // StoreDefaultRecord of the current record into the current list
  void Place(std::uint16_t placeholder);
  bool Is97() const { return FVersion == ssruntime::xvExcel97; }
  void ReadNextRecord(std::uint16_t expectedId, std::vector<std::uint8_t>& data);

  // Cells, formulas, rows and columns (BIFF_ReadCells5.cpp).
  sscore::TXc12DataWorksheet& CurrentSheet() const;
  // The model XF of the file XF index at that offset (file index + 1).
  int CellXF(std::size_t at) const;
  int ModelXF(int fileXF) const;
  void RecBLANK();
  void RecMULBLANK();
  void RecNUMBER();
  void RecRK();
  void RecMULRK();
  void RecINTEGER();
  void RecNUMBER_BIFF2();
  void RecLABEL_BIFF2();
  void RecLABEL();
  void RecLABEL34();
  void RecLABELSST();
  void RecBOOLERR();
  void RecFORMULA();
  void RecFORMULA34();
  // The formula's result as the cell's value; returns the text of a text result.
  std::string StoreOldFormulaValue(int col, int row, int xf, std::size_t resultAt);
  // A BIFF5 formula the model can not hold: its value goes into the model, the formula into the
  // sheet (TSheet::KeptFormulas). array: the ARRAY record of an array formula's anchor.
  void KeepBiff5Formula(int col, int row, int xf, std::span<const std::uint8_t> tokens,
                        std::size_t tokenLength, std::span<const std::uint8_t> array = {});
  void ReadSharedFormula(std::uint16_t id);
  // Refuses BIFF8 tokens (and their trailing data) that do not decode to their end, naming
  // what holds them ("FORMULA of B3"): a damaged formula is not read as a plausible one and
  // written back.
  void CheckFormulaTokens(const std::string& holder, std::span<const std::uint8_t> data,
                          std::size_t tokenLength) const;
  void AddSharedFormula(std::span<const std::uint8_t> data);
  void StoreArrayFormula(int col, int row, int xf);
  // A FORMULA whose tokens name the data table at (anchorCol, anchorRow): the table itself when
  // a TABLE record follows, one of its cells when a table read before holds the cell; false
  // when neither (the tokens are kept as read).
  bool StoreDataTableCell(int col, int row, int xf, int anchorCol, int anchorRow);
  // A record of a formula's group (STRING, ARRAY, TABLE, SHRFMLA) that follows no FORMULA: the
  // cells are written anew, so kept as read it would land after some other cell.
  void RecStrayFormulaPart();
  // Reads a following STRING record into text; false (nothing read) when none follows.
  bool FollowingString(std::string& text);
  // tokens: the formula's tokens followed by any array constants.
  void StoreFormulaCell(int col, int row, int xf, std::span<const std::uint8_t> tokens,
                        std::size_t tokenLength);
  bool TokensForModel(std::span<const std::uint8_t> tokens, std::size_t& tokenLength,
                      std::vector<std::uint8_t>& converted);
  void SetFormulaResult(sscore::TXLSFormulaHelper& helper);
  void StoreHelper(sscore::TXLSFormulaHelper& helper);
  // The event cell at that place while the model reads directly, else nullptr.
  sscore::TXLSEventCell* EventCell(int col, int row);
  void SetBoolErrCell(int col, int row, int xf, bool isError, std::uint8_t value);
  void RecROW();
  void RecCOLINFO();
  void RecDIMENSIONS();
  void SetNumberCell(int col, int row, int xf, double value);
  void SetStringCell(int col, int row, int xf, const std::string& text);

  // Workbook tables (BIFF_ReadTables5.cpp).
  void RecSST();
  void RecFONT();
  void RecFONT34();
  void RecFONT_BIFF2();
  void AddFont(std::unique_ptr<sscore::TXc12Font> font);
  void RecFORMAT();
  void RecXF();
  void RecXF_BIFF34();
  void ReadXFBiff5(sscore::TXc12XF& xf);
  void RecXF_BIFF2();
  void RecSTYLE();
  void RecSTYLEEXT();
  void RecPALETTE();
  void RecNAME();
  void RecNAME4();
  void SetNameContent(sscore::TXc12DefinedName& name, std::span<const std::uint8_t> tokens);
  void RecBOUNDSHEET();
  void RecXCT();
  void RecWRITEACCESS();
  void RecCODEPAGE();

  // Sheet settings, window, merged cells and hyperlinks (BIFF_ReadSettings5.cpp).
  bool InWorksheet() const;
  void BeginSheetSettings();
  // The record's value into the model sheet, then stored; false outside a worksheet.
  bool RecSheetSetting();
  // Margins, header and footer, page breaks: into the model sheet, the record dropped; false
  // outside a worksheet.
  bool RecPlacedSetting();
  void RecSETUP(sscore::TXc12DataWorksheet& sheet);
  // PROTECT, PASSWORD, OBJPROTECT, SCENPROTECT and SHEETPROTECTION of a worksheet into the
  // model sheet's protection (PROTECT stored too, the others written anew from the model);
  // false outside a worksheet and for a feature record of another kind (kept as read).
  bool RecSheetProtection();
  void RecWINDOW2(sscore::TXc12DataWorksheet& sheet);
  void RecPANE();
  void RecSELECTION();
  void RecMERGEDCELLS();
  void RecHLINK();
  std::uint8_t U8At(std::size_t at) const {
    Need(at + 1);
    return FBuffer[at];
  }

  // The drawing layer (BIFF_ReadDrawing5.cpp).
  void RecMSODRAWINGGROUP();
  void RecMSODRAWING();
  void RecNOTE();
  // After the read: picture references follow the picture store as kept.
  void FinishDrawings();

  // Validations, conditional formats and the autofilter (BIFF_ReadSheetFeatures5.cpp).
  TSheet& CurrentXlsSheet() const;
  void RecCONDFMT();
  void RecDVAL();
  void RecDV();
  void RecAUTOFILTER();
  // A zero-length record standing where a block the writer generates was read.
  void Mark(std::uint16_t placeholder);

  TBIFF5& FDocument;
  sscore::TXc12Manager& FManager;
  std::unique_ptr<TXLSStream> FStream;
  ssruntime::TExcelVersion FVersion = ssruntime::xvNone;
  std::vector<std::uint8_t> FBuffer;
  TBIFFHeader FHeader;
  TRecordStorageDefault* FCurrentList = nullptr;
  int FCurrentSheet = -1;
  int FBoundSheetIndex = -1;
  std::vector<TBoundSheet> FBoundSheets;
  std::vector<TSharedFormula> FSharedFormulas;
  std::vector<std::uint8_t> FPendingArray;
  std::vector<TDataTable> FDataTables;  // of the current sheet
  bool FKeepRaw = false;
  std::uint16_t FPreviousId = 0;  // the record dispatched before the current one
  int FCodePage = 1252;
  bool FPlainWorksheet = false;  // a BIFF2-4 worksheet file: one sheet, no BOUNDSHEET
  bool FInWorksheet = false;     // between a worksheet's BOF and its EOF
  bool FGlobalsEnded = false;    // the globals' EOF was read
  int FFormatBase = -1;          // BIFF2-4: the number-format index of the file's first FORMAT
  int FFormatCount = 0;
  bool FSelectionsRead = false;  // the current sheet's first SELECTION was read
};

}  // namespace ssxls
