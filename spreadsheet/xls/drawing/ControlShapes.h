// Form controls of an xls sheet: buttons, check boxes, radio buttons, scroll bars, list boxes
// and drop-downs (those of autofilters too). They are shapes whose companion takes the OBJ's
// sub-records over when the drawing is read and writes the OBJ itself, so that their linked
// cell, source range, caption and macro can be read and changed. A control whose OBJ holds a
// sub-record its class does not know keeps its OBJ as read instead.
#pragma once

#include "spreadsheet/xls/drawing/EscherDrawing.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ssxls {

// OBJ sub-record kinds.
constexpr std::uint16_t kFtEnd = 0x00;
constexpr std::uint16_t kFtMacro = 0x04;
constexpr std::uint16_t kFtCbls = 0x0A;
constexpr std::uint16_t kFtRbo = 0x0B;
constexpr std::uint16_t kFtSbs = 0x0C;
constexpr std::uint16_t kFtSbsFmla = 0x0E;
constexpr std::uint16_t kFtRboData = 0x11;
constexpr std::uint16_t kFtCblsData = 0x12;
constexpr std::uint16_t kFtLbsData = 0x13;
constexpr std::uint16_t kFtCblsFmla = 0x14;
constexpr std::uint16_t kFtCmo = 0x15;

// ftCmo object types of the controls.
constexpr std::int32_t kObjTypeButton = 7;
constexpr std::int32_t kObjTypeCheckBox = 11;
constexpr std::int32_t kObjTypeRadioButton = 12;
constexpr std::int32_t kObjTypeScrollBar = 17;
constexpr std::int32_t kObjTypeListBox = 18;
constexpr std::int32_t kObjTypeDropDown = 20;
constexpr std::uint16_t kCmoAutofilterBit = 0x0100;  // the drop-down belongs to an autofilter

// The ftCmo that every control writes first: object type, id, options, 12 kept bytes.
struct TObjCmo {
  std::uint16_t ObjType = 0;
  std::uint16_t ObjId = 0;
  std::uint16_t Options = 0;
  std::vector<std::uint8_t> Reserved = std::vector<std::uint8_t>(12, 0);
  void Write(std::vector<std::uint8_t>& out) const;
};

// A cell or area taken from the tokens of a control's formula: a plain reference (0x24, 0x25)
// or a 3-D one (0x3A, 0x3B, whose sheet reference is given too).
struct TControlRef {
  bool ThreeD = false;
  std::uint16_t SheetRef = 0;
  int Row1 = 0;
  int Col1 = 0;
  int Row2 = 0;
  int Col2 = 0;
};
// The cell of 0x24 or 0x3A tokens (any operand class); false for any other form.
bool CellOfTokens(const std::vector<std::uint8_t>& tokens, TControlRef& ref);
// The area of 0x25 or 0x3B tokens (any operand class); false for any other form.
bool AreaOfTokens(const std::vector<std::uint8_t>& tokens, TControlRef& ref);
// The tokens of a sub-record's formula (u16 token length, 4 bytes, tokens, padding); empty when
// the data is too short for the length it gives.
std::vector<std::uint8_t> FormulaTokens(const std::vector<std::uint8_t>& data);

// A macro formula (the data of an ftMacro) after the workbook's names changed: the names from
// the 1-based index on moved by delta (delta > 0: that many came there; delta < 0: that many
// went from there). A formula that is no name token stays. False: the name it points to went.
bool MacroFollowsNames(std::vector<std::uint8_t>& formula, std::uint16_t index, int delta);
// The name tokens (ptgName) in the links of a chart's AI records, below record, after the
// names changed the same way; a token whose name went becomes #REF!. The macros of the shapes
// drawn inside the chart follow too.
void ChartFollowsNames(TChartRecord& record, std::uint16_t index, int delta);

