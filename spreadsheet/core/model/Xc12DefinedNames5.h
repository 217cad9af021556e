// The workbook's defined names: each with its scope (a sheet or the workbook), its definition
// text and, for the built-in names, their id. List positions are what name tokens in compiled
// formulas store, so the list only grows, or reuses the slot of a deleted name.
#pragma once

#include "spreadsheet/core/model/XLSClassFactory5.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sscore {

// Built-in name ids; kBuiltInNone marks an ordinary name.
enum : std::uint8_t {
  kBuiltInConsolidateArea = 0,
  kBuiltInExtract = 1,
  kBuiltInDatabase = 2,
  kBuiltInCriteria = 3,
  kBuiltInPrintArea = 4,
  kBuiltInPrintTitles = 5,
  kBuiltInSheetTitle = 6,
  kBuiltInFilterDatabase = 7,
  kBuiltInNone = 8
};

// "_xlnm.Print_Area" for kBuiltInPrintArea and so on; "" for kBuiltInNone.
std::string_view BuiltInFileName(std::uint8_t builtIn);

class TXc12DefinedNames;

class TXc12DefinedName : public TXLSModelObject {
 public:
  // Every field back to a fresh name of workbook scope.
  virtual void Reset();

  // The name as written in files; empty for a built-in name.
  virtual const std::string& GetName() const { return FName; }
  // The name as a file writes it: the built-in's "_xlnm." name, else the name.
  std::string GetFileName() const;
  std::uint8_t GetBuiltIn() const { return FBuiltIn; }
  int GetLocalSheet() const { return FLocalSheet; }
  const std::string& GetContent() const { return FContent; }
  void SetContent(std::string text) { FContent = std::move(text); }
  bool GetDeleted() const { return FDeleted; }
  // A deleted name keeps its slot until the next add reuses it. The list's listener hears of
  // the change.
  void SetDeleted(bool value);

  std::string Comment;
  std::string CustomMenu;
  std::string Description;
  std::string Help;
  std::string StatusBar;
  bool Hidden = false;
  bool Function = false;
  bool VbProcedure = false;
  bool Xlm = false;
  std::uint16_t FunctionGroupId = 0;
  std::string ShortcutKey;
  bool PublishToServer = false;
  bool WorkbookParameter = false;

 private:
  friend class TXc12DefinedNames;
  // "_xlnm." names of the table become their built-in id with an empty name; every other text,
  // "_xlnm." ones included, stays as the name.
  void SetName(std::string_view text);

  std::string FName;
  int FLocalSheet = -1;
  std::uint8_t FBuiltIn = kBuiltInNone;
  std::string FContent;
  bool FDeleted = false;
  TXc12DefinedNames* FList = nullptr;  // the list that gave the slot out; not owned
};

class TXc12DefinedNames : public TXLSModelObject {
 public:
  // Names come from the factory (kind 1); null takes the model's default factory.
  explicit TXc12DefinedNames(TXLSClassFactory* factory = nullptr)
      : FFactory(factory != nullptr ? factory : &DefaultClassFactory()) {}

  TXc12DefinedName& Add(std::string_view name, int localSheet);
  TXc12DefinedName& AddBuiltIn(std::uint8_t builtIn, int localSheet);
  // The first live name of that text (case ignored) and exactly that sheet; -1 when none.
  int FindLocal(std::string_view name, int sheetIndex) const;
  // The sheet's own name first (sheetIndex >= 0), else the workbook-scope name; -1 when none.
  int Find(std::string_view name, int sheetIndex) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  TXc12DefinedName& GetItems(int index) const {
    return *FItems.at(static_cast<std::size_t>(index));
  }
  void Clear();
  // Names stay with their sheets when sheets come and go: a name of a later sheet moves with
  // it, a name of a deleted sheet is deleted.
  virtual void SheetsInserted(int index, int count);
  virtual void SheetsDeleted(int index, int count);
  // The sheet at index to takes the place of the one at from, which is deleted next: the
  // names of that sheet become the new one's, but for the built-in ones (print area and
  // titles, filter range), which describe settings of the sheet that the new one has not.
  virtual void SheetReplaced(int from, int to);

  // Told after a name came (delta 1: added, or a deleted one live again) or went (delta -1)
  // with the name's 0-based place among the live names. Files that number names by that place
  // (xls) keep the numbers they hold elsewhere in step. Clear tells nothing.
  using TNamesChangedFn = std::function<void(int position, int delta)>;
  void SetOnNamesChanged(TNamesChangedFn fn) { FOnNamesChanged = std::move(fn); }

 private:
  friend class TXc12DefinedName;
  TXc12DefinedName& TakeSlot();
  // The name's place among the live names: the live names before its slot.
  int LivePosition(const TXc12DefinedName& item) const;
  void ChangeDeleted(TXc12DefinedName& item, bool deleted);
  void NameCame(const TXc12DefinedName& item);
  void RebuildIndex() const;

  TXLSClassFactory* FFactory;  // not owned
  std::vector<std::unique_ptr<TXc12DefinedName>> FItems;
  // Upper-cased texts of the live workbook-scope names; the first of a text wins.
  mutable std::unordered_map<std::string, int> FIndex;
  mutable bool FIndexValid = false;
  TNamesChangedFn FOnNamesChanged;
};

}  // namespace sscore
