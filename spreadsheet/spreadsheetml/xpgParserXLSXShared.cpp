// The hand-written members of the shared SpreadsheetML classes and the style sheet: kept
// extension content, colours whose set value shares the unset value's bits, fills with nothing
// set, collections that count by their items and read their items in alternate content.
#include "spreadsheet/spreadsheetml/xpgParserXLSX.h"

namespace spreadsheetml::xpgParserXLSX {

using ssruntime::TXPGBase;
using ssruntime::TXPGReader;
using ssruntime::TXpgWriteXML;
using ssruntime::TXpgXMLAttributeList;

// Keeps extension content that has no class of its own and writes it back, and supplies reading
// and counting rules for colours, fills and the style collections. An extension list hands the
// namespace declarations of each ext to the new item, which holds them beside its kept children.
// Colours carry a flag beside the rgb value, and a fill with nothing set still writes a pattern.
// The collections pass alternate content on to a member that picks the reader for it.
TXPGBase* TCT_Extension::KeepChild(TXPGReader& reader) {
  return FKept.Add(reader);
}

int TCT_Extension::CountKept() {
  return FKept.Count();
}

void TCT_Extension::WriteKept(TXpgWriteXML& writer) {
  FKept.Write(writer);
}

// Written in the order read, so that prefixes used inside the kept children stay bound.
void TCT_Extension::WriteDeclarations(TXpgWriteXML& writer) {
  for (const auto& [name, value] : FDeclarations) writer.AddAttribute(name, value);
}

// Both go together. KeepDeclarations only appends, so declarations left over would be written
// twice after another read, and XML forbids a repeated attribute.
void TCT_Extension::ClearKept() {
  FKept.Clear();
  FDeclarations.clear();
}

void TCT_Extension::KeepDeclarations(TXpgXMLAttributeList& attributes) {
  for (int i = 0; i < attributes.Count(); ++i)
    if (ssruntime::XpgIsDeclaration(attributes.GetAttributes(i)))
      FDeclarations.emplace_back(attributes.GetAttributes(i), attributes.GetValues(i));
}

TXPGBase* TCT_ExtensionList::ReadExt(TXPGReader& reader) {
  if (reader.QName() != "ext") return UnknownElement(reader);
  auto& ext = FExt->Add();
  // Taken while the reader still stands on the ext tag, whose attributes these are.
  ext.KeepDeclarations(reader.Attributes());
  return Hit(&ext);
}

void TCT_Color::ReadAttributes(TXpgXMLAttributeList& attributes) {
  for (int i = 0; i < attributes.Count(); ++i) {
    const std::string& name = attributes.GetAttributes(i);
    const std::string& value = attributes.GetValues(i);
    if (name == "auto") {
      FAuto = ssruntime::XpgReadBool(value, false);
    } else if (name == "indexed") {
      FIndexed = ssruntime::XpgReadInt(value);
    } else if (name == "rgb") {
      FRgb = ssruntime::XpgReadHex(value);
      // Any 32-bit value can be a real colour, so the flag and not the value tells that one was
      // read.
      FRgbSet = true;
    } else if (name == "theme") {
      FTheme = ssruntime::XpgReadInt(value);
    } else if (name == "tint") {
      FTint = ssruntime::XpgReadFloat(value);
    } else {
      UnknownAttribute(name);
    }
  }
}

// Resets the flag alone; the value in FRgb stays as it was.
void TCT_Color::ClearRgbSet() {
  FRgbSet = false;
}

// One attribute: only the first is looked at.
void TCT_RgbColor::ReadAttributes(TXpgXMLAttributeList& attributes) {
  if (attributes.Count() == 0) return;
  if (attributes.GetAttributes(0) != "rgb") {
    UnknownAttribute(attributes.GetAttributes(0));
    return;
  }
  FRgb = ssruntime::XpgReadHex(attributes.GetValues(0));
  FRgbSet = true;
}

bool TCT_Fill::Wanted() {
  return FPatternFill->Assigned() || FGradientFill->Assigned();
}

// The opposite of Wanted, as a count: 1 for a fill with nothing set, which WriteEmptyPattern then
// gives its element.
int TCT_Fill::CountEmpty() {
  return Wanted() ? 0 : 1;
}

// Cell formats refer to fills by position, so an empty fill must keep its place; dropping it would
// shift those behind it.
void TCT_Fill::WriteEmptyPattern(TXpgWriteXML& writer) {
  if (!Wanted()) writer.EmptyElement("patternFill");
}

int TCT_Fonts::CountItems() {
  return FFont->Count();
}

int TCT_Fills::CountItems() {
  return FFill->Count();
}

int TCT_Dxfs::CountItems() {
  return FDxf->Count();
}

int TCT_Borders::CountItems() {
  return FBorder->Count();
}

int TCT_CellStyleXfs::CountItems() {
  return FXf->Count();
}

int TCT_CellXfs::CountItems() {
  return FXf->Count();
}

// Makes no check of its own and returns what Enter chooses; the six collections below do the same,
// each with its own FAlternate.
TXPGBase* TCT_NumFmts::ReadAlternate(TXPGReader& reader) {
  return FAlternate.Enter(reader);
}

TXPGBase* TCT_Fonts::ReadAlternate(TXPGReader& reader) {
  return FAlternate.Enter(reader);
}

TXPGBase* TCT_Fills::ReadAlternate(TXPGReader& reader) {
  return FAlternate.Enter(reader);
}

TXPGBase* TCT_Borders::ReadAlternate(TXPGReader& reader) {
  return FAlternate.Enter(reader);
}

TXPGBase* TCT_CellStyleXfs::ReadAlternate(TXPGReader& reader) {
  return FAlternate.Enter(reader);
}

TXPGBase* TCT_CellXfs::ReadAlternate(TXPGReader& reader) {
  return FAlternate.Enter(reader);
}

TXPGBase* TCT_Dxfs::ReadAlternate(TXPGReader& reader) {
  return FAlternate.Enter(reader);
}

}  // namespace spreadsheetml::xpgParserXLSX
