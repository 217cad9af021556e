// A sheet's drawing as the model's class factory makes it (kind 12): the drawing part's
// document, anchors and all, with the model's image store, and the parts the drawing part
// relates to besides its pictures and charts (hyperlink targets, a diagram's parts), carried to
// the drawing part written next.
#pragma once

#include "spreadsheet/core/model/XLSClassFactory5.h"
#include "spreadsheet/drawingml/xpgDrawingParts.h"
#include "spreadsheet/drawingml/xpgParseDrawing.h"

namespace sscore {

class TXc12SheetDrawingDoc : public TXc12SheetDrawing {
 public:
  // Something to write: the drawing holds at least one anchor.
  bool HasContent() const override { return FDocument.GetWsDr().Anchors().Count() > 0; }
  drawingml::xpgParseDrawing::TXPGDocXLSXDrawing& Document() { return FDocument; }
  const drawingml::xpgParseDrawing::TXPGDocXLSXDrawing& Document() const { return FDocument; }
  drawingml::TXPGCarriedParts& Carried() { return FCarried; }

 private:
  mutable drawingml::xpgParseDrawing::TXPGDocXLSXDrawing FDocument;
  drawingml::TXPGCarriedParts FCarried;
};

}  // namespace sscore
