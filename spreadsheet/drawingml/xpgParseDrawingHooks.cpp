// The hand-written members of the spreadsheet drawing element classes (hooks of the
// descriptions).
#include "spreadsheet/drawingml/xpgParseDrawing.h"

#include <array>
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

// Graphic data keeps whatever it holds, as read: a chart reference with its relationship id,
// a diagram's or a table's content.
TXPGBase* TCT_GraphicalObjectData::KeepChild(TXPGReader& reader) {
  return FKept.Add(reader);
}
int TCT_GraphicalObjectData::CountKept() {
  return FKept.Count();
}
void TCT_GraphicalObjectData::WriteKept(TXpgWriteXML& writer) {
  FKept.Write(writer);
}

// Anchors and group members keep the order read: it is the order they are drawn in.
TXPGBase* TCT_Drawing::ReadAnchor(TXPGReader& reader) {
  return FAnchors.Read(Owner(), reader, kAnchors, &UnitInfo());
}
int TCT_Drawing::CountAnchors() {
  return FAnchors.CheckAssigned() + FAnchors.Count();
}
void TCT_Drawing::WriteAnchors(TXpgWriteXML& writer) {
  FAnchors.Write(writer);
}

TXPGBase* TCT_GroupShape::ReadMember(TXPGReader& reader) {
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
