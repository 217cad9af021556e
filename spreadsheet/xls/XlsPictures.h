// Pictures put into an xls workbook through the workbook API: a store entry in the drawing
// group and a picture shape on the sheet.
#pragma once

namespace sscore {
struct TXLSXlsPicture;
}

namespace ssxls {

class TBIFF5;

// The picture's bytes go into the drawing group's store under its name and a new picture
// shape of the sheet at sheetIndex shows it at its anchor. Raises for a sheet index out of
// range, a name the store holds already (case ignored), an unknown picture type or a bitmap
// that is not one; nothing is added then.
void AddXlsPicture(TBIFF5& document, int sheetIndex, const sscore::TXLSXlsPicture& picture);

}  // namespace ssxls
