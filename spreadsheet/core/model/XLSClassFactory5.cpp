/*
 * Turns a kind code into a new model object that the caller owns. The collection kinds and the
 * autofilter are handed this factory, through which conditional formats and filter columns are
 * then made one by one. The owner argument is used for two kinds only, hyperlinks and drawings; a
 * code outside the list gives null, which Create turns into an exception.
 */
#include "spreadsheet/core/model/XLSClassFactory5.h"

#include "spreadsheet/core/model/Xc12DataAutofilter5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12DefinedNames5.h"
#include "spreadsheet/core/model/Xc12Hyperlinks5.h"
#include "spreadsheet/core/model/Xc12SheetDrawingDoc5.h"

namespace sscore {

std::unique_ptr<TXLSModelObject> TXc12ClassFactory::CreateObject(std::uint8_t kind,
                                                                 TXLSModelObject* owner) {
  switch (kind) {
    case xokDefinedNames:
      return std::make_unique<TXc12DefinedNames>(this);
    case xokDefinedName:
      return std::make_unique<TXc12DefinedName>();
    case xokMergedCells:
      return std::make_unique<TXc12MergedCells>(this);
    case xokMergedCell:
      return std::make_unique<TXc12MergedCell>();
    case xokHyperlinks:
      return std::make_unique<TXc12Hyperlinks>(this);
    case xokHyperlink:
      // A null owner and an owner of another class both reach the hyperlink as null; neither
      // raises here.
      return std::make_unique<TXc12Hyperlink>(dynamic_cast<TXc12Hyperlinks*>(owner));
    case xokDataValidations:
      return std::make_unique<TXc12DataValidations>(this);
    case xokDataValidation:
      return std::make_unique<TXc12DataValidation>();
    case xokConditionalFormat:
      return std::make_unique<TXc12ConditionalFormatting>();
    case xokConditionalFormats:
      return std::make_unique<TXc12ConditionalFormattings>(this);
    case xokAutoFilter:
      return std::make_unique<TXc12AutoFilter>(this);
    case xokAutoFilterColumn:
      return std::make_unique<TXc12FilterColumn>();
    case xokDrawing: {
      auto drawing = std::make_unique<TXc12SheetDrawingDoc>();
      drawing->Document().SetImages(dynamic_cast<ssruntime::TXPGImageStore*>(owner));
      return drawing;
    }
    default:
      return nullptr;
  }
}

TXLSClassFactory& DefaultClassFactory() {
  // Built on the first call and shared from then on, so lists may keep a plain pointer to it.
  static TXc12ClassFactory factory;
  return factory;
}

}  // namespace sscore
