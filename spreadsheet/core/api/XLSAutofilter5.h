// The API side of an autofilter (of a sheet, a table or a custom view) and of its columns:
// the model's classes, made through the class factory; the filter knows the object it
// belongs to.
#pragma once

#include "spreadsheet/core/model/Xc12DataAutofilter5.h"

namespace sscore {

class TXLSAutofilterColumn : public TXc12FilterColumn {};

class TXLSAutofilter : public TXc12AutoFilter {
 public:
  TXLSAutofilter(TXLSClassFactory* factory, TXLSModelObject* owner)
      : TXc12AutoFilter(factory), FOwner(owner) {}
  TXLSModelObject* Owner() const { return FOwner; }

 private:
  TXLSModelObject* FOwner;  // not owned
};

}  // namespace sscore
