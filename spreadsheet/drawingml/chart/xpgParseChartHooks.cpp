// The hand-written members of the chart element classes (hooks of the descriptions).
#include "spreadsheet/drawingml/chart/xpgParseChart.h"

namespace drawingml::xpgParseChart {

using ssruntime::TXPGBase;
using ssruntime::TXPGReader;
using ssruntime::TXpgWriteXML;
using ssruntime::TXpgXMLAttributeList;

// A flag reads its first attribute only. Without val it stays true and is written back bare.
void TCT_Boolean::ReadVal(TXpgXMLAttributeList& attributes) {
  // An element without attributes leaves FVal and FBare as they are, so a flag read from a bare
  // element keeps its initial state.
  if (attributes.Count() == 0) return;
  if (attributes.GetAttributes(0) != "val") {
    UnknownAttribute(attributes.GetAttributes(0));
    return;
  }
  // The second argument is the result for a word that is no boolean: val="yes" gives 1, val="0"
  // gives 0.
  FVal = ssruntime::XpgReadBool(attributes.GetValues(0), true) ? 1 : 0;
  // Cleared only once a val has been read. After an unknown first attribute the flag stays bare,
  // so smooth with v="0" is written back as an empty c:smooth.
  FBare = false;
}

// Integers that later editions write as percentages ("50%") are read by the number before the
// '%'; like every value class, only a first attribute named val is read.
namespace {
// Takes its text by value because it cuts it: "50%" becomes "50" and reads as 50, while "50"
// passes unchanged. The empty test must come first, since back() on an empty string is undefined.
std::int32_t ReadPercentText(std::string text) {
  if (!text.empty() && text.back() == '%') text.pop_back();
  return ssruntime::XpgReadInt(text);
}
}  // namespace

// One body for classes that share the FVal member. An element without attributes, or with another
// first attribute, leaves FVal at its earlier value.
#define XPG_PERCENT_READER(Class)                             \
  void Class::ReadPercent(TXpgXMLAttributeList& attributes) { \
    if (attributes.Count() == 0) return;                      \
    if (attributes.GetAttributes(0) != "val")                 \
      UnknownAttribute(attributes.GetAttributes(0));          \
    else                                                      \
      FVal = ReadPercentText(attributes.GetValues(0));        \
  }
XPG_PERCENT_READER(TCT_GapAmount)
XPG_PERCENT_READER(TCT_HoleSize)
XPG_PERCENT_READER(TCT_Overlap)
XPG_PERCENT_READER(TCT_SecondPieSize)
XPG_PERCENT_READER(TCT_BubbleScale)
XPG_PERCENT_READER(TCT_LblOffset)
XPG_PERCENT_READER(TCT_HPercent)
XPG_PERCENT_READER(TCT_DepthPercent)
#undef XPG_PERCENT_READER

// Extensions: the content of one c:ext, or every c:ext of a list whole, kept as read.
TXPGBase* TCT_Extension::KeepChild(TXPGReader& reader) {
  return FKept.Add(reader);
}
int TCT_Extension::CountKept() {
  return FKept.Count();
}
void TCT_Extension::WriteKept(TXpgWriteXML& writer) {
  FKept.Write(writer);
}

TXPGBase* TCT_ExtensionList::KeepExtension(TXPGReader& reader) {
  // Null tells the caller that the child is not taken. The list then reports it as an unknown
  // element and drops it, as happens to a c:foo beside the extensions.
  return reader.QName() == "c:ext" ? FKept.Add(reader) : nullptr;
}
int TCT_ExtensionList::CountKept() {
  return FKept.Count();
}
void TCT_ExtensionList::WriteKept(TXpgWriteXML& writer) {
  FKept.Write(writer);
}

// Elements whose presence is their setting count once they exist.
int TCT_ChartLines::Present() {
  return 1;
}
int TCT_Title::Present() {
  return 1;
}
int TCT_UpDownBars::Present() {
  return 1;
}
int TCT_DTable::Present() {
  return 1;
}
int TCT_DispUnits::Present() {
  return 1;
}

// A series name: the reference when it holds something, else the literal text.
void TCT_SerTx::WriteOne(TXpgWriteXML& writer) {
  // When both were read the text is not written, and an empty reference does not hide a text. With
  // neither filled nothing is written, so the element has no content.
  if (FStrRef && FStrRef->Assigned()) {
    writer.BeginElement("c:strRef");
    FStrRef->WriteElements(writer);
    writer.EndElement();
  } else if (!FV.empty()) {
    writer.SimpleTextElement("c:v", FV);
  }
}

}  // namespace drawingml::xpgParseChart

