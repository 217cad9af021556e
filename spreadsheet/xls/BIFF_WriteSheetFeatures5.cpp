// The validations, conditional formats and autofilter of an xls sheet written from its
// collections. Their formulas name defined names by the place of their NAME record, so they
// follow the renumbering of the names written.
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/BIFF_SheetData5.h"
#include "spreadsheet/xls/BIFF_Write5.h"

namespace ssxls {

void TXLSWriteBIFF::WriteRecords(const std::vector<TBIFFRecord>& records) {
  for (const TBIFFRecord& record : records) WriteRecord(record.Id, record.Data);
}

void TXLSWriteBIFF::WriteCondFmts() {
  if (FCurrent->Sheet == nullptr) return;
  std::vector<TBIFFRecord> records;
  FCurrent->Sheet->ConditionalFormats.SaveToRecords(
      records, [this](std::uint8_t* tokens, std::size_t size) { RenumberNames(tokens, size); });
  WriteRecords(records);
}

void TXLSWriteBIFF::WriteValidations() {
  if (FCurrent->Sheet == nullptr) return;
  std::vector<TBIFFRecord> records;
  FCurrent->Sheet->Validations.SaveToRecords(
      records, [this](std::uint8_t* tokens, std::size_t size) { RenumberNames(tokens, size); });
  WriteRecords(records);
}

void TXLSWriteBIFF::WriteAutoFilters() {
  if (FCurrent->Sheet == nullptr) return;
  std::vector<TBIFFRecord> records;
  FCurrent->Sheet->AutoFilters.SaveToRecords(records);
  WriteRecords(records);
}

}  // namespace ssxls
