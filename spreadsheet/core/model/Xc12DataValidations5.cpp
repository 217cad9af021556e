/*
 * Resets, copies and creates validation rules. The areas a rule covers are inherited, so Reset
 * empties Sqref beside the rule's own fields and Assign hands them to AssignAreas.
 */
#include "spreadsheet/core/model/Xc12DataValidations5.h"

namespace sscore {

void TXc12DataValidation::Reset() {
  Type = ErrorStyle = ImeMode = Operator = 0;
  AllowBlank = ShowDropDown = ShowInputMessage = ShowErrorMessage = false;
  ErrorTitle.clear();
  Error.clear();
  PromptTitle.clear();
  Prompt.clear();
  Formula1.clear();
  Formula2.clear();
  Foreign.clear();
  Sqref.Clear();
}

void TXc12DataValidation::Assign(const TXLSMoveCopyItem& source) {
  // A source of another class throws std::bad_cast here, before any field has changed.
  const auto& other = dynamic_cast<const TXc12DataValidation&>(source);
  if (&other == this) return;
  Type = other.Type;
  ErrorStyle = other.ErrorStyle;
  ImeMode = other.ImeMode;
  Operator = other.Operator;
  AllowBlank = other.AllowBlank;
  ShowDropDown = other.ShowDropDown;
  ShowInputMessage = other.ShowInputMessage;
  ShowErrorMessage = other.ShowErrorMessage;
  ErrorTitle = other.ErrorTitle;
  Error = other.Error;
  PromptTitle = other.PromptTitle;
  Prompt = other.Prompt;
  Formula1 = other.Formula1;
  Formula2 = other.Formula2;
  AssignAreas(other);
}

TXc12DataValidation& TXc12DataValidations::Add() {
  // The item is created as a TXc12DataValidation, which is what makes the downcast of the base
  // list's returned reference valid.
  auto item = FFactory->Create<TXc12DataValidation>(xokDataValidation, this);
  return static_cast<TXc12DataValidation&>(TXLSMoveCopyList::Add(std::move(item)));
}

void TXc12DataValidations::Clear() {
  // Removes the validations only; the list's own settings need the assignments below.
  ClearItems();
  DisablePrompts = false;
  XWindow = 0;
  YWindow = 0;
}

}  // namespace sscore
