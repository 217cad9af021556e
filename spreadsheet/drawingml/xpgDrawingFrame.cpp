/*
 * Routes alternate content to the right object while reading, and keeps colour transforms and
 * mixed child elements in document order. For an AlternateContent tag the reader puts a block in
 * place of the current object; the block passes the children of Fallback to the real parent and
 * swallows the rest. Open blocks are tracked by element depth and released when their element
 * ends. The sequences store each child with its class information, which later selects how it is
 * written.
 */
#include "spreadsheet/drawingml/xpgDrawingFrame.h"

#include "spreadsheet/drawingml/xpgParseDrawingCommon.h"

#include <array>
#include <utility>

namespace drawingml {

using ssruntime::TXPGBase;
using ssruntime::TXPGReader;
using ssruntime::TXpgWriteXML;

namespace {

std::string_view LocalName(std::string_view qualified) {
  const std::size_t colon = qualified.rfind(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// Takes everything below it without a report.
class TDrop : public TXPGBase {
 public:
  TDrop() : TXPGBase(nullptr, 0, 0) {}
  // Returning itself makes this object current for all deeper levels too.
  TXPGBase* HandleElement(TXPGReader& reader) override {
    reader.DropAttributes();
    return this;
  }
};

// Hands each child of a Fallback to the block's parent.
class TFallback : public TXPGBase {
 public:
  explicit TFallback(TXPGBase& parent) : TXPGBase(nullptr, 0, 0), FParent(parent) {}
  TXPGBase* HandleElement(TXPGReader& reader) override { return FParent.HandleElement(reader); }
  TXPGBase& Parent() const { return FParent; }

 private:
  TXPGBase& FParent;
};

}  // namespace

// One open AlternateContent element: its Choice (and anything else) dropped, its Fallback
// routed to the parent.
class TXPGReaderAC::TBlock : public TXPGBase {
 public:
  TBlock(TXPGBase& parent, std::size_t depth)
      : TXPGBase(nullptr, 0, 0), FFallback(parent), FDepth(depth) {}

  TXPGBase* HandleElement(TXPGReader& reader) override {
    // The block becomes current before its own tag is handled, so the first call is for that tag
    // and later ones are for its children.
    if (!FOpened) {  // the AlternateContent tag itself
      FOpened = true;
      return this;
    }
    reader.DropAttributes();
    if (reader.GetLocalName() == "Fallback") return &FFallback;
    return &FDrop;
  }

  std::size_t Depth() const { return FDepth; }
  bool Owns(const TXPGBase* object) const { return object == &FDrop; }
  const TFallback* FallbackOf(const TXPGBase* object) const {
    return object == &FFallback ? &FFallback : nullptr;
  }

 private:
  TFallback FFallback;
  TDrop FDrop;
  std::size_t FDepth;
  bool FOpened = false;
};

TXPGReaderAC::TXPGReaderAC(ssruntime::TXpgPErrors& errors, TXPGBase& root)
    : TXPGReader(errors, root) {}
// Defined here because destroying the blocks needs the complete TBlock.
TXPGReaderAC::~TXPGReaderAC() = default;

void TXPGReaderAC::BeginTag() {
  if (FDepth == 0) FBlocks.clear();  // a new document element
  // Counted before the base call, so that a block made for this tag records a depth that includes
  // it. A block at depth 3 survives the end of its Choice (4 to 3) and goes when its own end
  // brings the depth to 2.
  ++FDepth;
  TXPGReader::BeginTag();
}

void TXPGReaderAC::EndTag() {
  // The base call comes first, while the block of the element being closed still exists.
  TXPGReader::EndTag();
  if (FDepth > 0) --FDepth;
  while (!FBlocks.empty() && FBlocks.back()->Depth() > FDepth) FBlocks.pop_back();
}

TXPGBase* TXPGReaderAC::Substitute(TXPGBase* current) {
  if (GetLocalName() != "AlternateContent") return current;
  // Content kept as read keeps its blocks too, and so does an element that keeps them itself.
  if (current->KeepsDeclarations() || current->KeepsAlternateContent()) return current;
  // In a nested block the current object is the outer block's Fallback; taking that one's parent
  // links the new block straight to the real element.
  TXPGBase* parent = current;
  for (const auto& block : FBlocks) {
    if (block->Owns(current)) return current;  // inside a Choice: dropped with it
    if (const TFallback* fallback = block->FallbackOf(current)) parent = &fallback->Parent();
  }
  return FBlocks.emplace_back(std::make_unique<TBlock>(*parent, FDepth)).get();
}

bool TXPGColorTransforms::Read(TXPGReader& reader) {
  static constexpr std::array<std::string_view, 28> kNames = {
      "a:tint",     "a:shade",    "a:comp",   "a:inv",     "a:gray",    "a:alpha",  "a:alphaOff",
      "a:alphaMod", "a:hue",      "a:hueOff", "a:hueMod",  "a:sat",     "a:satOff", "a:satMod",
      "a:lum",      "a:lumOff",   "a:lumMod", "a:red",     "a:redOff",  "a:redMod", "a:green",
      "a:greenOff", "a:greenMod", "a:blue",   "a:blueOff", "a:blueMod", "a:gamma",  "a:invGamma"};
  const std::string_view name = reader.QName();
  bool known = false;
  for (const auto& candidate : kNames) known = known || candidate == name;
  if (!known) return false;
  // The first attribute counts whatever its name and is written back as val. A bare transform
  // stores no value, which differs from an empty one: only the latter gets an attribute again.
  auto& attributes = reader.MappedAttributes();
  if (attributes.Count() > 0)
    AddTransform(std::string(LocalName(name)), attributes.GetValues(0));
  else
    AddTransform(std::string(LocalName(name)), std::nullopt);
  reader.DropAttributes();
  return true;
}

void TXPGColorTransforms::AddTransform(std::string name, std::optional<std::string> value) {
  FItems.push_back({std::move(name), std::move(value)});
}

void TXPGColorTransforms::Write(TXpgWriteXML& writer) const {
  for (const auto& item : FItems) {
    // The attribute has to be added first, as EmptyElement writes the whole tag.
    if (item.Value) writer.AddAttribute("val", *item.Value);
    writer.EmptyElement("a:" + item.Name);
  }
}

TXPGBase* TXPGElementSequence::Read(ssruntime::TXPGDocBase* owner, TXPGReader& reader,
                                    std::span<const TXPGSequenceKind> kinds,
                                    const ssruntime::TXPGUnitInfo* unit) {
  const std::string_view name = reader.QName();
  for (const auto& kind : kinds) {
    if (kind.Element != name) continue;
    TXPGBase& item = Add(owner, kind, unit);
    item.SetAssignedBits(ssruntime::kXpgAvailable);
    return &item;
  }
  // Nothing has been added at this point, so the caller can still treat the element in another
  // way.
  return nullptr;
}

TXPGBase& TXPGElementSequence::Add(ssruntime::TXPGDocBase* owner, const TXPGSequenceKind& kind,
                                   const ssruntime::TXPGUnitInfo* unit) {
  // A unit's own class, else the DrawingML class it holds (a drawing's shapes).
  const auto* info = unit != nullptr ? unit->FindClass(kind.Class) : nullptr;
  // One of the two units must know the class, because the information is used at once to create
  // the object.
  if (info == nullptr) info = xpgParseDrawingCommon::UnitInfo().FindClass(kind.Class);
  auto& item = FItems.emplace_back(TItem{std::string(kind.Element), info, info->Create(owner)});
  // The object lives on the heap, so this reference stays valid when the list grows, until Clear.
  return *item.Object;
}

TXPGBase* TXPGElementSequence::Keep(TXPGReader& reader) {
  auto& item = FItems.emplace_back(TItem{std::string(reader.QName()), nullptr,
                                         std::make_unique<ssruntime::TXPGAnyElement>(reader)});
  return item.Object.get();
}

int TXPGElementSequence::CheckAssigned() {
  int count = 0;
  // Kept elements are counted along with the others.
  for (auto& item : FItems) count += item.Object->CheckAssigned();
  return count;
}

void TXPGElementSequence::Write(TXpgWriteXML& writer) const {
  for (const auto& item : FItems) {
    // Only Keep stores a null Info, and it always stores a TXPGAnyElement, which is what makes the
    // cast valid.
    if (item.Info == nullptr)
      static_cast<const ssruntime::TXPGAnyElement&>(*item.Object).Write(writer);
    else
      item.Info->Write(*item.Object, writer, item.Name);
  }
}

}  // namespace drawingml
