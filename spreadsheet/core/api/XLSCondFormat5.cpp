/*
 * Makes a list's new format through the class factory and gives it the list's sheet if it is a
 * TXLSConditionalFormat.
 */
#include "spreadsheet/core/api/XLSCondFormat5.h"

namespace sscore {

std::unique_ptr<TXc12ConditionalFormatting> TXLSConditionalFormats::CreateItem() {
  std::unique_ptr<TXc12ConditionalFormatting> item =
      FFactory->Create<TXc12ConditionalFormatting>(xokConditionalFormat, this);
  if (auto* format = dynamic_cast<TXLSConditionalFormat*>(item.get())) format->Sheet = Sheet;
  return item;
}

}  // namespace sscore
