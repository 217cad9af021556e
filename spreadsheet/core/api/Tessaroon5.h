// The workbook component the program drives: it owns the workbook model, keeps the file name
// and the format version, and reads and writes files. The xlsx state is built in; the xls state
// is a seam that the xls engine fills by registering a factory, so this library never links it.
#pragma once

#include "spreadsheet/core/api/XLSSheetData5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/runtime/XLSEvaluateFmla5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ssruntime {
class TStream;
class TXLSErrorManager;
}  // namespace ssruntime

namespace sscore {

class TTessaroon5;
class TXLSClassFactoryImpl;

// What the xls engine adds to a component in the xls state: the xls document, which reads
// .xls files and streams into the component's model and writes them. The reads fill the model
// (sheets, cells, styles, shared strings, names); the component attaches its API sheets after.
class TXLSXlsState {
 public:
  virtual ~TXLSXlsState() = default;
  virtual void ReadFromFile(const std::string& fileName) = 0;
  virtual void ReadFromStream(ssruntime::TStream& stream) = 0;
  // The built-in empty workbook: one sheet "Sheet1" with its fonts, formats and styles.
  virtual void ReadTemplate() = 0;
  virtual void WriteToFile(const std::string& fileName) = 0;
  virtual void WriteToStream(ssruntime::TStream& stream) = 0;
  // The API inserted or deleted sheets: the state's own sheet list follows.
  virtual void SheetsInserted(int index, int count) = 0;
  virtual void SheetsDeleted(int index, int count) = 0;
  // The sheet at to takes the place of the one at from, which is deleted next
  // (TXLSWorkbook::Replace): what the file refers to that sheet by names the new one.
  virtual void SheetReplaced(int /*from*/, int /*to*/) {}
  // After a read, with the API sheets attached, and after the API inserted sheets: every API
  // drawing holds the drawing objects of the xls sheet of its index.
  virtual void AttachDrawings() {}
  // After a read, with the API sheets attached: the file's pictures go into the API drawings
  // and its notes into the API comments of the sheets of the same index.
  virtual void CopyPictures() {}
  virtual void CopyNotes() {}
  // The picture into the store of the xls document and onto the sheet at index; false when
  // the state does not take pictures.
  virtual bool AddPicture(int, const TXLSXlsPicture&) { return false; }
  // The API gave the sheet at index a new name.
  virtual void SheetRenamed(int index, const std::string& name) = 0;
  // Moves the rows the worksheet at index holds out of memory into a temporary file, from
  // which the next write takes them; finish: the sheet takes no more cells. False, with
  // nothing changed, where the state keeps them (see TTessaroon5::WriteOutRows).
  virtual bool WriteOutRows(int /*sheetIndex*/, bool /*finish*/) { return false; }
  // Raises what a write of the workbook as it stands would refuse that is known before its
  // cells are written (its edition, password, names, sheet names and formulas); nothing changes.
  virtual void CheckWritable() {}
  // Why a cell of this workbook can not hold the text (its edition's limits), or empty.
  virtual std::string CellTextRefusal(const std::string& /*text*/) { return {}; }
  // What the last read passed over in a damaged file, one text each (empty for a whole one).
  virtual std::vector<std::string> ReadNotes() const { return {}; }
};
using TXLSXlsStateFactory = std::function<std::unique_ptr<TXLSXlsState>(TTessaroon5& component)>;
// The xls engine registers its state once (a program calls the engine's registration from its
// main); an empty function takes it away again. writes: the state writes .xls files; until
// it does, callers that are to write one refuse early (XlsStateWrites).
void RegisterXlsState(TXLSXlsStateFactory factory, bool writes = false);
bool XlsStateWrites();

// "Xls (Excel) output is not available yet, please try Xlsx (Excel 2007) format."
extern const char* const kXlsNotAvailable;

// The parts the workbook is built on, created before it.
struct TXLSComponentModel {
  TXLSComponentModel();
  ~TXLSComponentModel();
  std::unique_ptr<ssruntime::TXLSErrorManager> FErrors;
  // Gives the model the API classes of its lists; outlives the model.
  std::unique_ptr<TXLSClassFactoryImpl> FFactory;
  std::unique_ptr<TXc12Manager> FModel;
};

class TTessaroon5 : private TXLSComponentModel, public TXLSWorkbook {
 public:
  // One empty sheet "Sheet1"; Version xvExcel2007.
  TTessaroon5();
  ~TTessaroon5() override;

