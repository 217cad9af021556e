/*
 * Puts a picture into the workbook's shared picture store and adds a drawing object that shows it
 * on one sheet. The data is loaded into a new store entry first, since its type and Uid are what
 * an entry of the same name is compared by; the new entry is then kept or dropped.
 */
#include "spreadsheet/xls/XlsPictures.h"

#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/runtime/BIFF_Utils5.h"
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"
#include "spreadsheet/xls/drawing/DrawingObjects.h"
#include "spreadsheet/xls/drawing/EscherGroup.h"

#include <algorithm>
#include <string>

namespace ssxls {

void AddXlsPicture(TBIFF5& document, int sheetIndex, const sscore::TXLSXlsPicture& picture) {
  if (sheetIndex < 0 || sheetIndex >= document.Sheets().Count())
    throw ESpreadsheetXls("Picture \"" + picture.Name + "\": sheet index " +
                          std::to_string(sheetIndex) + " is out of range (the workbook has " +
                          std::to_string(document.Sheets().Count()) + " sheets)");
  TEscherGroup& group = document.DrawingGroup();
  const std::string upper = ssruntime::XLSUpperCase(picture.Name);
  TMSOPicture* named = nullptr;
  // Runs before the new entry is added, so that entry cannot match itself. Case is ignored:
  // "Logo.PNG" finds "logo.png".
  for (std::size_t index = 0; index < group.PictureCount() && named == nullptr; ++index)
    if (ssruntime::XLSUpperCase(group.GetMSOPicture(index).FileName()) == upper)
      named = &group.GetMSOPicture(index);
  const TMSOPictureType type = PictureTypeFromFileName(picture.Name);
  TMSOPicture& stored = group.AddPicture();
  try {
    stored.LoadFromData(picture.Data, picture.Name, type);
  } catch (...) {
    // Takes the entry added above back out, so a failed load does not leave it in the store.
    group.DeleteLastPicture();
    throw;
  }
  // The same picture shown once more refers to the entry the store has; another picture under
  // a name the store uses is refused.
  if (named != nullptr) {
    const bool same = named->PictureType() == stored.PictureType() && named->Uid() == stored.Uid();
    group.DeleteLastPicture();
    if (!same) throw ESpreadsheetXls("A picture with this name already exists.");
    // A count below 1 is taken as one showing: 0 becomes 2, and 3 becomes 4.
    named->SetRefCount(std::max(named->RefCount(), 1) + 1);
  } else {
    stored.SetRefCount(1);
  }
  // Reached only once the store has accepted the picture, so a refused one leaves no drawing
  // object on the sheet.
  TDrwPicture& item = document.Sheets().GetSheet(sheetIndex).DrawingObjects.Pictures().Add();
  item.SetPictureName(picture.Name);
  item.SetCol1(picture.Col1);
  item.SetCol1Offset(picture.Col1Offset);
  item.SetRow1(picture.Row1);
  item.SetRow1Offset(picture.Row1Offset);
  item.SetCol2(picture.Col2);
  item.SetCol2Offset(picture.Col2Offset);
  item.SetRow2(picture.Row2);
  item.SetRow2Offset(picture.Row2Offset);
}

}  // namespace ssxls
