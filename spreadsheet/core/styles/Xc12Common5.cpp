/*
 * Maintains an owning list of style objects in which each non-null item's index matches its slot.
 * Appending sets owner and index, deleting closes the gap and renumbers the tail, and nulling
 * leaves a gap that searches, renumbering and flag setting skip. Out-of-range positions raise one
 * shared error.
 */
#include "spreadsheet/core/styles/Xc12Common5.h"

#include "spreadsheet/core/ESpreadsheetCore.h"

namespace sscore {

namespace {

[[noreturn]] void IndexError(std::size_t index) {
  throw ESpreadsheetCore("List index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace

std::string TXLSStyleObject::DebugText(int indent) const {
  (void)indent;
  return {};
}

std::string IndentStr(int indent) {
  // Clamped before the cast, since a negative value would become a huge size; 3 gives six blanks,
  // -1 none.
  return std::string(static_cast<std::size_t>(indent > 0 ? indent * 2 : 0), ' ');
}

TXLSStyleObject* TXLSIndexObjectList::Get(std::size_t index) const {
  if (index >= FItems.size()) IndexError(index);
  return FItems[index].get();
}

void TXLSIndexObjectList::ReIndex(std::size_t from) {
  for (std::size_t i = from; i < FItems.size(); ++i) {
    if (FItems[i]) FItems[i]->SetIndex(static_cast<int>(i));
  }
}

int TXLSStyleObjectList::Add(std::unique_ptr<TXLSStyleObject> item) {
  // The item must not be null: it is dereferenced before being stored.
  item->SetOwner(this);
  item->SetIndex(static_cast<int>(FItems.size()));
  FItems.push_back(std::move(item));
  FChanged = false;
  return static_cast<int>(FItems.size()) - 1;
}

void TXLSStyleObjectList::Delete(std::size_t index) {
  if (index >= FItems.size()) IndexError(index);
  FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(index));
  ReIndex(index);  // the items before it keep their positions
  FChanged = false;
}

void TXLSStyleObjectList::SetNil(std::size_t index) {
  if (index >= FItems.size()) IndexError(index);
  FItems[index].reset();  // no other position changes
  FChanged = false;
}

void TXLSStyleObjectList::DeleteAll() {
  // Frees items whatever their RefCount, so pointers held by users dangle.
  FItems.clear();
  FChanged = false;
}

void TXLSStyleObjectList::Clear() {
  DeleteAll();
  AddDefaults();
}

int TXLSStyleObjectList::KeptCount() const {
  int count = 0;
  for (const auto& item : FItems) {
    // A null slot also ends the run: Keep flags set, set, null, set give 2.
    if (!item || !item->Keep()) break;
    ++count;
  }
  return count;
}

TXLSStyleObject* TXLSStyleObjectList::FindEqual(const TXLSStyleObject& object) const {
  for (const auto& item : FItems) {
    if (item && item->Equal(object)) return item.get();
  }
  return nullptr;
}

void TXLSStyleObjectList::KeepAll() {
  for (const auto& item : FItems) {
    if (item) item->SetKeep(true);
  }
}

}  // namespace sscore
