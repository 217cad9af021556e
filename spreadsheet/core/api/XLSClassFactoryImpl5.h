// The class factory of the workbook component: the model makes through it the API classes of
// its defined names, merged areas, hyperlinks, data validations, conditional formats and
// autofilters, and the sheets' drawings over the workbook's image store. Every other kind comes
// from the model's own factory.
#pragma once

#include "spreadsheet/core/model/XLSClassFactory5.h"

namespace sscore {

class TXc12Manager;

class TXLSClassFactoryImpl : public TXLSClassFactory {
 public:
  // The workbook (not owned) is known once it exists; hyperlinks made before have none.
  void SetManager(TXc12Manager* manager) { FManager = manager; }
  std::unique_ptr<TXLSModelObject> CreateObject(std::uint8_t kind, TXLSModelObject* owner) override;

 private:
  TXc12Manager* FManager = nullptr;
};

}  // namespace sscore
