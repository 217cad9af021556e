/*
 * Ties the workbook component to the BIFF document. The state object here owns one document built
 * over the component's own model manager, and passes the component's reads, writes and sheet
 * changes on to it. Registration supplies the factory for that state, and XlsDocument gets the
 * document back out of it. Model and document sheets are paired by index, so inserts, deletes and
 * renames have to be repeated on the document or later copies would pair the wrong sheets.
 */
#include "spreadsheet/xls/XlsEngine.h"

#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/api/XLSDrawing5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/BIFF_Template5.h"
#include "spreadsheet/xls/BIFF_Write5.h"
#include "spreadsheet/xls/XlsAfterRead.h"
#include "spreadsheet/xls/XlsPictures.h"

#include <algorithm>
#include <memory>

namespace ssxls {

namespace {

class TXlsState : public sscore::TXLSXlsState {
 public:
  // The document takes the component's password event and xls reader option.
  explicit TXlsState(sscore::TTessaroon5& component)
      : FComponent(component), FManager(component.GetManager()), FDocument(FManager) {
    if (FComponent.GetOnPassword())
      FDocument.SetOnPassword([this](std::string& password) {
        // Looked up again at each request, so a handler replaced since construction is the one
        // called, and one cleared since then is skipped.
        if (FComponent.GetOnPassword()) FComponent.GetOnPassword()(FComponent, password);
      });
    FDocument.SetReaderOption(FComponent.GetXlsReaderOption());
    FDocument.SetWriteOutRowsOnRead(FComponent.GetWriteOutRowsOnRead());
  }

  void ReadFromFile(const std::string& fileName) override {
    FDocument.SetFileName(fileName);
    FDocument.SetHasVBA(FComponent.GetKeepMacros());
    FDocument.LoadFromFile();
    MatchSheets();
  }
  void ReadFromStream(ssruntime::TStream& stream) override {
    FDocument.LoadFromStream(&stream);
    MatchSheets();
  }
  void ReadTemplate() override {
    ssruntime::TMemoryStream stream;
    const std::vector<std::uint8_t> bytes = TemplateFileBytes();
    stream.WriteBuffer(bytes.data(), bytes.size());
    // Writing leaves the position at the end of the bytes; the load has to start at the first one.
    stream.SetPosition(0);
    ReadFromStream(stream);
  }
  void WriteToFile(const std::string& fileName) override {
    // Must come before the save so that the added records are in the output. Sheets that already
    // hold an autofilter are skipped, so saving twice does not add the drop-downs twice.
    CopyModelAutoFilters(FDocument, FComponent);
    FDocument.SetFileName(fileName);
    FDocument.SaveToStream(nullptr);
  }
  void WriteToStream(ssruntime::TStream& stream) override {
    CopyModelAutoFilters(FDocument, FComponent);
    FDocument.SaveToStream(&stream);
  }
  void CheckWritable() override { TXLSWriteBIFF(FDocument).CheckWritable(); }
  std::vector<std::string> ReadNotes() const override { return FDocument.ReadNotes(); }
  std::string CellTextRefusal(const std::string& text) override {
    return Biff5CellTextRefusal(FDocument, text);
  }
  // A sheet the API inserts starts with a record list of defaults; a deleted one takes its
  // records (merged cells, links, settings kept as read) with it.
  void SheetsInserted(int index, int count) override {
    // Going upwards keeps the new sheets in order: index 2 with count 3 inserts at 2, 3 and 4. The
    // name is taken over only where the model already has a sheet at that index.
    for (int sheet = 0; sheet < count; ++sheet) {
      TSheet& added = FDocument.Sheets().Insert(index + sheet);
      if (index + sheet < FManager.GetSheets().Count())
        added.Name = FManager.GetSheets().GetItems(index + sheet).Name;
    }
  }
  void SheetRenamed(int index, const std::string& name) override {
    if (index >= 0 && index < FDocument.Sheets().Count())
      FDocument.Sheets().GetSheet(index).Name = name;
  }
  void SheetsDeleted(int index, int count) override {
    // The index stays the same because the following sheets move down after each delete: index 2
    // with count 3 removes the former sheets 2, 3 and 4.
    for (int sheet = 0; sheet < count; ++sheet) FDocument.Sheets().Delete(index, false);
  }
  bool WriteOutRows(int sheetIndex, bool finish) override {
    // The writer lives for this call only, so no state of its own carries over to the next call.
    TXLSWriteBIFF writer(FDocument);
    return writer.WriteOutRows(sheetIndex, finish);
  }
  void AttachDrawings() override {
    const int count = std::min(FComponent.Count(), FDocument.Sheets().Count());
    for (int index = 0; index < count; ++index)
      FComponent.GetItems(index).GetDrawing().SetXlsObjects(
          &FDocument.Sheets().GetSheet(index).DrawingObjects);
  }
  void CopyPictures() override { CopyXlsPictures(FDocument, FComponent); }
  // With the notes go the validations, conditional formats and autofilters, which the model
  // then holds too (an .xlsx written from it keeps them).
  void CopyNotes() override {
    CopyXlsNotes(FDocument, FComponent);
    CopyXlsSheetFeatures(FDocument, FComponent);
  }
  bool AddPicture(int sheetIndex, const sscore::TXLSXlsPicture& picture) override {
    // Failure is reported by an exception, so a normal return means the picture was added.
    AddXlsPicture(FDocument, sheetIndex, picture);
    return true;
  }
  TBIFF5& Document() { return FDocument; }

 private:
  // A file without worksheets leaves the document one empty sheet: the model gets it too.
  void MatchSheets() {
    if (FManager.GetSheets().Count() == 0 && FDocument.Sheets().Count() == 1)
      FManager.GetSheets().Add(-1).Name = FDocument.Sheets().GetSheet(0).Name;
  }

  sscore::TTessaroon5& FComponent;
  sscore::TXc12Manager& FManager;
  // Declared after FManager because it is constructed from it, and members are initialised in
  // declaration order.
  TBIFF5 FDocument;
};

}  // namespace

// The cast gives null for a state of another kind as well as for none. The document belongs to the
// state, so the pointer must not be used after that state is gone.
TBIFF5* XlsDocument(sscore::TTessaroon5& component) {
  auto* state = dynamic_cast<TXlsState*>(component.XlsState());
  return state != nullptr ? &state->Document() : nullptr;
}

void RegisterXlsEngine() {
  sscore::RegisterXlsState(
      [](sscore::TTessaroon5& component) { return std::make_unique<TXlsState>(component); }, true);
}

}  // namespace ssxls
