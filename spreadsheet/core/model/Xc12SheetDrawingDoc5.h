// A sheet's drawing as the model's class factory makes it (kind 12): the drawing part's
// document, anchors and all. The image store is set when the workbook's images are reachable
// (the XLSX reader and writer set it with the package).
#pragma once

#include "spreadsheet/core/model/XLSClassFactory5.h"
#include "spreadsheet/drawingml/xpgParseDrawing.h"

namespace sscore {

class TXc12SheetDrawingDoc : public TXc12SheetDrawing {
 public:
  // Something to write: the drawing holds at least one anchor.
  bool HasContent() const override { return FDocument.GetWsDr().Anchors().Count() > 0; }
  drawingml::xpgParseDrawing::TXPGDocXLSXDrawing& Document() { return FDocument; }
  const drawingml::xpgParseDrawing::TXPGDocXLSXDrawing& Document() const { return FDocument; }

 private:
  mutable drawingml::xpgParseDrawing::TXPGDocXLSXDrawing FDocument;
};

}  // namespace sscore
