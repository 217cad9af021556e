// Reading the validations, conditional formats and autofilter of a BIFF8 sheet into the xls
// sheet's collections; the records themselves are not kept.
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/BIFF_Read5.h"
#include "spreadsheet/xls/BIFF_SheetData5.h"
#include "spreadsheet/xls/BIFF_SheetFeatures5.h"
#include "spreadsheet/xls/BIFF_Stream5.h"

namespace ssxls {

TSheet& TXLSReadBIFF::CurrentXlsSheet() const {
  return FDocument.Sheets().GetSheet(FCurrentSheet);
}

void TXLSReadBIFF::Mark(std::uint16_t placeholder) {
  if (FCurrentList->IndexOfId(placeholder) < 0) FCurrentList->Add(placeholder, 0, nullptr);
}

void TXLSReadBIFF::RecCONDFMT() {
  FKeepRaw = false;
  TConditionalFormats& formats = CurrentXlsSheet().ConditionalFormats;
  const int count = formats.LoadCondFmt(std::span(FBuffer.data(), FHeader.Length));
  Mark(kPlaceCondFmts);
  std::vector<std::uint8_t> body;
  for (int index = 0; index < count; ++index) {
    if (FStream->PeekRecordId() != kRecIdCF) throw ESpreadsheetXls("Excpected record missing: CF");
    ReadNextRecord(kRecIdCF, body);
    formats.LoadCF(body, index);
  }
}

void TXLSReadBIFF::RecDVAL() {
  FKeepRaw = false;
  TDataValidations& validations = CurrentXlsSheet().Validations;
  const std::uint32_t count = validations.LoadDval(std::span(FBuffer.data(), FHeader.Length));
  Mark(kPlaceValidations);
  std::vector<std::uint8_t> body;
  for (std::uint32_t index = 0; index < count; ++index) {
    if (FStream->PeekRecordId() != kRecIdDV) throw ESpreadsheetXls("Excpected record missing: DV");
    ReadNextRecord(kRecIdDV, body);
    TDataValidation& validation = validations.Add();
    validation.LoadFromRecord(body);
  }
}

// A DV beyond the count of its DVAL still belongs to the sheet's validations.
void TXLSReadBIFF::RecDV() {
  FKeepRaw = false;
  TDataValidations& validations = CurrentXlsSheet().Validations;
  validations.Add().LoadFromRecord(std::span(FBuffer.data(), FHeader.Length));
  Mark(kPlaceValidations);
}

void TXLSReadBIFF::RecAUTOFILTER() {
  FKeepRaw = false;
  TAutoFilters& filters = CurrentXlsSheet().AutoFilters;
  const std::span<const std::uint8_t> body(FBuffer.data(), FHeader.Length);
  if (FHeader.RecID == kRecIdAUTOFILTERINFO)
    filters.LoadAutoFilterInfo(body);
  else if (FHeader.RecID == kRecIdAUTOFILTER)
    filters.LoadAutoFilter(body);
  // FILTERMODE is written again when filters exist.
}

}  // namespace ssxls
