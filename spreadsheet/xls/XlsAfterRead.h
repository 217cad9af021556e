// What an xls read leaves in the workbook API besides the model: the notes of every sheet as
// comments and its pictures as images of the sheet's drawing part.
#pragma once

namespace sscore {
class TTessaroon5;
}

namespace ssxls {

class TBIFF5;

// Pictures "Pict<S>_<P>.<ext>" (S the sheet's, P the picture's 1-based number), anchored on
// the cells and offsets of the xls anchor; pictures of kinds the store does not take (PICT,
// DIB) are left out.
void CopyXlsPictures(TBIFF5& document, sscore::TTessaroon5& component);
// Every note of xls sheet i as a plain-text comment of API sheet i, with its author.
void CopyXlsNotes(TBIFF5& document, sscore::TTessaroon5& component);
// The data validations, conditional formats and autofilter of xls sheet i into the model's
// sheet i, as an xlsx workbook holds them (XlsSheetFeaturesCopy.cpp); the xls records stay
// what the xls writer writes.
void CopyXlsSheetFeatures(TBIFF5& document, sscore::TTessaroon5& component);
// Before a write: a model sheet whose autofilter the xls sheet does not hold (one set through
// the API, or read from an xlsx workbook) gets it on the xls side: the filter-database name of
// the range, the AUTOFILTERINFO and one autofilter drop-down per column of the range, on its
// header cell (XlsModelAutoFilters.cpp). The filter criteria are not carried over.
void CopyModelAutoFilters(TBIFF5& document, sscore::TTessaroon5& component);

}  // namespace ssxls
