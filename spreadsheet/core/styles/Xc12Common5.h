// Common base of the workbook's formatting records: style objects that know their position,
// count their users and cache a content hash, and the lists that own them.
#pragma once

#include "spreadsheet/runtime/XLSUtils5.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sscore {

class TXLSStyleObjectList;

// A formatting record (font, fill, border, number format, XF, ...). Its Index is its position in
// the owning list; RefCount is kept by the users (the XF editor, the cell store, the shared
// strings), never by the list.
class TXLSStyleObject : public ssruntime::TIndexObject {
 public:
  // owner may be null: a free-standing object (the parts of a DXF, scratch objects).
  explicit TXLSStyleObject(TXLSStyleObjectList* owner) : FOwner(owner) {}
  ~TXLSStyleObject() override = default;
  TXLSStyleObject(const TXLSStyleObject&) = delete;
  TXLSStyleObject& operator=(const TXLSStyleObject&) = delete;

  TXLSStyleObject& AddRef() {
    ++FRefCount;
    return *this;
  }
  // May go below zero; the object is only ever freed by a purge or by clearing its list.
  void Release() { --FRefCount; }
  int RefCount() const { return FRefCount; }
  void SetRefCount(int value) { FRefCount = value; }

  bool HashValid() const { return FHashValid; }
  void SetHashValid(bool value) { FHashValid = value; }
  std::int32_t Hash() const { return FHash; }
  void SetHash(std::int32_t value) { FHash = value; }
  bool Keep() const { return FKeep; }
  void SetKeep(bool value) { FKeep = value; }
  TXLSStyleObjectList* Owner() const { return FOwner; }
  void SetOwner(TXLSStyleObjectList* owner) { FOwner = owner; }

  // Writes Hash from the content.
  virtual void CalcHash() = 0;
  // Same content (the de-duplication identity of the record).
  virtual bool Equal(const TXLSStyleObject& other) const = 0;
  // Diagnostic text, indented by two blanks per level; lines separated by CR.
  virtual std::string DebugText(int indent) const;

 private:
  int FRefCount = 0;
  bool FHashValid = false;
  std::int32_t FHash = 0;
  bool FKeep = false;
  TXLSStyleObjectList* FOwner;
};

// Two blanks per level.
std::string IndentStr(int indent);

// Owning list that keeps every item's Index equal to its position. Slots may be null (freed
// cell formats keep their position so that stored indexes keep their meaning).
class TXLSIndexObjectList {
 public:
  virtual ~TXLSIndexObjectList() = default;

  std::size_t Count() const { return FItems.size(); }
  // The object at index, null for a freed slot; raises "List index out of bounds (N)".
  TXLSStyleObject* Get(std::size_t index) const;
  // Renumbers every non-null item from position from on.
  void ReIndex(std::size_t from);

 protected:
  std::vector<std::unique_ptr<TXLSStyleObject>> FItems;
};

// The list of one kind of style object.
class TXLSStyleObjectList : public TXLSIndexObjectList {
 public:
  TXLSStyleObjectList() = default;
  TXLSStyleObjectList(const TXLSStyleObjectList&) = delete;
  TXLSStyleObjectList& operator=(const TXLSStyleObjectList&) = delete;

  // Appends an item built elsewhere; it becomes owned by this list and gets Index Count - 1.
  int Add(std::unique_ptr<TXLSStyleObject> item);
  // Frees the item at index and renumbers the rest.
  void Delete(std::size_t index);
  // Frees the item at index and leaves a null slot in its place; other indexes stay.
  void SetNil(std::size_t index);
  // Deletes all items, then adds the list's defaults.
  virtual void Clear();
  // The defaults of the list; none in the base.
  virtual void AddDefaults() {}
  // Number of leading items with Keep set (counting stops at the first one without it).
  int KeptCount() const;
  // The first non-null item Equal to object; null when none.
  TXLSStyleObject* FindEqual(const TXLSStyleObject& object) const;
  // Sets Keep on every item.
  void KeepAll();
  // Cleared by every list change; nothing reads it.
  bool Changed() const { return FChanged; }

 protected:
  void DeleteAll();

 private:
  bool FChanged = false;
};

// A list whose items are all of class T.
template <typename T>
class TXLSTypedStyleList : public TXLSStyleObjectList {
 public:
  // Raises "List index out of bounds (N)"; null for a freed slot.
  T* GetItems(std::size_t index) const { return static_cast<T*>(Get(index)); }
  T& operator[](std::size_t index) const { return *GetItems(index); }
  T* GetDefault() const { return GetItems(0); }
  // Creates an item with its defaults, owned by this list, and appends it.
  T& AddItem() {
    auto item = std::make_unique<T>(this);
    T& added = *item;
    TXLSStyleObjectList::Add(std::move(item));
    return added;
  }
};

// Common base of the model's data parts (style sheet, shared strings, workbook part).
class TXc12Data {
 public:
  virtual ~TXc12Data() = default;
};

}  // namespace sscore
