// The hand-written members of the chart element classes (hooks of the descriptions).
#include "spreadsheet/drawingml/chart/xpgParseChart.h"

namespace drawingml::xpgParseChart {

using ssruntime::TXPGBase;
using ssruntime::TXPGReader;
using ssruntime::TXpgWriteXML;
using ssruntime::TXpgXMLAttributeList;

// A flag reads its first attribute only. Without val it stays true and is written back bare.
void TCT_Boolean::ReadVal(TXpgXMLAttributeList& attributes) {
  if (attributes.Count() == 0) return;
  if (attributes.GetAttributes(0) != "val") {
    UnknownAttribute(attributes.GetAttributes(0));
    return;
  }
  FVal = ssruntime::XpgReadBool(attributes.GetValues(0), true) ? 1 : 0;
  FBare = false;
}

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

// A series name: the reference when it holds something, else the literal text.
void TCT_SerTx::WriteOne(TXpgWriteXML& writer) {
  if (FStrRef && FStrRef->Assigned()) {
    writer.BeginElement("c:strRef");
    FStrRef->WriteElements(writer);
    writer.EndElement();
  } else if (!FV.empty()) {
    writer.SimpleTextElement("c:v", FV);
  }
}

}  // namespace drawingml::xpgParseChart
