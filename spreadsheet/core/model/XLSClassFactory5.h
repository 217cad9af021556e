// The class factory: the model creates through it the objects for which the workbook
// component supplies its own classes (names, merged cells, hyperlinks, validations,
// conditional formats, autofilters and the drawing of a sheet), so that the model never names
// the component's classes. Until the component registers its own factory, the model's default
// one gives the model's classes.
#pragma once

#include "spreadsheet/core/ESpreadsheetCore.h"

#include <cstdint>
#include <memory>
#include <string>

namespace sscore {

// The kind codes CreateObject takes; every other code yields nothing.
enum TXLSObjectKind : std::uint8_t {
  xokDefinedNames = 0,
  xokDefinedName = 1,
  xokMergedCells = 2,
  xokMergedCell = 3,
  xokHyperlinks = 4,
  xokHyperlink = 5,
  xokDataValidations = 6,
  xokDataValidation = 7,
  xokConditionalFormat = 8,
  xokConditionalFormats = 9,
  xokAutoFilter = 10,
  xokAutoFilterColumn = 11,
  xokDrawing = 12
};

// Base of what the factory makes and of the owners it hands them.
class TXLSModelObject {
 public:
  virtual ~TXLSModelObject() = default;
};

// A sheet's drawing part as the model holds it. The writers skip a drawing without content.
class TXc12SheetDrawing : public TXLSModelObject {
 public:
  virtual bool HasContent() const { return false; }
};

class TXLSClassFactory {
 public:
  virtual ~TXLSClassFactory() = default;
  // A new object of that kind for the owner (may be null); null for a code that names no kind.
  virtual std::unique_ptr<TXLSModelObject> CreateObject(std::uint8_t kind,
                                                        TXLSModelObject* owner) = 0;

  // CreateObject as the class the caller needs. Raises "The class factory gave no object of
  // kind %d" when it gives nothing or an object of another class.
  template <typename T>
  std::unique_ptr<T> Create(std::uint8_t kind, TXLSModelObject* owner) {
    std::unique_ptr<TXLSModelObject> made = CreateObject(kind, owner);
    if (auto* typed = dynamic_cast<T*>(made.get())) {
      made.release();
      return std::unique_ptr<T>(typed);
    }
    throw ESpreadsheetCore("The class factory gave no object of kind " + std::to_string(kind));
  }
};

// The model's own classes for kinds 0-11 and, for kind 12, the sheet's drawing document
// (`TXc12SheetDrawingDoc`) with the image store of the model that owns the sheet.
class TXc12ClassFactory : public TXLSClassFactory {
 public:
  std::unique_ptr<TXLSModelObject> CreateObject(std::uint8_t kind, TXLSModelObject* owner) override;
};

// One model factory for every model that is given none.
TXLSClassFactory& DefaultClassFactory();

}  // namespace sscore
