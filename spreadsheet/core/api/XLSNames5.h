// The workbook's defined names as the API keeps them: every definition compiled to token code
// after a read, so that a name follows its sheet when sheets are inserted or deleted and turns
// into "#REF!" when its sheet goes. The definition text the writers take is brought up to date
// from the compiled form (UpdateContents).
#pragma once

#include "spreadsheet/core/model/Xc12DefinedNames5.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ssruntime {
class TXc12FormulaModel;
class TXLSFormulaHandler;
}  // namespace ssruntime

namespace sscore {

class TXLSNames;

// What a compiled definition is.
enum TXLSNameKind : std::uint8_t {
  xnkFormula = 0,   // anything but one plain reference (also a name that did not compile)
  xnkCell = 1,      // Sheet!$A$1
  xnkArea = 2,      // Sheet!$A$1:$B$2
  xnkRefError = 3,  // a reference whose sheet is gone: "#REF!"; or one into another workbook
};

// The reference of a name of kind 1-3: columns carry their '$' in bit 15, rows in bit 31.
struct TXLSNameRef {
  int SheetIndex = -1;
  std::uint32_t Col1 = 0;
  std::uint32_t Row1 = 0;
  std::uint32_t Col2 = 0;
  std::uint32_t Row2 = 0;
};

class TXLSName : public TXc12DefinedName {
 public:
  explicit TXLSName(TXLSNames* names) : FNames(names) {}
  void Reset() override;

  // Compiles the definition text unless it is compiled already. A text the formulas cannot
  // read reports error 4011 ("Invalid sheet name") through the error manager and leaves the
  // name as it was (text, kind 0).
  void Compile();
  bool IsCompiled() const { return FCompiled; }
  TXLSNameKind GetKind() const { return FKind; }
  // The definition as text: the decoded formula (the stored text while not compiled), the
  // sheet-qualified reference, or "#REF!".
  std::string GetDefinition() const;
  // The reference of kinds 1-3; null for a formula.
  const TXLSNameRef* GetRef() const { return FKind == xnkFormula ? nullptr : &FRef; }

 private:
  friend class TXLSNames;
  // Sets the definition from compiled code: a plain reference becomes kind 1 or 2.
  void Classify();
  void ShiftSheets(int index, int delta);
  void RedirectSheet(int from, int to);

  TXLSNames* FNames;
  bool FCompiled = false;
  TXLSNameKind FKind = xnkFormula;
  TXLSNameRef FRef;
  std::vector<std::uint8_t> FCode;
  // The definition as the stored text last said it: while it stays the same, the text keeps
  // its own spelling (quotes, "1:1" rows).
  std::string FStoredDefinition;
};

class TXLSNames : public TXc12DefinedNames {
 public:
  explicit TXLSNames(TXLSClassFactory* factory) : TXc12DefinedNames(factory) {}

  // The formulas the names compile with; until set nothing compiles.
  void SetFormulas(ssruntime::TXc12FormulaModel* model, ssruntime::TXLSFormulaHandler* handler) {
    FModel = model;
    FFormulas = handler;
  }
  ssruntime::TXc12FormulaModel* Model() const { return FModel; }
  ssruntime::TXLSFormulaHandler* Formulas() const { return FFormulas; }

  // Every live name compiles (after a read); a definition that does not compile stays text
  // without an error, so that a file's names never stop a read.
  void CompileAll();
  // delta < 0: -delta sheets deleted at index; else delta sheets inserted there.
  void AdjustSheets(int index, int delta);
  // A name local to a deleted sheet is deleted; the other names' definitions move with their
  // sheets, a reference to a deleted sheet becomes "#REF!".
  void SheetsDeleted(int index, int count) override;
  // References to sheets at or after index move up by count; one that would pass the 255th
  // sheet becomes "#REF!".
  void SheetsInserted(int index, int count) override;
  // Besides the scopes, references to the sheet at from name the sheet at to.
  void SheetReplaced(int from, int to) override;
  // Every compiled live name whose definition changed since its text was set (sheets
  // inserted, deleted or renamed) gets the definition as its stored text (before a write, and
  // after sheets were inserted or deleted).
  void UpdateContents();

 private:
  ssruntime::TXc12FormulaModel* FModel = nullptr;      // not owned
  ssruntime::TXLSFormulaHandler* FFormulas = nullptr;  // not owned
};

}  // namespace sscore
