// The streaming cell-content classes: column records, sheet data, rows, cells and formulas.
#include "spreadsheet/spreadsheetml/SheetDataClasses.h"

#include "spreadsheet/spreadsheetml/xpgParserXLSX.h"

#include <charconv>

namespace spreadsheetml::xpgParserXLSX {

using ssruntime::kXpgAssignedAttributes;
using ssruntime::kXpgAssignedElements;
using ssruntime::kXpgAssignedText;
using ssruntime::TXPGBase;
using ssruntime::TXPGReader;
using ssruntime::TXpgWriteXML;
using ssruntime::TXpgXMLAttributeList;
using ssruntime::XpgReadBool;
using ssruntime::XpgReadFloat;
using ssruntime::XpgReadInt;

namespace {

// Queues an integer attribute without making a string.
void AddInt(TXpgWriteXML& writer, std::string_view name, std::int32_t value) {
  // The longest value, -2147483648, has 11 characters, so to_chars cannot run out of room.
  // AddAttribute copies the text into its queue, so the local buffer need not outlive the call.
  char buffer[16];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  writer.AddAttribute(name, std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

void AddTrue(TXpgWriteXML& writer, std::string_view name, bool value) {
  // False is expressed by leaving the attribute out, so an explicit "0" that was read is not
  // written back.
  if (value) writer.AddAttribute(name, "1");
}

bool ReadBool(std::string_view text) {
  return XpgReadBool(text, false);
}

}  // namespace

// ---- col ----

int TCT_Col::CheckAssigned() {
  // Each flag adds 0 or 1, so the sum is the number of attributes that differ from their defaults.
  // A width or style of 0 counts as not given.
  const int count = (FMin != 0) + (FMax != 0) + (FWidth != 0) + (FStyle != 0) + FHidden + FBestFit +
                    FCustomWidth + FPhonetic + (FOutlineLevel != 0) + FCollapsed;
  FAssigned = count > 0 ? kXpgAssignedAttributes : 0;
  return count;
}

// Attributes missing from the tag leave their fields alone, so the object must be cleared before
// each record; TCT_Cols::HandleElement does that.
void TCT_Col::HandleAttributes(TXpgXMLAttributeList& attributes) {
  for (int i = 0; i < attributes.Count(); ++i) {
    const std::string& name = attributes.GetAttributes(i);
    const std::string& value = attributes.GetValues(i);
    if (name == "min") {
      FMin = XpgReadInt(value);
    } else if (name == "max") {
      FMax = XpgReadInt(value);
    } else if (name == "width") {
      FWidth = XpgReadFloat(value);
    } else if (name == "style") {
      FStyle = XpgReadInt(value);
    } else if (name == "hidden") {
      FHidden = ReadBool(value);
    } else if (name == "bestFit") {
      FBestFit = ReadBool(value);
    } else if (name == "customWidth") {
      FCustomWidth = ReadBool(value);
    } else if (name == "phonetic") {
      FPhonetic = ReadBool(value);
    } else if (name == "outlineLevel") {
      FOutlineLevel = XpgReadInt(value);
    } else if (name == "collapsed") {
      FCollapsed = ReadBool(value);
    } else {
      UnknownAttribute(name);
    }
  }
}

void TCT_Col::Clear() {
  FAssigned = 0;
  FMin = FMax = FStyle = FOutlineLevel = 0;
  FWidth = 0;
  FHidden = FBestFit = FCustomWidth = FPhonetic = FCollapsed = false;
}

// min and max are written even when 0, while the other attributes appear just when they differ
// from the default. All are queued first, since EmptyElement puts the queue into the tag.
void TCT_Col::Write(TXpgWriteXML& writer, std::string_view name) {
  AddInt(writer, "min", FMin);
  AddInt(writer, "max", FMax);
  if (FWidth != 0) writer.AddAttribute("width", ssruntime::XmlFloatToStr(FWidth));
  if (FStyle != 0) AddInt(writer, "style", FStyle);
  AddTrue(writer, "hidden", FHidden);
  AddTrue(writer, "bestFit", FBestFit);
  AddTrue(writer, "customWidth", FCustomWidth);
  AddTrue(writer, "phonetic", FPhonetic);
  if (FOutlineLevel != 0) AddInt(writer, "outlineLevel", FOutlineLevel);
  AddTrue(writer, "collapsed", FCollapsed);
  writer.EmptyElement(name);
}

// ---- cols ----

TCT_Cols::TCT_Cols(ssruntime::TXPGDocBase* owner)
    : TXPGBase(owner, 1, 0), FCol(std::make_unique<TCT_Col>(owner)) {}

int TCT_Cols::CheckAssigned() {
  // Columns are produced by the handler during Write, so a bound handler counts as content before
  // it is known whether it will supply any.
  const bool bound = static_cast<bool>(TXPGDocXLSX::OnWriteColOf(FOwner));
  FAssigned = bound ? kXpgAssignedElements : 0;
  return bound ? 1 : 0;
}

TXPGBase* TCT_Cols::HandleElement(TXPGReader& reader) {
  if (reader.QName() != "col") return UnknownElement(reader);
  // One TCT_Col serves all col elements, so the values of the previous one must go first.
  FCol->Clear();
  return Hit(FCol.get());
}

void TCT_Cols::AfterTag() {
  if (FCol->Assigned()) {
    const auto& event = TXPGDocXLSX::OnReadColOf(FOwner);
    // The handler receives the shared object, which the next col overwrites; it must copy what it
    // wants to keep.
    if (event) event(*FCol);
  }
  // Dropping the bits keeps a later call from delivering the same column again.
  FCol->SetAssignedBits(0);
}

void TCT_Cols::Write(TXpgWriteXML& writer, std::string_view name) {
  const auto& event = TXPGDocXLSX::OnWriteColOf(FOwner);
  if (!event) return;
  bool started = false;
  for (;;) {
    // Starts as false on each round, so a handler that leaves it alone ends the loop. FCol is not
    // cleared between rounds: the handler must set or reset each field, or values of the last
    // column carry over.
    bool more = false;
    event(FCol.get(), more);
    if (!more) break;
    // The start tag waits for the first column, so a handler that supplies none leaves no empty
    // element behind.
    if (!started) {
      writer.BeginElement(name);
      started = true;
    }
    FCol->Write(writer, "col");
  }
  if (started) writer.EndElement();
}

// ---- f ----

int TCT_CellFormula::CheckAssigned() {
  // FSiSet is counted instead of FSi, so a shared index of 0 is still seen as given.
  const int attributes = (FT != kST_CellFormulaType_normal) + FAca + !FRef.empty() + FDt2D + FDtr +
                         FDel1 + FDel2 + !FR1.empty() + !FR2.empty() + FCa + FSiSet + FBx;
  const bool text = !FText.empty();
  // Rebuilds the attribute and text bits but carries over kXpgAvailable, which is not derived from
  // the fields.
  FAssigned = static_cast<std::uint8_t>((FAssigned & ssruntime::kXpgAvailable) |
                                        (attributes > 0 ? kXpgAssignedAttributes : 0) |
                                        (text ? kXpgAssignedText : 0));
  return attributes + (text ? 1 : 0);
}

void TCT_CellFormula::HandleAttributes(TXpgXMLAttributeList& attributes) {
  for (int i = 0; i < attributes.Count(); ++i) {
    const std::string& name = attributes.GetAttributes(i);
    const std::string& value = attributes.GetValues(i);
    // An unknown type is reported and FT keeps its value, which is normal after Clear.
    if (name == "t") {
      if (auto found = FindST_CellFormulaType(value))
        FT = static_cast<std::uint8_t>(*found);
      else
        UnknownEnum("stcft", value);
    } else if (name == "si") {
      SetSi(XpgReadInt(value));
    } else if (name == "ref") {
      FRef = value;
    } else if (name == "aca") {
      FAca = ReadBool(value);
    } else if (name == "dt2D") {
      FDt2D = ReadBool(value);
    } else if (name == "dtr") {
      FDtr = ReadBool(value);
    } else if (name == "del1") {
      FDel1 = ReadBool(value);
    } else if (name == "del2") {
      FDel2 = ReadBool(value);
    } else if (name == "r1") {
      FR1 = value;
    } else if (name == "r2") {
      FR2 = value;
    } else if (name == "ca") {
      FCa = ReadBool(value);
    } else if (name == "bx") {
      FBx = ReadBool(value);
    } else {
      UnknownAttribute(name);
    }
  }
}

// FText is not touched here. TCT_Cell::Clear empties it separately, and other code that reuses a
// formula must do so too if the old text is to go.
void TCT_CellFormula::Clear() {
  FAssigned = 0;
  FT = kST_CellFormulaType_normal;
  FAca = FDt2D = FDtr = FDel1 = FDel2 = FCa = FBx = false;
  FRef.clear();
  FR1.clear();
  FR2.clear();
  FSi = kSiUnset;
  FSiSet = false;
}

void TCT_CellFormula::WriteAttributes(TXpgWriteXML& writer) {
  // FT indexes the literal table directly, so it must hold a valid enumerator.
  if (FT != kST_CellFormulaType_normal) writer.AddAttribute("t", kST_CellFormulaTypeLiterals[FT]);
  AddTrue(writer, "aca", FAca);
  if (!FRef.empty()) writer.AddAttribute("ref", FRef);
  AddTrue(writer, "dt2D", FDt2D);
  AddTrue(writer, "dtr", FDtr);
  AddTrue(writer, "del1", FDel1);
  AddTrue(writer, "del2", FDel2);
  if (!FR1.empty()) writer.AddAttribute("r1", FR1);
  if (!FR2.empty()) writer.AddAttribute("r2", FR2);
  AddTrue(writer, "ca", FCa);
  // Written whenever it was set, including index 0, which a test for non-zero would lose.
  if (FSiSet) AddInt(writer, "si", FSi);
  AddTrue(writer, "bx", FBx);
}

// A start tag, the escaped text and an end tag when there is text, else an empty f (what the
// writer's pending text gives, without handing the text over).
void TCT_CellFormula::Write(TXpgWriteXML& writer, std::string_view name) {
  // Must come before the tag is written: both calls below put the queued attributes into their
  // start tag.
  WriteAttributes(writer);
  if (FText.empty())
    writer.EmptyElement(name);
  else
    writer.SimpleTextElement(name, FText);
}

// ---- c ----

TCT_Cell::TCT_Cell(ssruntime::TXPGDocBase* owner)
    : TXPGBase(owner, 3, 6),
      FF(std::make_unique<TCT_CellFormula>(owner)),
      FIs(std::make_unique<TCT_Rst>(owner)) {}

TCT_Cell::~TCT_Cell() = default;

int TCT_Cell::CheckAssigned() {
  const int attributes =
      !FR.empty() + (FS != 0) + (FT != kST_CellType_n) + (FCm != 0) + (FVm != 0) + FPh;
  // Calling CheckAssigned on the formula and the inline string also refreshes their own bits,
  // which Write reads later. A v with empty text does not count, although FHasV records that it
  // was there.
  const int elements = (FF->CheckAssigned() > 0) + !FV.empty() + (FIs->CheckAssigned() > 0);
  FAssigned = static_cast<std::uint8_t>((attributes > 0 ? kXpgAssignedAttributes : 0) |
                                        (elements > 0 ? kXpgAssignedElements : 0));
  return attributes + elements;
}

TXPGBase* TCT_Cell::HandleElement(TXPGReader& reader) {
  // A v has no object of its own: its text goes straight into the cell, and returning this keeps
  // the cell as the current object.
  if (reader.IsTagV()) {
    FV = reader.GetText();
    FHasV = true;
    return this;
  }
  const std::string_view name = reader.QName();
  if (name == "f") {
    const std::string& text = reader.GetText();
    // Empty text is not stored. The formula is not cleared here either; that happened when
    // TCT_Row::HandleElement cleared the whole cell.
    if (!text.empty()) FF->FText = text;
    return Hit(FF.get());
  }
  if (name == "is") return Hit(FIs.get());
  return UnknownElement(reader);
}

void TCT_Cell::HandleAttributes(TXpgXMLAttributeList& attributes) {
  for (int i = 0; i < attributes.Count(); ++i) {
    const std::string& name = attributes.GetAttributes(i);
    const std::string& value = attributes.GetValues(i);
    if (name == "r") {
      FR = value;
    } else if (name == "s") {
      FS = XpgReadInt(value);
    } else if (name == "t") {
      // The common literals first; an unknown one is reported and the value kept.
      if (value == "s")
        FT = kST_CellType_s;
      else if (value == "n")
        FT = kST_CellType_n;
      else if (auto found = FindST_CellType(value))
        FT = static_cast<std::uint8_t>(*found);
      else
        UnknownEnum("stct", value);
    } else if (name == "cm") {
      FCm = XpgReadInt(value);
    } else if (name == "vm") {
      FVm = XpgReadInt(value);
    } else if (name == "ph") {
      FPh = ReadBool(value);
    } else {
      UnknownAttribute(name);
    }
  }
}

void TCT_Cell::Clear() {
  FAssigned = 0;
  // Needed besides the call below, because TCT_CellFormula::Clear leaves the text in place.
  FF->FText.clear();
  FF->Clear();
  FV.clear();
  FHasV = false;
  FIs->Clear();
  FR.clear();
  FS = FCm = FVm = 0;
  // The default type, which Write leaves out: a cell without a t attribute is numeric.
  FT = kST_CellType_n;
  FPh = false;
}

void TCT_Cell::Write(TXpgWriteXML& writer, std::string_view name) {
  if (!FR.empty()) writer.AddAttribute("r", FR);
  if (FS != 0) AddInt(writer, "s", FS);
  if (FT != kST_CellType_n) writer.AddAttribute("t", kST_CellTypeLiterals[FT]);
  if (FCm != 0) AddInt(writer, "cm", FCm);
  if (FVm != 0) AddInt(writer, "vm", FVm);
  AddTrue(writer, "ph", FPh);
  // Relies on the bits of the last CheckAssigned, so that must run after the fields are filled, as
  // TCT_Row::Write does. A cell with just a reference and a style, such as r="A1" s="3", becomes a
  // single empty tag.
  if ((FAssigned & kXpgAssignedElements) == 0) {
    writer.EmptyElement(name);
    return;
  }
  // The children follow in the order f, v, is, which the SpreadsheetML schema prescribes.
  writer.BeginElement(name);
  // The formula's bits may include kXpgAvailable, so the attribute and text bits are tested by
  // name; otherwise a formula with nothing to write could leave an empty f.
  if (FF->Assigned() && (FF->AssignedBits() & (kXpgAssignedAttributes | kXpgAssignedText)) != 0)
    FF->Write(writer, "f");
  if (!FV.empty()) {
    // A formula's text result may begin or end with blanks: without the marker readers that
    // follow XML's white-space rules drop them.
    if (FT == kST_CellType_str && ssruntime::XpgNeedsPreserve(FV))
      writer.AddAttribute("xml:space", "preserve");
    // Takes the xml:space attribute if one was queued just above.
    writer.SimpleTextElement("v", FV);
  }
  if ((FIs->AssignedBits() & (kXpgAssignedElements | kXpgAssignedAttributes | kXpgAssignedText)) !=
      0) {
    if ((FIs->AssignedBits() & kXpgAssignedElements) != 0) {
      writer.BeginElement("is");
      FIs->WriteElements(writer);
      writer.EndElement();
    } else {
      writer.EmptyElement("is");
    }
  }
  writer.EndElement();
}

// ---- row ----

TCT_Row::TCT_Row(ssruntime::TXPGDocBase* owner)
    : TXPGBase(owner, 2, 12),
      FCell(std::make_unique<TCT_Cell>(owner)),
      FExtLst(std::make_unique<TCT_ExtensionList>(owner)) {}

TCT_Row::~TCT_Row() = default;

int TCT_Row::CheckAssigned() {
  // FForeign holds attributes that match no named field but were accepted by its Take; they count
  // because Write puts them back.
  const int attributes = (FR != 0) + !FSpans.empty() + (FS != 0) + FCustomFormat + (FHt != 0) +
                         FHidden + FCustomHeight + (FOutlineLevel != 0) + FCollapsed + FThickTop +
                         FThickBot + FPh + FForeign.Count();
  // Covers the one cell held at the moment. Cells that FOnWriteItem would supply later are not
  // known here and do not count.
  const int elements = FCell->CheckAssigned() + FExtLst->CheckAssigned();
  FAssigned = static_cast<std::uint8_t>((attributes > 0 ? kXpgAssignedAttributes : 0) |
                                        (elements > 0 ? kXpgAssignedElements : 0));
  return attributes + elements;
}

TXPGBase* TCT_Row::HandleElement(TXPGReader& reader) {
  if (!reader.IsTagC()) return UnknownElement(reader);
  // All cells of the row pass through this one object. Without the clearing, a cell lacking a
  // formula or style would show those of the cell before it.
  FCell->Clear();
  return Hit(FCell.get());
}

void TCT_Row::HandleAttributes(TXpgXMLAttributeList& attributes) {
  for (int i = 0; i < attributes.Count(); ++i) {
    const std::string& name = attributes.GetAttributes(i);
    const std::string& value = attributes.GetValues(i);
    if (name == "r") {
      FR = XpgReadInt(value);
    } else if (name == "spans") {
      FSpans = value;
    } else if (name == "s") {
      FS = XpgReadInt(value);
    } else if (name == "customFormat") {
      FCustomFormat = ReadBool(value);
    } else if (name == "ht") {
      FHt = XpgReadFloat(value);
    } else if (name == "hidden") {
      FHidden = ReadBool(value);
    } else if (name == "customHeight") {
      FCustomHeight = ReadBool(value);
    } else if (name == "outlineLevel") {
      FOutlineLevel = XpgReadInt(value);
    } else if (name == "collapsed") {
      FCollapsed = ReadBool(value);
    } else if (name == "thickTop") {
      FThickTop = ReadBool(value);
    } else if (name == "thickBot") {
      FThickBot = ReadBool(value);
    } else if (name == "ph") {
      FPh = ReadBool(value);
    } else if (!FForeign.Take(name, value)) {
      // Reached when neither a named field nor FForeign took the attribute.
      UnknownAttribute(name);
    }
  }
}

void TCT_Row::AfterTag() {
  // The handler gets the shared cell and must copy what it needs, as the cell is cleared right
  // after the call. With no handler bound the content stays until the next c element, and just the
  // bits are dropped below.
  if (FCell->Assigned() && FOnReadItem) {
    FOnReadItem(*FCell);
    FCell->Clear();
  }
  FCell->SetAssignedBits(0);
}

void TCT_Row::Clear() {
  FAssigned = 0;
  FCell->Clear();
  FExtLst->Clear();
  FR = FS = FOutlineLevel = 0;
  FHt = 0;
  FSpans.clear();
  FCustomFormat = FHidden = FCustomHeight = FCollapsed = FThickTop = FThickBot = FPh = false;
  FForeign.Clear();
}

void TCT_Row::Write(TXpgWriteXML& writer, std::string_view name) {
  if (FR != 0) AddInt(writer, "r", FR);
  if (!FSpans.empty()) writer.AddAttribute("spans", FSpans);
  if (FS != 0) AddInt(writer, "s", FS);
  AddTrue(writer, "customFormat", FCustomFormat);
  if (FHt != 0) writer.AddAttribute("ht", ssruntime::XmlFloatToStr(FHt));
  AddTrue(writer, "hidden", FHidden);
  AddTrue(writer, "customHeight", FCustomHeight);
  if (FOutlineLevel != 0) AddInt(writer, "outlineLevel", FOutlineLevel);
  AddTrue(writer, "collapsed", FCollapsed);
  AddTrue(writer, "thickTop", FThickTop);
  AddTrue(writer, "thickBot", FThickBot);
  AddTrue(writer, "ph", FPh);
  // Has to precede BeginElement, which moves the queue into the start tag; anything queued later
  // would land on the first cell.
  FForeign.Write(writer);
  writer.BeginElement(name);
  if (FOnWriteItem) {
    for (;;) {
      // The handler must set this to true for each cell it supplies; leaving it false ends the
      // row.
      bool more = false;
      FOnWriteItem(FCell.get(), more);
      if (!more) break;
      // Does two jobs: refreshes the bits that TCT_Cell::Write depends on, and skips a cell with
      // nothing in it. Skipping asks for the next cell and does not end the row.
      if (FCell->CheckAssigned() == 0) continue;
      FCell->Write(writer, "c");
      // The next round starts from a blank cell, so the handler need fill in just what differs
      // from the defaults.
      FCell->Clear();
    }
  }
  // Comes after the cells because the schema puts extLst last in a row.
  if (FExtLst->CheckAssigned() > 0) {
    writer.BeginElement("extLst");
    FExtLst->WriteElements(writer);
    writer.EndElement();
  }
  writer.EndElement();
}

// ---- sheetData ----

int TCT_SheetData::CheckAssigned() {
  // Assigned even without rows, since a worksheet must contain a sheetData element.
  FAssigned = kXpgAssignedElements;
  return 1;
}

TXPGBase* TCT_SheetData::HandleElement(TXPGReader& reader) {
  if (reader.QName() != "row") return UnknownElement(reader);
  // One row object is reused as well, and this also clears the cell and extension list inside it.
  FRow->Clear();
  return Hit(FRow.get());
}

void TCT_SheetData::AfterTag() {
  // Unlike TCT_Row::AfterTag, the row is not cleared after the handler. Its values stay readable
  // until the next row element, and dropping the bits below prevents a second delivery.
  if (FRow->Assigned() && FOnReadItem) FOnReadItem(*FRow);
  FRow->SetAssignedBits(0);
}

void TCT_SheetData::Clear() {
  FAssigned = 0;
  FRow->Clear();
}

void TCT_SheetData::Write(TXpgWriteXML& writer, std::string_view name) {
  // This handler replaces the whole output: name is not used and no tags are written here, so it
  // must write the sheetData element itself.
  if (FOnWriteWhole) {
    FOnWriteWhole(writer);
    return;
  }
  writer.BeginElement(name);
  WriteItems(writer);
  writer.EndElement();
}

void TCT_SheetData::WriteItems(TXpgWriteXML& writer) {
  // Without a handler no rows are written, and Write leaves just the start and end tags.
  if (!FOnWriteItem) return;
  for (;;) {
    bool more = false;
    // FRow is not cleared between rounds, so the handler must reset attributes that the previous
    // row had and this one lacks.
    FOnWriteItem(FRow.get(), more);
    if (!more) break;
    // Cells are supplied later, inside FRow->Write, and cannot count yet. The handler must
    // therefore give the row something of its own, such as its number; a row with no attribute or
    // content set is skipped and its cells are not asked for.
    FRow->CheckAssigned();
    if (!FRow->Assigned()) continue;
    FRow->Write(writer, "row");
  }
}

}  // namespace spreadsheetml::xpgParserXLSX
