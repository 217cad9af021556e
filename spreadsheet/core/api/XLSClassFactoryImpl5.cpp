/*
 * Turns a kind number into the API class the model keeps in its lists, so that the model can build
 * API objects while knowing only their base class. Kinds without an API class fall through to the
 * default factory. TXLSComponentModel creates this factory before the model and calls SetManager
 * afterwards, so objects that take FManager get it as it stands when they are made.
 */
#include "spreadsheet/core/api/XLSClassFactoryImpl5.h"

#include "spreadsheet/core/api/XLSAutofilter5.h"
#include "spreadsheet/core/api/XLSCondFormat5.h"
#include "spreadsheet/core/api/XLSHyperlinks5.h"
#include "spreadsheet/core/api/XLSMergedCells5.h"
#include "spreadsheet/core/api/XLSNames5.h"
#include "spreadsheet/core/api/XLSValidate5.h"
#include "spreadsheet/core/model/Xc12Graphics.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/model/Xc12SheetDrawingDoc5.h"

namespace sscore {

std::unique_ptr<TXLSModelObject> TXLSClassFactoryImpl::CreateObject(std::uint8_t kind,
                                                                    TXLSModelObject* owner) {
  switch (kind) {
    case xokDefinedNames:
      return std::make_unique<TXLSNames>(this);
    case xokDefinedName:
      // The pointer cast gives null instead of throwing when the owner is null or of another
      // class, so a wrong owner shows up only in the object made.
      return std::make_unique<TXLSName>(dynamic_cast<TXLSNames*>(owner));
    case xokMergedCells:
      return std::make_unique<TXLSMergedCells>(this);
    case xokMergedCell:
      return std::make_unique<TXLSMergedCell>();
    case xokHyperlinks:
      return std::make_unique<TXLSHyperlinks>(FManager);
    case xokHyperlink:
      return std::make_unique<TXLSHyperlink>(dynamic_cast<TXLSHyperlinks*>(owner));
    case xokDataValidations:
      return std::make_unique<TXLSDataValidations>(this);
    case xokDataValidation:
      return std::make_unique<TXLSDataValidation>();
    case xokConditionalFormat:
      return std::make_unique<TXLSConditionalFormat>(FManager);
    case xokConditionalFormats:
      return std::make_unique<TXLSConditionalFormats>(this);
    case xokAutoFilter:
      return std::make_unique<TXLSAutofilter>(this, owner);
    case xokAutoFilterColumn:
      return std::make_unique<TXLSAutofilterColumn>();
    case xokDrawing: {
      // The sheet's drawing shares the workbook's pictures.
      auto drawing = std::make_unique<TXc12SheetDrawingDoc>();
      // Without a manager the owner itself may be the picture store; if it is not one, SetImages
      // receives null.
      drawing->Document().SetImages(FManager != nullptr
                                        ? &FManager->GetGraphicManager()
                                        : dynamic_cast<ssruntime::TXPGImageStore*>(owner));
      return drawing;
    }
    default:
      // Passes the owner on unchanged.
      return DefaultClassFactory().CreateObject(kind, owner);
  }
}

}  // namespace sscore
