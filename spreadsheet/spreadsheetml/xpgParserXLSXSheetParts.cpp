// The hand-written members of the comments, filter and conditional-format classes: the comment
// item emptied after each comment read, the columns of a filter range, and a data bar whose
// values decide what it holds; the sheet format's attributes of other namespaces; a worksheet's
// elements of other namespaces, and those among its embedded objects and controls.
#include "spreadsheet/spreadsheetml/xpgParserXLSX.h"

#include <iterator>

namespace spreadsheetml::xpgParserXLSX {

namespace {
// The worksheet's children from the sheet data to the extension list.
constexpr int kChildrenFromSheetData = 33;
}  // namespace

TCT_Extension& TCT_Worksheet::Create_Kept(int place) {
  if (!FKept[place]) FKept[place] = std::make_unique<TCT_Extension>(FOwner);
  return *FKept[place];
}

// Whether the child of this schema index, counted from the sheet data, was read.
bool TCT_Worksheet::ChildRead(int index) const {
  constexpr int kConditionalFormatting = 11;  // a list: read once it holds an item
  const ssruntime::TXPGBase* const children[] = {
      FSheetData.get(),       FSheetCalcPr.get(),     FSheetProtection.get(),
      FProtectedRanges.get(), FScenarios.get(),       FAutoFilter.get(),
      FSortState.get(),       FDataConsolidate.get(), FCustomSheetViews.get(),
      FMergeCells.get(),      FPhoneticPr.get(),      nullptr,
      FDataValidations.get(), FHyperlinks.get(),      FPrintOptions.get(),
      FPageMargins.get(),     FPageSetup.get(),       FHeaderFooter.get(),
      FRowBreaks.get(),       FColBreaks.get(),       FCustomProperties.get(),
      FCellWatches.get(),     FIgnoredErrors.get(),   FSmartTags.get(),
      FDrawing.get(),         FLegacyDrawing.get(),   FLegacyDrawingHF.get(),
      FPicture.get(),         FOleObjects.get(),      FControls.get(),
      FWebPublishItems.get(), FTableParts.get(),      FExtLst.get()};
  static_assert(std::size(children) == kChildrenFromSheetData);
  if (index < 0 || index >= static_cast<int>(std::size(children))) return false;
  if (index == kConditionalFormatting)
    return FConditionalFormatting && FConditionalFormatting->Count() > 0;
  return children[index] != nullptr && children[index]->Available();
}

// The schema index of the last child read so far, from the sheet data on (-1 before it).
int TCT_Worksheet::LastChildRead() const {
  for (int index = kChildrenFromSheetData - 1; index >= 0; --index)
    if (ChildRead(index)) return index;
  return -1;
}

// Only prefixed names after the sheet data and before webPublishItems: an unknown element of
// the main namespace, or one in a place the write can not keep, stays an error.
ssruntime::TXPGBase* TCT_Worksheet::KeepForeign(ssruntime::TXPGReader& reader) {
  constexpr int kOleObjects = 28, kControls = 29;
  if (reader.QName().find(':') == std::string_view::npos) return nullptr;
  const int last = LastChildRead();
  if (last < 0 || last > kControls) return nullptr;
  const int place = last == kControls     ? kKeptAfterControls
                    : last == kOleObjects ? kKeptBeforeControls
                                          : kKeptBeforeOle;
  if (!FKept[place]) FKeptAfter[place] = last;
  return Create_Kept(place).Keep(reader);
}

bool TCT_Worksheet::KeptOutOfPlace() const {
  constexpr int kPicture = 27;
  // Read after it, a child between its place and oleObjects would be written before it; one
  // after oleObjects (an extension list) is written after it, as it came.
  if (!FKept[kKeptBeforeOle]) return false;
  for (int index = FKeptAfter[kKeptBeforeOle] + 1; index <= kPicture; ++index)
    if (ChildRead(index)) return true;
  return false;
}

int TCT_Worksheet::CountForeign() {
  int count = 0;
  for (const auto& kept : FKept) count += kept ? kept->Kept().Count() : 0;
  return count;
}

void TCT_Worksheet::WriteKept(int place, ssruntime::TXpgWriteXML& writer) {
  if (FKept[place]) FKept[place]->Kept().Write(writer);
}

void TCT_Worksheet::WriteKeptBeforeOle(ssruntime::TXpgWriteXML& writer) {
  WriteKept(kKeptBeforeOle, writer);
}

void TCT_Worksheet::WriteKeptBeforeControls(ssruntime::TXpgWriteXML& writer) {
  WriteKept(kKeptBeforeControls, writer);
}

void TCT_Worksheet::WriteKeptAfterControls(ssruntime::TXpgWriteXML& writer) {
  WriteKept(kKeptAfterControls, writer);
}

void TCT_Worksheet::ClearForeign() {
  for (auto& kept : FKept) kept.reset();
  for (int& after : FKeptAfter) after = -1;
}

namespace {

// An element of another namespace among a list's items (alternate content of a later edition)
// goes to holder, made at the first; the items read before it are counted.
template <typename TItems>
ssruntime::TXPGBase* KeepAmongItems(std::unique_ptr<TCT_Extension>& holder, int& itemsBefore,
                                    const TItems& items, ssruntime::TXPGDocBase* owner,
                                    ssruntime::TXPGReader& reader) {
  if (reader.QName().find(':') == std::string_view::npos) return nullptr;
  if (!holder) {
    holder = std::make_unique<TCT_Extension>(owner);
    itemsBefore = items.Count();
  }
  return holder->Keep(reader);
}

}  // namespace

ssruntime::TXPGBase* TCT_OleObjects::KeepForeign(ssruntime::TXPGReader& reader) {
  return KeepAmongItems(FKept, FItemsBeforeKept, *FOleObject, FOwner, reader);
}

TCT_Extension& TCT_OleObjects::Create_Kept() {
  if (!FKept) FKept = std::make_unique<TCT_Extension>(FOwner);
  return *FKept;
}

bool TCT_OleObjects::KeptOutOfPlace() const {
  return FKept && FOleObject->Count() > FItemsBeforeKept;
}

int TCT_OleObjects::CountForeign() {
  return FKept ? FKept->Kept().Count() : 0;
}

void TCT_OleObjects::WriteKept(ssruntime::TXpgWriteXML& writer) {
  if (FKept) FKept->Kept().Write(writer);
}

void TCT_OleObjects::ClearForeign() {
  FKept.reset();
  FItemsBeforeKept = 0;
}

ssruntime::TXPGBase* TCT_Controls::KeepForeign(ssruntime::TXPGReader& reader) {
  return KeepAmongItems(FKept, FItemsBeforeKept, *FControl, FOwner, reader);
}

TCT_Extension& TCT_Controls::Create_Kept() {
  if (!FKept) FKept = std::make_unique<TCT_Extension>(FOwner);
  return *FKept;
}

bool TCT_Controls::KeptOutOfPlace() const {
  return FKept && FControl->Count() > FItemsBeforeKept;
}

int TCT_Controls::CountForeign() {
  return FKept ? FKept->Kept().Count() : 0;
}

void TCT_Controls::WriteKept(ssruntime::TXpgWriteXML& writer) {
  if (FKept) FKept->Kept().Write(writer);
}

void TCT_Controls::ClearForeign() {
  FKept.reset();
  FItemsBeforeKept = 0;
}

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
