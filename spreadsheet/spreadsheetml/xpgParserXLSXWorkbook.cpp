// The hand-written members of the workbook element: elements of other namespaces that later
// editions put among the workbook's children (alternate content holding the folder the workbook
// was saved in, the revision pointer), kept as read and written back in their place.
#include "spreadsheet/spreadsheetml/xpgParserXLSX.h"

namespace spreadsheetml::xpgParserXLSX {

using ssruntime::TXPGBase;
using ssruntime::TXPGReader;
using ssruntime::TXpgWriteXML;

TCT_Extension& TCT_Workbook::Create_KeptHead() {
  if (!FKeptHead) FKeptHead = std::make_unique<TCT_Extension>(FOwner);
  return *FKeptHead;
}

TCT_Extension& TCT_Workbook::Create_KeptTail() {
  if (!FKeptTail) FKeptTail = std::make_unique<TCT_Extension>(FOwner);
  return *FKeptTail;
}

// Only prefixed names: an unknown element of the main namespace stays an error. What comes
// before the views and sheets is written right after workbookPr, the rest before extLst.
TXPGBase* TCT_Workbook::KeepForeign(TXPGReader& reader) {
  if (reader.QName().find(':') == std::string_view::npos) return nullptr;
  const bool head =
      !FWorkbookProtection->Available() && !FBookViews->Available() && !FSheets->Available();
  return (head ? Create_KeptHead() : Create_KeptTail()).Keep(reader);
}

int TCT_Workbook::CountForeign() {
  return (FKeptHead ? FKeptHead->Kept().Count() : 0) + (FKeptTail ? FKeptTail->Kept().Count() : 0);
}

void TCT_Workbook::WriteKeptHead(TXpgWriteXML& writer) {
  if (FKeptHead) FKeptHead->Kept().Write(writer);
}

void TCT_Workbook::WriteKeptTail(TXpgWriteXML& writer) {
  if (FKeptTail) FKeptTail->Kept().Write(writer);
}

void TCT_Workbook::ClearForeign() {
  FKeptHead.reset();
  FKeptTail.reset();
}

}  // namespace spreadsheetml::xpgParserXLSX