// The macro formula of ftMacro: a name token that points to a workbook name.
class TControlMacro {
 public:
  static constexpr std::size_t kNameIndexAt = 9;
  const std::vector<std::uint8_t>& Bytes() const { return FBytes; }
  void SetBytes(std::vector<std::uint8_t> bytes) { FBytes = std::move(bytes); }
  bool Empty() const { return FBytes.empty(); }
  // The 1-based name index of the name token, 0 when the macro is no name token.
  std::uint16_t NameIndex() const;
  // The 14 bytes of a name token with that 1-based index, through that EXTERNSHEET entry.
  void SetNameIndex(std::uint16_t index, std::uint16_t xti = 0);
  void ShiftNameIndex(int delta);
  // MacroFollowsNames; a macro whose name went is dropped.
  void NamesChanged(std::uint16_t index, int delta) {
    if (!MacroFollowsNames(FBytes, index, delta)) FBytes.clear();
  }

 private:
  std::vector<std::uint8_t> FBytes;
};

// The workbook's own names as a macro finds them: the 1-based index of the name of that text
// (letter case ignored), 0 when the workbook has none; and the text of a 1-based index.
using TMacroNameIndexFn = std::function<std::uint16_t(const std::string& name)>;
using TMacroNameTextFn = std::function<std::string(std::uint16_t index)>;

// Buttons, check boxes and radio buttons: a caption (the TXO) and a macro.
class TShapeOutsideMsoBaseTextMacro : public TShapeOutsideMsoBaseText {
 public:
  TShapeOutsideMsoBaseTextMacro(TShapeOutsideKind kind, std::uint16_t objType, std::uint16_t objId,
                                std::uint16_t options);
  bool HasText() const override { return FTextPresent; }
  void ShapeRead(bool textRead) override { FTextPresent = textRead; }
  // A control read without a text box gets no TXO either.
  void WriteRecords(TDrawingRecordWriter& writer) const override {
    if (FTextPresent) TShapeOutsideMsoBaseText::WriteRecords(writer);
  }
  bool OwnsObj() const override { return true; }
  void NamesChanged(std::uint16_t index, int delta) override { FMacro.NamesChanged(index, delta); }
  TControlMacro& Macro() { return FMacro; }
  const TControlMacro& Macro() const { return FMacro; }
  const TObjCmo& Cmo() const { return FCmo; }
  // The name the macro points to; empty without a macro.
  std::string GetMacroName(const TMacroNameTextFn& nameText) const;
  // Points the macro at a name the workbook has, through that EXTERNSHEET entry: "Can not find
  // Name " + name when it has none (the macro then stays as it was).
  void SetMacroName(const std::string& name, const TMacroNameIndexFn& findName, std::uint16_t xti);

 protected:
  TObjCmo FCmo;
  TControlMacro FMacro;
  bool FTextPresent = true;
};

class TShapeControlButton : public TShapeOutsideMsoBaseTextMacro {
 public:
  explicit TShapeControlButton(std::uint16_t objId);
  bool ReadObjData(const std::vector<std::uint8_t>& obj) override;
  std::vector<std::uint8_t> ObjRecord() const override;
};

// Check boxes and radio buttons: the check box sub-records held as read; a radio button adds
// its group sub-records.
class TShapeControlCheckBox : public TShapeOutsideMsoBaseTextMacro {
 public:
  explicit TShapeControlCheckBox(std::uint16_t objId, bool radio = false);
  bool ReadObjData(const std::vector<std::uint8_t>& obj) override;
  std::vector<std::uint8_t> ObjRecord() const override;
  bool Radio() const { return FRadio; }
  // The linked cell of the ftCblsFmla, false when there is none.
  bool LinkedCell(TControlRef& ref) const;
  void SetLinkedCell(int row, int col);

 private:
  bool FRadio;
  std::vector<std::uint8_t> FCbls, FRbo, FCblsFmla, FCblsData, FRboData;
};

// Scroll bars: the scroll settings, a macro and the linked cell's formula held as read.
class TShapeControlScrollBar : public TShapeOutsideMso {
 public:
  explicit TShapeControlScrollBar(std::uint16_t objId);
  bool OwnsObj() const override { return true; }
  bool ReadObjData(const std::vector<std::uint8_t>& obj) override;
  std::vector<std::uint8_t> ObjRecord() const override;
  void ReadRecords(TDrawingRecordReader&) override {}
  void WriteRecords(TDrawingRecordWriter&) const override {}
  void NamesChanged(std::uint16_t index, int delta) override { FMacro.NamesChanged(index, delta); }
  const TControlMacro& Macro() const { return FMacro; }
  bool LinkedCell(TControlRef& ref) const;

