// The cell store's calls into the style sheet's XF editor and the shared-string table.
#include "spreadsheet/core/cells/XLSCellMMU_p.h"

#include "spreadsheet/core/styles/Xc12DataSST5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"

namespace sscore {

// Forwards the cell store's XF and shared-string requests to the style sheet's editor and the
// string table, so that store code can call plain functions without including those two classes'
// headers.
void CellStoreUseDefaultXF(TXc12DataStyleSheet& styles) {
  styles.XFEditor().UseDefaultXF();
}

void CellStoreUseXF(TXc12DataStyleSheet& styles, int xf) {
  styles.XFEditor().UseXFIndex(xf);
}

void CellStoreReleaseXF(TXc12DataStyleSheet& styles, int xf) {
  styles.XFEditor().ReleaseXFIndex(xf);
}

// A prefetched value is handed on with the text; without one the table gets the text alone.
int CellStoreAddString(TXc12DataSST& sst, std::string_view text,
                       std::optional<std::uint64_t> prefetched) {
  return prefetched ? sst.AddString(text, *prefetched) : sst.AddString(text);
}

void CellStoreAddRef(TXc12DataSST& sst, int index) {
  sst.AddRef(index);
}

void CellStoreRelease(TXc12DataSST& sst, int index) {
  sst.Release(index);
}

std::string CellStoreItemText(const TXc12DataSST& sst, int index) {
  return std::string(sst.GetItemText(index));
}

// Escaping edits its argument in place, so it works on a copy. Excel 97 tables get the text
// unchanged.
std::string CellStoreStoredText(const TXc12DataSST& sst, std::string_view text) {
  std::string stored(text);
  if (!sst.IsExcel97()) TXc12DataSST::EscapeX005F(stored);
  return stored;
}

}  // namespace sscore
