// What the cell store needs of the style sheet and the shared-string table, in one place: the
// use counts of cell formats and strings, and the texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sscore {

class TXc12DataSST;
class TXc12DataStyleSheet;

void CellStoreUseDefaultXF(TXc12DataStyleSheet& styles);
void CellStoreUseXF(TXc12DataStyleSheet& styles, int xf);
void CellStoreReleaseXF(TXc12DataStyleSheet& styles, int xf);

// The index of the text's entry (existing or new, without a use); prefetched is the hash the
// table's Prefetch gave for text, when it was asked.
int CellStoreAddString(TXc12DataSST& sst, std::string_view text,
                       std::optional<std::uint64_t> prefetched = std::nullopt);
void CellStoreAddRef(TXc12DataSST& sst, int index);
void CellStoreRelease(TXc12DataSST& sst, int index);
std::string CellStoreItemText(const TXc12DataSST& sst, int index);
// The text in the form the table keeps it ("_xHHHH_" escaped in an xlsx workbook).
std::string CellStoreStoredText(const TXc12DataSST& sst, std::string_view text);

}  // namespace sscore