  static constexpr const char* kComponentVersion = "5.1.0";

  // Empties the workbook and adds count sheets (clamped to 0..255).
  void Clear(int count);

  ssruntime::TExcelVersion GetVersion() const;
  // xvExcel97 needs the registered xls state: without one it raises kXlsNotAvailable and the
  // component stays as it was.
  void SetVersion(ssruntime::TExcelVersion version);
  const std::string& GetFilename() const;
  void SetFilename(std::string name);
  bool GetDirectRead() const;
  void SetDirectRead(bool value);
  bool GetDirectWrite() const;
  void SetDirectWrite(bool value);
  // With DirectRead on, a read hands every cell to this event (sheet, position, value and
  // formula in the event cell) and keeps none.
  void SetOnReadCell(TCellReadWriteEvent event);
  // With DirectWrite on, a write asks this event for the cells of every sheet, row by row.
  void SetOnWriteCell(TCellReadWriteEvent event);
  ssruntime::TXLSErrorManager& Errors() { return *FErrors; }
  // Handed to the xls document when an .xls file is read by name: on, the file's VBA project is
  // decoded as well. Off by default; the project is written back either way.
  bool GetKeepMacros() const { return FKeepMacros; }
  void SetKeepMacros(bool value) { FKeepMacros = value; }
  // Handed to every xls document the component makes (off by default).
  bool GetXlsReaderOption() const { return FXlsReaderOption; }
  void SetXlsReaderOption(bool value) { FXlsReaderOption = value; }
  // For a workbook that is read to be written back as .xls with a few sheets changed: each
  // worksheet an .xls read has read moves its rows out of memory into a temporary file, as
  // WriteOutRowsSoFar does, so that the size of the workbook does not decide the memory it
  // takes. The API then sees no cells in those rows, only where they end (LastCellRow,
  // LastCellCol) and the first row's texts (FirstRowText); cells may follow in later rows. A sheet
  // whose rows can not go (formulas, rows holding only formats after its last cell) stays in
  // memory. Off by default.
  bool GetWriteOutRowsOnRead() const { return FWriteOutRowsOnRead; }
  void SetWriteOutRowsOnRead(bool value) { FWriteOutRowsOnRead = value; }
  // Null in the xlsx state.
  TXLSXlsState* XlsState() const { return FXls.get(); }
  // What the last read passed over in a damaged file and read as other programs read it, one
  // text each, for the caller's log; empty for a whole file.
  std::vector<std::string> ReadNotes() const {
    return FXls ? FXls->ReadNotes() : std::vector<std::string>();
  }
  // The pictures and notes of the xls document into the API sheets (done after every xls
  // read); nothing in the xlsx state.
  void CopyXlsPictures();
  void CopyXlsNotes();
  // Puts the picture into the xls workbook's sheet at index; false in the xlsx state. Raises
  // for a sheet index out of range, a name the store has already and a file of no known type.
  bool AddXlsPicture(int sheetIndex, const TXLSXlsPicture& picture) override;
  // The xls writer adds a SUPBOOK for a book that a formula or name names.
  bool WriterAddsBooks() const override { return FXls != nullptr; }

