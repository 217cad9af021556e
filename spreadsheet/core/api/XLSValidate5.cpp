/*
 * Refuses assignment through the general move-and-copy item interface by raising ESpreadsheetCore.
 */
#include "spreadsheet/core/api/XLSValidate5.h"

#include "spreadsheet/core/ESpreadsheetCore.h"

namespace sscore {

void TXLSDataValidation::Assign(const TXLSMoveCopyItem& source) {
  (void)source;
  throw ESpreadsheetCore("Assign not implemented");
}

}  // namespace sscore
