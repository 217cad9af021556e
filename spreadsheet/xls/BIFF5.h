// The xls document: what an xls workbook holds beside the shared workbook model (the globals
// and sheet record lists, the STYLE records read, the external references, the compound-file
// elements kept from a read), and the entry point for reading xls files and streams into the
// model.
#pragma once

#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/xls/BIFF_ExternNames5.h"
#include "spreadsheet/xls/BIFF_FormulaHandler5.h"
#include "spreadsheet/xls/BIFF_RecordStorage5.h"
#include "spreadsheet/xls/BIFF_SheetData5.h"
#include "spreadsheet/xls/BIFF_Stream5.h"
#include "spreadsheet/xls/BIFF_VBA5.h"
#include "spreadsheet/xls/drawing/ChartRecords.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sscore {
class TXc12DefinedName;
class TXc12Manager;
}  // namespace sscore
namespace ssruntime {
class TStream;
}

namespace ssxls {

class TEscherDrawing;
class TEscherGroup;

// A chart sheet: its substream, BOF to EOF, as a record tree. A sheet of another kind that the
// engine does not read (a macro sheet, a VB module) is kept in the same place of the sheet list,
// its substream as read.
struct TChartSheet {
  static constexpr std::uint8_t kChart = 0x02;  // the BOUNDSHEET sheet type of a chart sheet

  std::string Name;
  int BoundsheetIndex = -1;
  std::uint8_t SheetType = kChart;  // as BOUNDSHEET gives it
  std::uint8_t Hidden = 0;
  TChartRecord Root{TChartOwner::ChartSheet};  // a chart sheet's records
  std::vector<TBIFFRecord> Records;            // those of a sheet of another kind, BOF to EOF
  bool IsChart() const { return SheetType == kChart; }
};

// A NAME record as read, beside the model's name it became: the writer writes it back while
// the name keeps the definition it was read with.
struct TRawName {
  const sscore::TXc12DefinedName* Name = nullptr;
  std::vector<std::uint8_t> Data;
  std::string Content;
};

class TBIFF5 {
 public:
  // The document lends the model its EXTERNSHEET lookups while it lives.
  explicit TBIFF5(sscore::TXc12Manager& manager);
  ~TBIFF5();
  TBIFF5(const TBIFF5&) = delete;
  TBIFF5& operator=(const TBIFF5&) = delete;

  // A new document: defaults, one empty sheet.
  void Clear();
  ssruntime::TExcelVersion Version() const { return FVersion; }
  void SetVersion(ssruntime::TExcelVersion version);
  std::size_t MaxRecordSize() const { return FMaxRecordSize; }
  // The version of the last file read (xvNone before).
  ssruntime::TExcelVersion ReadVersion() const { return FReadVersion; }
  const std::string& FileName() const { return FFileName; }
  void SetFileName(std::string name) { FFileName = std::move(name); }

  // Reads the named file into the model, which the caller has emptied.
  void LoadFromFile();
  // Writes the document and the model as a BIFF8 workbook into the stream (nullptr: the named
  // file); nothing is written when the write fails.
  void SaveToStream(ssruntime::TStream* stream);

  // Reads the stream (nullptr: the named file). Afterwards the document has at least one
  // sheet, also when the read fails (the failure propagates).
  void LoadFromStream(ssruntime::TStream* stream);

  sscore::TXc12Manager& Manager() const { return FManager; }
  TSheets& Sheets() { return FSheets; }
  TRecordStorageGlobals& Globals() { return FGlobals; }
  TExternalNames& ExternNames() { return FExternNames; }
  // Formula text to tokens and back against this document's sheets, names and external books.
  TFormulaHandler& FormulaHandler() { return *FFormulaHandler; }
  TExtraObjects& Extras() { return FExtras; }
  // The meaningful part of every STYLE record read, in file order.
  std::vector<std::vector<std::uint8_t>>& Styles() { return FStyles; }
  // The STYLEEXT record (later editions) read right after STYLE record i, at index i; empty
  // where there was none. Written back after its STYLE.
  std::vector<std::vector<std::uint8_t>>& StyleExtensions() { return FStyleExtensions; }
  std::vector<std::uint8_t>& FileSharing() { return FFileSharing; }
  std::vector<std::unique_ptr<TChartSheet>>& ChartSheets() { return FChartSheets; }
  // The drawings of shapes inside charts: those of the sheets' embedded charts, then those of
  // the chart sheets.
  std::vector<TEscherDrawing*> ChartDrawings() const;
  // Every drawing: the sheets' drawings, then those inside charts.
  std::vector<TEscherDrawing*> Drawings() const;
  std::vector<TRawName>& RawNames() { return FRawNames; }
  // The names of a BIFF5 workbook in the order of their NAME records, which stay raw in the
  // globals list (Data empty).
  std::vector<TRawName>& Biff5Names() { return FBiff5Names; }
  // What the last read passed over in a damaged file and read as the peers read it (a stream
  // left out, a sheet without a name, strings an SST promised and did not hold), one text each;
  // the writer writes the rest.
  std::vector<std::string>& ReadNotes() { return FReadNotes; }
  const std::vector<std::string>& ReadNotes() const { return FReadNotes; }
  // The Office Drawing group: pictures and shape-id clusters of the sheet drawings.
  TEscherGroup& DrawingGroup() { return *FDrawingGroup; }
  // True until a file is read: the writer then writes the fixed STYLE records.
  bool DefaultStyles() const { return FDefaultStyles; }
  void SetDefaultStyles(bool value) { FDefaultStyles = value; }