  void Read() { ReadFromFile(GetFilename()); }
  // Writes Filename in the workbook's format.
  void Write() { WriteToFile(GetFilename()); }
  // Empties the workbook and reads the file into it; raises on failure (the workbook is then
  // left empty, without sheets). A file is read as what it holds, whatever its extension: a zip
  // archive as a package (leaving the xls state), an xls workbook into the xls state.
  void ReadFromFile(const std::string& fileName);
  void ReadFromStream(ssruntime::TStream& stream);
  // Creates or truncates the file and writes the workbook into it. The workbook's kind (macro
  // workbook or not) follows Filename, so a caller may write a temporary file for it.
  void WriteToFile(const std::string& fileName);
  // A workbook read from a file that holds content it cannot write back yet (see
  // TXLSReadXLSX::NotWritable) refuses to be written, so that nothing is lost:
  // "The workbook holds content that can not be written back yet: ...".
  void WriteToStream(ssruntime::TStream& stream);
  // Empty unless the last read met such content.
  const std::string& NotWritable() const { return FNotWritable; }
  // Raises the message WriteToStream would raise for such content; nothing otherwise. A caller
  // that is to write the workbook back learns it before the work is done.
  void CheckWritable() const;
  // Empty when a cell of this workbook holds the text; else why not ("holds characters that
  // code page 1252 of this Excel 5.0/95 (BIFF5) workbook can not hold").
  std::string CellTextRefusal(const std::string& text) const;
  // Moves the rows of the finished worksheet at index out of memory into a temporary file, from
  // which the next write takes them (TXLSWriteXLSX::WriteOutRows, and for an xls workbook
  // TXLSWriteBIFF::WriteOutRows); false when it keeps them (a sheet whose rows may still
  // change). Raises when the temporary file can not be written.
  bool WriteOutRows(int sheetIndex);
  // The same for the rows the sheet at index holds now, while it goes on taking cells in the
  // rows after them (TXLSWriteXLSX::WriteOutRowsSoFar): an export moves its rows out while it
  // fills the sheet.
  bool WriteOutRowsSoFar(int sheetIndex);
  // The workbook keeps at most about bytes of its shared strings in memory; further ones wait
  // in a temporary file until the workbook is written (TXc12DataSST::SpillPast).
  void SpillStringsPast(std::size_t bytes);
  // A text a cell is given soon: the shared-string table starts reading where it looks it up
  // (TXc12DataSST::Prefetch). Returns the text's hash, for TXLSWorksheet::SetAsString to take
  // back with the same text.
  std::uint64_t PrefetchString(std::string_view text) const;

  // Asked for the password of an encrypted .xls workbook that the published default password
  // does not open; handed to every xls document the component makes. The password it gives
  // opens the file and stays the workbook's, which is then written back encrypted with it.
  using TPasswordEvent = std::function<void(TTessaroon5& sender, std::string& password)>;
  const TPasswordEvent& GetOnPassword() const { return FOnPassword; }
  void SetOnPassword(TPasswordEvent event) { FOnPassword = std::move(event); }
  // Worksheet functions the workbook does not know are not handed out: the getter gives no
  // event and the setter ignores the one it is given.
  using TFunctionEvent = std::function<void(
      const std::string& name, const std::vector<TXLSCellVariant>& args, TXLSCellVariant& result)>;
  TFunctionEvent GetOnFunction() const { return {}; }
  void SetOnFunction(const TFunctionEvent& /*event*/) {}
  // The formula handler's event for functions of add-ins and macros.
  const ssruntime::TUserFunctionEvent& GetOnUserFunction() const;
  void SetOnUserFunction(ssruntime::TUserFunctionEvent event);

 protected:
  void SheetsInserted(int index, int count) override;
  void SheetsDeleted(int index, int count) override;
  void SheetReplaced(int from, int to) override;
  void SheetRenamed(int index, const std::string& name) override;
  // The xls document goes with the sheets.
  void SheetsCleared() override;

 private:
  // The xls state goes: the API drawings let go of its drawing objects first.
  void LeaveXlsState();
  // Clears, enters the xls state and lets it read; on failure the workbook is left empty in
  // the xlsx state.
  void ReadXls(const std::function<void(TXLSXlsState& state)>& read);

  std::string FNotWritable;
  std::unique_ptr<TXLSXlsState> FXls;
  TPasswordEvent FOnPassword;
  bool FKeepMacros = false;
  bool FXlsReaderOption = false;
  bool FWriteOutRowsOnRead = false;
};

}  // namespace sscore
