/*
 * Restores a page setup to its defaults and keeps its printer settings as a private in-memory
 * copy.
 */
#include "spreadsheet/core/model/Xc12SheetPrint5.h"

#include "spreadsheet/runtime/UStream.h"

namespace sscore {

TXc12PageSetup::TXc12PageSetup() = default;
TXc12PageSetup::~TXc12PageSetup() = default;

// Assignment is deleted, so each field is reset by hand; a new field needs a line here too.
void TXc12PageSetup::Reset() {
  PaperSize = 0;
  Scale = 100;
  FirstPageNumber = 1;
  FitToWidth = 1;
  FitToHeight = 1;
  PageOrder = kPageOrderDownThenOver;
  Orientation = kOrientationDefault;
  UsePrinterDefaults = true;
  BlackAndWhite = false;
  Draft = false;
  CellComments = kCellCommentsNone;
  UseFirstPageNumber = false;
  Errors = kPrintErrorsDisplayed;
  HorizontalDpi = 600;
  VerticalDpi = 600;
  Copies = 1;
  FPrinterSettings.reset();
}

void TXc12PageSetup::SetPrinterSettings(std::unique_ptr<ssruntime::TStream> stream) {
  auto copy = std::make_unique<ssruntime::TMemoryStream>();
  // A null stream still leaves an empty part, not a null one.
  if (stream) {
    stream->SetPosition(0);
    copy->CopyFrom(*stream, 0);
    // Rewound so that reading starts at the first byte.
    copy->SetPosition(0);
  }
  FPrinterSettings = std::move(copy);
}

}  // namespace sscore
