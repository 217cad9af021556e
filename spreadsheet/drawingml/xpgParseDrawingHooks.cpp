// The hand-written members of the spreadsheet drawing element classes (hooks of the
// descriptions).
#include "spreadsheet/drawingml/xpgParseDrawing.h"

#include <array>
#include <functional>
#include <stdexcept>
#include <string>

namespace drawingml::xpgParseDrawing {

using ssruntime::TXPGBase;
using ssruntime::TXPGReader;
using ssruntime::TXpgWriteXML;

namespace {

constexpr std::array<TXPGSequenceKind, 3> kAnchors{{
    {"xdr:twoCellAnchor", "CT_TwoCellAnchor"},
    {"xdr:oneCellAnchor", "CT_OneCellAnchor"},
    {"xdr:absoluteAnchor", "CT_AbsoluteAnchor"},
}};

constexpr std::array<TXPGSequenceKind, 5> kGroupMembers{{
    {"xdr:sp", "CT_Shape"},
    {"xdr:grpSp", "CT_GroupShape"},
    {"xdr:graphicFrame", "CT_GraphicalObjectFrame"},
    {"xdr:cxnSp", "CT_Connector"},
    {"xdr:pic", "CT_Picture"},
}};

}  // namespace

namespace {

constexpr std::string_view kChartNamespace =
    "http://schemas.openxmlformats.org/drawingml/2006/chart";
constexpr std::string_view kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The package a drawing document is read from or written into; null without one.
ssruntime::TOPC_XLSX* PackageOf(ssruntime::TXPGDocBase* owner) {
  auto* doc = TXPGDrawingDocBase::Of(owner);
  return doc != nullptr && doc->Images() != nullptr ? doc->Images()->Package() : nullptr;
}

}  // namespace

// Graphic data keeps whatever it holds, as read: a diagram's or a table's content, and a chart
// reference when there is no package to load the chart from. With a package, the chart part
// (and whatever it relates to) is loaded at once: the package's current drawing is the part
// being read.
TXPGBase* TCT_GraphicalObjectData::KeepChild(TXPGReader& reader) {
  ssruntime::TOPC_XLSX* package = PackageOf(FOwner);
  if (reader.QName() != "c:chart" || package == nullptr ||
      package->State() != ssruntime::kOPCStateReading || package->CurrentDrawing() == nullptr)
    return FKept.Add(reader);
  ssruntime::TXpgXMLAttributeList& attributes = reader.MappedAttributes();
  // A chart whose part the package lacks stays a reference: the drawing carries its
  // relationship as it was read.
  for (int index = 0; index < attributes.Count(); ++index) {
    if (attributes.GetAttributes(index) != "r:id") continue;
    const ssruntime::TOPCItem* relationship =
        package->CurrentDrawing()->FindById(attributes.GetValues(index));
    if (relationship != nullptr && !relationship->IsExternal() &&
        !package->HasPart(relationship->Part().GetFullName()))
      return FKept.Add(reader);
  }
  for (int index = 0; index < attributes.Count(); ++index) {
    if (attributes.GetAttributes(index) != "r:id") continue;
    ssruntime::TXPGDocBase* owner = FOwner;
    // What the chart holds is written back with the bytes read: nothing the classes skip is
    // lost (TXPGChartPart::Save refuses to write a changed chart that would lose it).
    FChart = std::make_unique<TXPGChartPart>([owner](const std::string& message) {
      if (owner != nullptr) owner->Errors().Report(message, true);
    });
    FChart->Load(*package, attributes.GetValues(index));
  }
  reader.DropAttributes();
  return this;
}
int TCT_GraphicalObjectData::CountKept() {
  return FKept.Count() + (FChart != nullptr ? 1 : 0);
}
// A loaded chart becomes the next chart part of the drawing being written; without a package it
// keeps the id it was read with.
void TCT_GraphicalObjectData::WriteKept(TXpgWriteXML& writer) {
  if (FChart != nullptr) {
    ssruntime::TOPC_XLSX* package = PackageOf(FOwner);
    const bool writing = package != nullptr && package->State() == ssruntime::kOPCStateWriting &&
                         package->CurrentDrawing() != nullptr;
    const std::string id = writing ? FChart->Save(*package) : FChart->RelId();
    writer.AddAttribute("xmlns:c", std::string(kChartNamespace));
    writer.AddAttribute("xmlns:r", std::string(kRelationshipsNamespace));
    writer.AddAttribute("r:id", id);
    writer.EmptyElement("c:chart");
  }
  FKept.Write(writer);
}

bool TCT_GraphicalObjectFrame::HasChart() const {
  return FGraphic != nullptr && FGraphic->GraphicData() != nullptr &&
         FGraphic->GraphicData()->Chart() != nullptr;
}

namespace {

bool IsAlternateContent(const TXPGReader& reader) {
  return reader.QName() == "mc:AlternateContent";
}

}  // namespace

// Anchors and group members keep the order read: it is the order they are drawn in.
TXPGBase* TCT_Drawing::ReadAnchor(TXPGReader& reader) {
  if (IsAlternateContent(reader)) return FAnchors.Keep(reader);
  return FAnchors.Read(Owner(), reader, kAnchors, &UnitInfo());
}
int TCT_Drawing::CountAnchors() {
  return FAnchors.CheckAssigned() + FAnchors.Count();
}
void TCT_Drawing::WriteAnchors(TXpgWriteXML& writer) {
  FAnchors.Write(writer);
}

namespace {

// Kept members of a group and of the groups in it.
void VisitKeptMembers(const TCT_GroupShape& group,
                      const std::function<void(const ssruntime::TXPGAnyElement&)>& visit) {
  const TXPGElementSequence& members = group.Members();
  for (int index = 0; index < members.Count(); ++index) {
    if (members.IsKept(index))
      visit(static_cast<const ssruntime::TXPGAnyElement&>(members.GetItems(index)));
    else if (members.Name(index) == "xdr:grpSp")
      VisitKeptMembers(static_cast<const TCT_GroupShape&>(members.GetItems(index)), visit);
  }
}

template <typename TAnchor>
void VisitKeptInAnchor(const TXPGBase& anchor,
                       const std::function<void(const ssruntime::TXPGAnyElement&)>& visit) {
  const TEG_ObjectChoices& objects = static_cast<const TAnchor&>(anchor).ObjectChoices();
  if (objects.GrpSp() != nullptr) VisitKeptMembers(*objects.GrpSp(), visit);
}

}  // namespace

void TCT_Drawing::ForEachKept(
    const std::function<void(const ssruntime::TXPGAnyElement&)>& visit) const {
  for (int index = 0; index < FAnchors.Count(); ++index) {
    const std::string& name = FAnchors.Name(index);
    const TXPGBase& anchor = FAnchors.GetItems(index);
    if (FAnchors.IsKept(index))
      visit(static_cast<const ssruntime::TXPGAnyElement&>(anchor));
    else if (name == kAnchors[0].Element)
      VisitKeptInAnchor<TCT_TwoCellAnchor>(anchor, visit);
    else if (name == kAnchors[1].Element)
      VisitKeptInAnchor<TCT_OneCellAnchor>(anchor, visit);
    else if (name == kAnchors[2].Element)
      VisitKeptInAnchor<TCT_AbsoluteAnchor>(anchor, visit);
  }
}

// Anchors the program adds go last, so they lie above the ones read.
TCT_TwoCellAnchor& TCT_Drawing::AddTwoCellAnchor() {
  return static_cast<TCT_TwoCellAnchor&>(FAnchors.Add(Owner(), kAnchors[0], &UnitInfo()));
}
TCT_OneCellAnchor& TCT_Drawing::AddOneCellAnchor() {
  return static_cast<TCT_OneCellAnchor&>(FAnchors.Add(Owner(), kAnchors[1], &UnitInfo()));
}
TCT_AbsoluteAnchor& TCT_Drawing::AddAbsoluteAnchor() {
  return static_cast<TCT_AbsoluteAnchor&>(FAnchors.Add(Owner(), kAnchors[2], &UnitInfo()));
}

// The anchors of one kind, in the order they stand.
int TCT_Drawing::CountOf(std::string_view name) const {
  int count = 0;
  for (int index = 0; index < FAnchors.Count(); ++index) count += FAnchors.Name(index) == name;
  return count;
}
template <typename T>
T& TCT_Drawing::ItemOf(std::string_view name, int index) const {
  for (int at = 0; at < FAnchors.Count(); ++at)
    if (FAnchors.Name(at) == name && index-- == 0) return static_cast<T&>(FAnchors.GetItems(at));
  throw std::out_of_range("no anchor " + std::string(name) + " at that index");
}
int TCT_Drawing::TwoCellAnchorCount() const {
  return CountOf(kAnchors[0].Element);
}
TCT_TwoCellAnchor& TCT_Drawing::TwoCellAnchor(int index) const {
  return ItemOf<TCT_TwoCellAnchor>(kAnchors[0].Element, index);
}
int TCT_Drawing::OneCellAnchorCount() const {
  return CountOf(kAnchors[1].Element);
}
TCT_OneCellAnchor& TCT_Drawing::OneCellAnchor(int index) const {
  return ItemOf<TCT_OneCellAnchor>(kAnchors[1].Element, index);
}
int TCT_Drawing::AbsoluteAnchorCount() const {
  return CountOf(kAnchors[2].Element);
}
TCT_AbsoluteAnchor& TCT_Drawing::AbsoluteAnchor(int index) const {
  return ItemOf<TCT_AbsoluteAnchor>(kAnchors[2].Element, index);
}

TXPGBase* TCT_GroupShape::ReadMember(TXPGReader& reader) {
  if (IsAlternateContent(reader)) return FMembers.Keep(reader);
  return FMembers.Read(Owner(), reader, kGroupMembers, &UnitInfo());
}
int TCT_GroupShape::CountMembers() {
  return FMembers.CheckAssigned() + FMembers.Count();
}
void TCT_GroupShape::WriteMembers(TXpgWriteXML& writer) {
  FMembers.Write(writer);
}

// A cell position is written whole: column, its offset, row, its offset.
void TCT_Marker_Pos::WriteMarker(TXpgWriteXML& writer) {
  writer.SimpleTextElement("xdr:col", std::to_string(FCol));
  writer.SimpleTextElement("xdr:colOff", std::to_string(FColOff));
  writer.SimpleTextElement("xdr:row", std::to_string(FRow));
  writer.SimpleTextElement("xdr:rowOff", std::to_string(FRowOff));
}

}  // namespace drawingml::xpgParseDrawing
