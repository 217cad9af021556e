// The data validations of a sheet. The list and its items come from the class factory, so that
// the component's classes can follow cell moves and copies.
#pragma once

#include "spreadsheet/core/model/Xc12AreaItems5.h"
#include "spreadsheet/core/model/Xc12KeptXml5.h"

#include <cstdint>
#include <string>

namespace sscore {

class TXc12DataValidation : public TXc12AreaMoveCopyItem {
 public:
  // The defaults; the areas are emptied.
  void Reset();
  // Every field and area of the source, which must be a data validation.
  void Assign(const TXLSMoveCopyItem& source) override;

  std::uint8_t Type = 0;        // none
  std::uint8_t ErrorStyle = 0;  // stop
  std::uint8_t ImeMode = 0;     // noControl
  std::uint8_t Operator = 0;    // between
  bool AllowBlank = false;
  bool ShowDropDown = false;
  bool ShowInputMessage = false;
  bool ShowErrorMessage = false;
  std::string ErrorTitle;
  std::string Error;
  std::string PromptTitle;
  std::string Prompt;
  std::string Formula1;
  std::string Formula2;
  // A later edition's revision id and the like, as read; a copy starts without them.
  TXc12ForeignAttributes Foreign;
};

class TXc12DataValidations : public TXc12AreaItemList<TXc12DataValidation> {
 public:
  // The factory (not owned; null takes the model's default) makes the validations.
  explicit TXc12DataValidations(TXLSClassFactory* factory = nullptr)
      : FFactory(factory != nullptr ? factory : &DefaultClassFactory()) {}
  // A validation from the factory (kind 7), appended.
  TXc12DataValidation& Add();
  // No validations; DisablePrompts false, XWindow and YWindow 0.
  void Clear();

  bool DisablePrompts = false;
  std::uint32_t XWindow = 0;
  std::uint32_t YWindow = 0;

 private:
  TXLSClassFactory* FFactory;  // not owned
};

}  // namespace sscore