  // The password of an encrypted workbook (UTF-8): empty writes the workbook unencrypted. A
  // read sets it when it opened an encrypted file with the published default password.
  const std::string& Password() const { return FPassword; }
  void SetPassword(std::string password) { FPassword = std::move(password); }
  // Asked for the password of an encrypted file that the published default password does not
  // open. The password it gives opens the file (an empty or a wrong one ends the read with
  // its numbered error) and stays the workbook's, so that it is written back encrypted.
  using TPasswordFn = std::function<void(std::string& password)>;
  const TPasswordFn& OnPassword() const { return FOnPassword; }
  void SetOnPassword(TPasswordFn event) { FOnPassword = std::move(event); }
  // The workbook component's xls reader option, handed to every document it makes; the
  // readers of this engine take no option from it.
  bool ReaderOption() const { return FReaderOption; }
  void SetReaderOption(bool value) { FReaderOption = value; }
  // On, a read moves the rows of every worksheet out of memory once the sheet is read
  // (TXLSWriteBIFF::WriteOutRows, the sheet taking cells in later rows still), unless rows
  // holding only formats follow its last cell: cells added after that cell go into those rows.
  bool WriteOutRowsOnRead() const { return FWriteOutRowsOnRead; }
  void SetWriteOutRowsOnRead(bool value) { FWriteOutRowsOnRead = value; }

  // The keep-macros switch: on, the VBA project of a file read is decoded and written back from
  // its own copy (off frees it; the project's storage still goes back among the kept elements).
  void SetHasVBA(bool value);
  TXLSVBA* VBA() const { return FVBA.get(); }

  // Index of the sheet of that name (case ignored) and the sheet count; -1 and 0 when none.
  void GetSheetIndex(const std::string& name, int& index, int& count) const;

 private:
  // The 1-based index of the workbook's macro name of that text (added when missing) and the
  // EXTERNSHEET entry of the workbook's own names.
  void MacroName(const std::string& name, std::uint16_t& nameIndex, std::uint16_t& xti);
  // A defined name came or went at that place among the live names, which is how NAME records
  // are numbered: the sheets' macros follow their names.
  void NamesChanged(int position, int delta);

  sscore::TXc12Manager& FManager;
  std::string FFileName;
  ssruntime::TExcelVersion FVersion = ssruntime::xvExcel97;
  ssruntime::TExcelVersion FReadVersion = ssruntime::xvNone;
  std::size_t FMaxRecordSize = kMaxRecordData97;
  // Before the sheets: their drawings leave it when they go.
  std::unique_ptr<TEscherGroup> FDrawingGroup;
  TSheets FSheets;
  bool FDefaultStyles = true;
  TExternalNames FExternNames;
  std::unique_ptr<TFormulaHandler> FFormulaHandler;
  std::vector<std::vector<std::uint8_t>> FStyles;
  std::vector<std::vector<std::uint8_t>> FStyleExtensions;
  TRecordStorageGlobals FGlobals;
  TExtraObjects FExtras;
  std::vector<std::uint8_t> FFileSharing;
  std::vector<std::unique_ptr<TChartSheet>> FChartSheets;
  std::vector<TRawName> FRawNames;
  std::vector<TRawName> FBiff5Names;
  std::vector<std::string> FReadNotes;
  std::string FPassword;
  TPasswordFn FOnPassword;
  bool FReaderOption = false;
  bool FWriteOutRowsOnRead = false;
  std::unique_ptr<TXLSVBA> FVBA;
};

}  // namespace ssxls