// The plot area's chart types (kinds 0 to 15) and axes (16 to 19) in schema order.
namespace drawingml::xpgParseChart {

namespace {

// WriteInOrder splits its two passes at this index. A new chart type has to go in before it, which
// shifts the axis numbers in the name table and in both switches below.
constexpr int kChartKinds = 16;
constexpr int kKinds = 20;
// The position in this table is the kind number that FReadOrder stores and that KindCount and
// WriteKind switch on, so all of them must change together.
constexpr std::string_view kKindNames[kKinds] = {
    "c:areaChart",   "c:area3DChart",  "c:lineChart",  "c:line3DChart",  "c:stockChart",
    "c:radarChart",  "c:scatterChart", "c:pieChart",   "c:pie3DChart",   "c:doughnutChart",
    "c:barChart",    "c:bar3DChart",   "c:ofPieChart", "c:surfaceChart", "c:surface3DChart",
    "c:bubbleChart", "c:catAx",        "c:dateAx",     "c:valAx",        "c:serAx"};

template <typename T>
void WriteItem(TXpgWriteXML& writer, T& item, std::string_view name) {
  // Attributes are not written here. A caller whose element has some gives them to the writer
  // before this call, as WriteInOrder does for c:spPr.
  if ((item.AssignedBits() & ssruntime::kXpgAssignedElements) != 0) {
    writer.BeginElement(name);
    item.WriteElements(writer);
    writer.EndElement();
  } else {
    writer.EmptyElement(name);
  }
}

template <typename TList>
int CountOf(const std::unique_ptr<TList>& list) {
  // A list that was not created counts as empty, so callers need no null test of their own.
  return list ? list->Count() : 0;
}

template <typename TList>
void WriteAt(TXpgWriteXML& writer, const std::unique_ptr<TList>& list, int index,
             std::string_view name) {
  if (list && index < list->Count()) WriteItem(writer, list->GetItems(index), name);
}

template <typename T>
void WriteSingle(TXpgWriteXML& writer, T* child, std::string_view name, bool always) {
  // With always set, a missing or empty child still leaves an empty element, which is why a
  // written plot area has a c:layout even if none was read.
  if (child == nullptr || !child->Assigned()) {
    if (always) writer.EmptyElement(name);
    return;
  }
  WriteItem(writer, *child, name);
}

}  // namespace

void TCT_PlotArea::NoteOrder(const TXPGReader& reader) {
  const std::string_view name = reader.QName();
  // A cheap filter before the table search: the shortest names in the table, such as c:catAx, have
  // seven characters.
  if (name.size() < 7 || (!name.ends_with("Chart") && !name.ends_with("Ax"))) return;
  for (int kind = 0; kind < kKinds; ++kind)
    if (name == kKindNames[kind]) {
      // A kind is noted once per element, not once per kind. Bars, line, bars gives 10, 2, 10, and
      // this repetition is what lets WriteInOrder interleave them.
      FReadOrder.push_back(static_cast<std::uint8_t>(kind));
      return;
    }
}

// Counts what the lists hold now, which may differ from what NoteOrder recorded. An unknown kind
// gives 0, so the loops in WriteInOrder end at once for it.
int TCT_PlotArea::KindCount(int kind) const {
  switch (kind) {
    case 0:
      return CountOf(FAreaChart);
    case 1:
      return CountOf(FArea3DChart);
    case 2:
      return CountOf(FLineChart);
    case 3:
      return CountOf(FLine3DChart);
    case 4:
      return CountOf(FStockChart);
    case 5:
      return CountOf(FRadarChart);
    case 6:
      return CountOf(FScatterChart);
    case 7:
      return CountOf(FPieChart);
    case 8:
      return CountOf(FPie3DChart);
    case 9:
      return CountOf(FDoughnutChart);
    case 10:
      return CountOf(FBarChart);
    case 11:
      return CountOf(FBar3DChart);
    case 12:
      return CountOf(FOfPieChart);
    case 13:
      return CountOf(FSurfaceChart);
    case 14:
      return CountOf(FSurface3DChart);
    case 15:
      return CountOf(FBubbleChart);
    case 16:
      return CountOf(FCatAx);
    case 17:
      return CountOf(FDateAx);
    case 18:
      return CountOf(FValAx);
    case 19:
      return CountOf(FSerAx);
    default:
      return 0;
  }
}

// The index counts within one kind's list, not over the whole plot area. An index past the end
// writes nothing.
void TCT_PlotArea::WriteKind(TXpgWriteXML& writer, int kind, int index) {
  switch (kind) {
    case 0:
      return WriteAt(writer, FAreaChart, index, kKindNames[0]);
    case 1:
      return WriteAt(writer, FArea3DChart, index, kKindNames[1]);
    case 2:
      return WriteAt(writer, FLineChart, index, kKindNames[2]);
    case 3:
      return WriteAt(writer, FLine3DChart, index, kKindNames[3]);
    case 4:
      return WriteAt(writer, FStockChart, index, kKindNames[4]);
    case 5:
      return WriteAt(writer, FRadarChart, index, kKindNames[5]);
    case 6:
      return WriteAt(writer, FScatterChart, index, kKindNames[6]);
    case 7:
      return WriteAt(writer, FPieChart, index, kKindNames[7]);
    case 8:
      return WriteAt(writer, FPie3DChart, index, kKindNames[8]);
    case 9:
      return WriteAt(writer, FDoughnutChart, index, kKindNames[9]);
    case 10:
      return WriteAt(writer, FBarChart, index, kKindNames[10]);
    case 11:
      return WriteAt(writer, FBar3DChart, index, kKindNames[11]);
    case 12:
      return WriteAt(writer, FOfPieChart, index, kKindNames[12]);
    case 13:
      return WriteAt(writer, FSurfaceChart, index, kKindNames[13]);
    case 14:
      return WriteAt(writer, FSurface3DChart, index, kKindNames[14]);
    case 15:
      return WriteAt(writer, FBubbleChart, index, kKindNames[15]);
    case 16:
      return WriteAt(writer, FCatAx, index, kKindNames[16]);
    case 17:
      return WriteAt(writer, FDateAx, index, kKindNames[17]);
    case 18:
      return WriteAt(writer, FValAx, index, kKindNames[18]);
    case 19:
      return WriteAt(writer, FSerAx, index, kKindNames[19]);
    default:
      return;
  }
}

void TCT_PlotArea::WriteInOrder(TXpgWriteXML& writer) {
  WriteSingle(writer, FLayout.get(), "c:layout", true);
  // Chart types before axes, as the schema has them; within each, the order read, then what
  // was not read in kind order.
  int written[kKinds] = {};
  // For a read order of 10, 2, 10 the first pass writes bar chart 0, line chart 0 and bar chart 1.
  // The counters in written carry on into the second loop, so no item is written twice.
  for (const auto& [first, last] : {std::pair{0, kChartKinds}, std::pair{kChartKinds, kKinds}}) {
    for (const std::uint8_t kind : FReadOrder)
      if (kind >= first && kind < last && written[kind] < KindCount(kind))
        WriteKind(writer, kind, written[kind]++);
    // Picks up items that have no entry in the read order. With an empty FReadOrder everything is
    // written here, grouped by kind.
    for (int kind = first; kind < last; ++kind)
      while (written[kind] < KindCount(kind)) WriteKind(writer, kind, written[kind]++);
  }
  WriteSingle(writer, FDTable.get(), "c:dTable", false);
  // Shape properties read stay, empty ones too (as everywhere in a chart).
  if (FSpPr) {
    // The attributes must reach the writer before WriteItem begins the element they belong to.
    FSpPr->WriteAttributes(writer);
    WriteItem(writer, *FSpPr, "c:spPr");
  }
  WriteSingle(writer, FExtLst.get(), "c:extLst", false);
}

}  // namespace drawingml::xpgParseChart
