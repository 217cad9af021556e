// What the DrawingML element classes (and the chart and drawing units built on them) share
// beside the generated code: the document base that carries the workbook's image store, the
// reader that routes alternate content, colour transforms kept in order and child sequences
// (effects, path commands) kept in document order.
#pragma once

#include "spreadsheet/runtime/xpgPBase.h"
#include "spreadsheet/runtime/xpgPImages.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace drawingml {

// A document of DrawingML parts: the image store pictures look their images up in and save them
// through, and the name of the drawing part being read (the store tells the pictures of two
// drawings apart by it). The document does not own the store; without one pictures keep no
// image.
class TXPGDrawingDocBase : public ssruntime::TXPGDocBase {
 public:
  TXPGDrawingDocBase() = default;
  explicit TXPGDrawingDocBase(ssruntime::TXPGImageStore* images) : FImages(images) {}

  ssruntime::TXPGImageStore* Images() const { return FImages; }
  void SetImages(ssruntime::TXPGImageStore* images) { FImages = images; }
  const std::string& DrawingPartName() const { return FDrawingPartName; }
  void SetDrawingPartName(std::string name) { FDrawingPartName = std::move(name); }

  // The drawing document an element belongs to; null for any other owner.
  static TXPGDrawingDocBase* Of(ssruntime::TXPGDocBase* owner) {
    return dynamic_cast<TXPGDrawingDocBase*>(owner);
  }

 private:
  ssruntime::TXPGImageStore* FImages = nullptr;
  std::string FDrawingPartName;
};

// Reads markup-compatibility blocks (`AlternateContent`, any prefix): the content of `Choice`
// is dropped at any depth without a report; each child of `Fallback` is read as if it stood in
// the block's place, a block nested in a Fallback likewise. The block itself is not kept,
// unless the element it stands in keeps alternate content whole (KeepsAlternateContent) or it
// lies in content kept as read.
class TXPGReaderAC : public ssruntime::TXPGReader {
 public:
  TXPGReaderAC(ssruntime::TXpgPErrors& errors, ssruntime::TXPGBase& root);
  ~TXPGReaderAC() override;

  void BeginTag() override;
  void EndTag() override;

 protected:
  ssruntime::TXPGBase* Substitute(ssruntime::TXPGBase* current) override;

 private:
  class TBlock;
  std::vector<std::unique_ptr<TBlock>> FBlocks;  // the open blocks, innermost last
  std::size_t FDepth = 0;                        // open elements
};

// The transforms of one colour (`a:lumMod val="75000"`, a bare `a:inv`), in the order read,
// repeated ones kept: written back as they came.
class TXPGColorTransforms {
 public:
  // True when the reader is on a transform, which is then kept (its first attribute's value,
  // none for a bare one) and its attributes dropped.
  bool Read(ssruntime::TXPGReader& reader);
  void AddTransform(std::string name, std::optional<std::string> value);
  int Count() const { return static_cast<int>(FItems.size()); }
  // The transform's local name ("lumMod") and value (none when written bare).
  const std::string& Name(int index) const {
    return FItems.at(static_cast<std::size_t>(index)).Name;
  }
  const std::optional<std::string>& Value(int index) const {
    return FItems.at(static_cast<std::size_t>(index)).Value;
  }
  void Clear() { FItems.clear(); }
  void Write(ssruntime::TXpgWriteXML& writer) const;

 private:
  struct TItem {
    std::string Name;
    std::optional<std::string> Value;
  };
  std::vector<TItem> FItems;
};

// An element and the class of the unit that reads it.
struct TXPGSequenceKind {
  std::string_view Element;  // "a:blur"
  std::string_view Class;    // "CT_BlurEffect"
};

// Child elements of several kinds, any number of each, in document order: the effects of a
// container, the commands of a path.
class TXPGElementSequence {
 public:
  // A new item for the element the reader is on; null when it is none of the kinds. A kind's
  // class is looked up in `unit` first, then in the DrawingML unit (a drawing's shapes are
  // DrawingML classes).
  ssruntime::TXPGBase* Read(ssruntime::TXPGDocBase* owner, ssruntime::TXPGReader& reader,
                            std::span<const TXPGSequenceKind> kinds,
                            const ssruntime::TXPGUnitInfo* unit = nullptr);
  // A new item of that kind, last (an object the program adds).
  ssruntime::TXPGBase& Add(ssruntime::TXPGDocBase* owner, const TXPGSequenceKind& kind,
                           const ssruntime::TXPGUnitInfo* unit = nullptr);
  // Keeps the element the reader is on whole, as read, in its place among the items (alternate
  // content); returns its holder, to be made current. A kept item is no item of a kind.
  ssruntime::TXPGBase* Keep(ssruntime::TXPGReader& reader);
  // Whether the item is one kept whole.
  bool IsKept(int index) const {
    return FItems.at(static_cast<std::size_t>(index)).Info == nullptr;
  }
  // The items' summed counts (each item's CheckAssigned run).
  int CheckAssigned();
  // Every item, assigned or not, under its name.
  void Write(ssruntime::TXpgWriteXML& writer) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  const std::string& Name(int index) const {
    return FItems.at(static_cast<std::size_t>(index)).Name;
  }
  ssruntime::TXPGBase& GetItems(int index) const {
    return *FItems.at(static_cast<std::size_t>(index)).Object;
  }
  void Clear() { FItems.clear(); }

 private:
  struct TItem {
    std::string Name;                      // "a:blur"
    const ssruntime::TXPGClassInfo* Info;  // null for an element kept whole
    std::unique_ptr<ssruntime::TXPGBase> Object;
  };
  std::vector<TItem> FItems;
};

}  // namespace drawingml
