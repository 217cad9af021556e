// The API side of a sheet's conditional formats: the model's classes, made through the class
// factory, each knowing the workbook and the sheet it belongs to. Copying one format over
// another (also of another sheet) takes the source's areas and rules; the copy stays with its
// own sheet.
#pragma once

#include "spreadsheet/core/model/Xc12ConditionalFormats5.h"

namespace sscore {

class TXc12Manager;

class TXLSConditionalFormat : public TXc12ConditionalFormatting {
 public:
  explicit TXLSConditionalFormat(TXc12Manager* manager) : FManager(manager) {}

  TXc12Manager* Manager() const { return FManager; }
  // The sheet of the list that made it; null when the list has none.
  TXc12DataWorksheet* Sheet = nullptr;

 private:
  TXc12Manager* FManager;  // not owned
};

class TXLSConditionalFormats : public TXc12ConditionalFormattings {
 public:
  explicit TXLSConditionalFormats(TXLSClassFactory* factory)
      : TXc12ConditionalFormattings(factory), FFactory(factory) {}

 protected:
  // A format from the factory (kind 8), given this list's sheet.
  std::unique_ptr<TXc12ConditionalFormatting> CreateItem() override;

 private:
  TXLSClassFactory* FFactory;  // not owned
};

}  // namespace sscore