 private:
  TObjCmo FCmo;
  std::vector<std::uint8_t> FSbs, FSbsFmla;
  TControlMacro FMacro;
};

// The ftLbsData of a list box or drop-down.
struct TObjLBS {
  std::vector<std::uint8_t> Raw;     // everything from the sub-record's data to the OBJ's end
  std::uint16_t RawCb = 0;           // the cb as read (it does not count the data)
  std::vector<std::uint8_t> Tokens;  // the source range
  std::uint32_t Kept = 0;            // the 4 bytes after the token length
  std::vector<std::uint8_t> Padding;
  std::uint16_t Lines = 10;
  std::uint16_t Selected = 1;
  std::uint16_t Flags = 8;
  std::uint16_t EditId = 0;
  // Drop-downs only.
  std::uint16_t DropStyle = 0;
  std::uint16_t DropLines = 10;
  std::uint16_t MinWidth = 0;
  std::vector<std::uint8_t> Selection;  // one byte a line, with multi-selection

  bool MultiSelection() const { return (Flags & 0x30) != 0; }
  // Raises when a formula size or the selection runs past the data.
  void Read(const std::vector<std::uint8_t>& data, bool dropDown);
  // The sub-record rebuilt from the fields, header included.
  void Write(std::vector<std::uint8_t>& out, bool dropDown) const;
};

// List boxes and drop-downs (the drop-downs of an autofilter are drop-downs with the
// autofilter bit): the linked cell, the source range, the list settings and a macro.
class TShapeControlListBox : public TShapeOutsideMso {
 public:
  explicit TShapeControlListBox(std::uint16_t objId, bool dropDown = false);
  bool OwnsObj() const override { return true; }
  bool ReadObjData(const std::vector<std::uint8_t>& obj) override;
  std::vector<std::uint8_t> ObjRecord() const override;
  void ReadRecords(TDrawingRecordReader&) override {}
  void WriteRecords(TDrawingRecordWriter&) const override {}
  void NamesChanged(std::uint16_t index, int delta) override { FMacro.NamesChanged(index, delta); }

  bool DropDown() const { return FDropDown; }
  bool Autofilter() const { return (FCmo.Options & kCmoAutofilterBit) != 0; }
  bool Changed() const { return FChanged; }
  const TObjCmo& Cmo() const { return FCmo; }
  const TObjLBS& Lbs() const { return FLbs; }
  TControlMacro& Macro() { return FMacro; }
  const TControlMacro& Macro() const { return FMacro; }
  // "Unknown SBS formula." unless the link is a cell reference (plain or 3-D).
  void GetLinkedCell(int& row, int& col) const;
  bool HasLinkedCell() const { return !FLinkTokens.empty(); }
  void SetLinkedCell(int row, int col);
  // "No source area assigned" without a source range, "Unknown LBS formula." for another form.
  TControlRef GetSourceArea() const;
  bool HasSourceArea() const { return !FLbs.Tokens.empty(); }
  void SetSourceArea(int col1, int row1, int col2, int row2);
  // "An autofilter combo box can not be changed to a normal." for false.
  void MakeAutofilter(bool autofilter);
  void SetMacroChanged() { FChanged = true; }

 private:
  bool FDropDown;
  bool FChanged = true;
  TObjCmo FCmo;
  std::vector<std::uint8_t> FSbs;
  std::vector<std::uint8_t> FLinkTokens;
  std::vector<std::uint8_t> FSbsFmla;  // as read
  TObjLBS FLbs;
  TControlMacro FMacro;
};

// The control companion for a shape's OBJ of that object type (null for other types).
std::unique_ptr<TShapeOutsideMso> NewControlCompanion(std::int32_t objType, std::uint16_t objId);
// "button", "checkbox", "radio", "scrollbar", "listbox", "dropdown", "autofilter"; empty for a
// shape that is no control.
std::string ControlKind(const TShape& shape);

}  // namespace ssxls
