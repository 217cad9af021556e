// The API classes of a sheet's merged areas. They add nothing to the model's: the workbook's
// class factory makes them so that every merged area the model creates is an API object.
#pragma once

#include "spreadsheet/core/model/Xc12DataWorksheet5.h"

namespace sscore {

class TXLSMergedCell : public TXc12MergedCell {};

class TXLSMergedCells : public TXc12MergedCells {
 public:
  using TXc12MergedCells::TXc12MergedCells;
};

}  // namespace sscore
