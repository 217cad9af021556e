// The API side of a sheet's data validations: the model's classes, made through the class
// factory so that the sheet's cell moves and copies reach them. Including an area does nothing
// for a validation; copying one validation over another (also of another sheet) takes every
// field and area of the source.
#pragma once

#include "spreadsheet/core/model/Xc12DataValidations5.h"

namespace sscore {

class TXLSDataValidation : public TXc12DataValidation {
 public:
  void IncludeArea(const TXLSCellArea& rect) override { (void)rect; }
};

class TXLSDataValidations : public TXc12DataValidations {
 public:
  explicit TXLSDataValidations(TXLSClassFactory* factory) : TXc12DataValidations(factory) {}
};

}  // namespace sscore
