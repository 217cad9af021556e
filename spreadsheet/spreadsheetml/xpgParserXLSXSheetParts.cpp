// The hand-written members of the comments, filter and conditional-format classes: the comment
// item emptied after each comment read, the columns of a filter range, and a data bar whose
// values decide what it holds; the sheet format's attributes of other namespaces.
#include "spreadsheet/spreadsheetml/xpgParserXLSX.h"

namespace spreadsheetml::xpgParserXLSX {

bool TCT_SheetFormatPr::TakeForeign(std::string_view name, const std::string& value) {
  return FForeign.Take(name, value);
}

void TCT_SheetFormatPr::WriteForeign(ssruntime::TXpgWriteXML& writer) {
  FForeign.Write(writer);
}

void TCT_SheetFormatPr::ClearForeign() {
  FForeign.Clear();
}

void TCT_CommentList::ClearReadItem() {
  FItem->Clear();
}

int TCT_AutoFilter::CountColumnsOfARange() {
  return !FRef.empty() && FFilterColumn->Count() > 0 ? 1 : 0;
}

int TCT_ChartsheetViews::CountViews() {
  return FSheetView->Count() > 0 ? 1 : 0;
}

// Any cfvo item, set or not, makes the bar write what it holds.
int TCT_DataBar::CountValues() {
  return FCfvo->Count() > 0 ? 1 : 0;
}

void TCT_DataBar::WriteValues(ssruntime::TXpgWriteXML& writer) {
  if (FCfvo->Count() == 0) return;
  FCfvo->Write(writer, "cfvo");
  FColor->CheckAssigned();
  FColor->WriteAttributes(writer);
  writer.EmptyElement("color");
}

}  // namespace spreadsheetml::xpgParserXLSX
