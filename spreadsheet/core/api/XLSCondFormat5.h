// The API side of a sheet's conditional formats: the model's classes, made through the class
// factory, each knowing the workbook and the sheet it belongs to. Copying one format over
// another is not supported.
#pragma once

#include "spreadsheet/core/model/Xc12ConditionalFormats5.h"

namespace sscore {

class TXc12Manager;

class TXLSConditionalFormat : public TXc12ConditionalFormatting {
 public:
  explicit TXLSConditionalFormat(TXc12Manager* manager) : FManager(manager) {}
  // Raises "Assign not implemented".
  void Assign(const TXLSMoveCopyItem& source) override;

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
