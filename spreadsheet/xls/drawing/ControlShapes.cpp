/*
 * Parses the OBJ record of a control shape into a companion object and writes it back.
 * NewControlCompanion picks the class for an object type; its ReadObjData splits the record into
 * sub-records, gathers them in locals and takes them over only when each one is known, so a false
 * return leaves the companion as it was. ObjRecord rebuilds the record from the parts kept. Linked
 * cells, source areas and macros are formula tokens, which small helpers decode or patch in place.
 * MacroFollowsNames and ChartFollowsNames keep name indexes in step when workbook names are
 * inserted or removed.
 */
#include "spreadsheet/xls/drawing/ControlShapes.h"

#include "spreadsheet/runtime/XLSDecodeFmla5.h"
#include "spreadsheet/runtime/XLSFormulaTypes5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"
#include "spreadsheet/xls/drawing/ChartRecords.h"
#include "spreadsheet/xls/drawing/MSORecords.h"

#include <algorithm>
#include <utility>

namespace ssxls {

namespace {

constexpr std::uint16_t kLbsDataCb = 8158;  // the cb a rebuilt ftLbsData is written with
constexpr std::size_t kCmoSize = 18;
constexpr std::uint8_t kTokenRef = 0x24;
constexpr std::uint8_t kTokenArea = 0x25;
constexpr std::uint8_t kTokenName = 0x39;
constexpr std::uint8_t kTokenRef3d = 0x3A;
constexpr std::uint8_t kTokenArea3d = 0x3B;
constexpr std::uint16_t kColumnMask = 0x3FFF;  // the column of a reference; above it, flags

struct TSubRecord {
  std::uint16_t Ft = 0;
  std::uint16_t Cb = 0;
  std::vector<std::uint8_t> Data;
};

// The sub-records of an OBJ up to its ftEnd. ftLbsData takes the rest of the record (its cb
// does not count its data). False when something other than zeros follows the ftEnd; raises
// when a sub-record runs past the record.
bool SplitObj(const std::vector<std::uint8_t>& obj, std::vector<TSubRecord>& out) {
  TMSOReader reader(obj);
  while (reader.Left() >= 4) {
    TSubRecord sub;
    sub.Ft = reader.U16();
    sub.Cb = reader.U16();
    // Whatever follows, an ftEnd included, lands in this sub-record's data, so the result then
    // holds no separate ftEnd entry.
    if (sub.Ft == kFtLbsData) {
      const auto rest = reader.Bytes(reader.Left());
      sub.Data.assign(rest.begin(), rest.end());
      out.push_back(std::move(sub));
      return true;
    }
    if (sub.Cb > reader.Left())
      throw ESpreadsheetXls("OBJ sub-record " + std::to_string(sub.Ft) + " of " +
                            std::to_string(sub.Cb) + " bytes runs past the end of its record");
    const auto data = reader.Bytes(sub.Cb);
    sub.Data.assign(data.begin(), data.end());
    const bool end = sub.Ft == kFtEnd;
    out.push_back(std::move(sub));
    if (end) break;
  }
  // Trailing zeros are accepted and not kept. Other bytes are refused, since ObjRecord would not
  // write them back.
  while (reader.Left() > 0)
    if (reader.U8() != 0) return false;
  return true;
}

// Needs exactly 18 bytes: three words and 12 reserved bytes, which are kept so that Write returns
// them unchanged. A wrong size leaves cmo untouched.
bool ReadCmo(const TSubRecord& sub, TObjCmo& cmo) {
  if (sub.Data.size() != kCmoSize) return false;
  TMSOReader reader(sub.Data);
  cmo.ObjType = reader.U16();
  cmo.ObjId = reader.U16();
  cmo.Options = reader.U16();
  cmo.Reserved.assign(sub.Data.begin() + 6, sub.Data.end());
  return true;
}

void PutSub(std::vector<std::uint8_t>& out, std::uint16_t ft,
            const std::vector<std::uint8_t>& data) {
  // Empty means the part is absent, so a sub-record missing from the record read stays missing on
  // writing. ftEnd has no data and therefore needs PutEnd.
  if (data.empty()) return;
  PutMSOWord(out, ft);
  PutMSOWord(out, static_cast<std::uint16_t>(data.size()));
  PutMSOBytes(out, data);
}

void PutEnd(std::vector<std::uint8_t>& out) {
  PutMSOWord(out, kFtEnd);
  PutMSOWord(out, 0);
}

// Little-endian, low byte first: 0x34, 0x12 gives 0x1234. There is no range check, so the caller
// makes sure that at + 1 is inside data.
std::uint16_t WordAt(const std::vector<std::uint8_t>& data, std::size_t at) {
  return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
}

void SetWordAt(std::vector<std::uint8_t>& data, std::size_t at, std::uint16_t value) {
  data[at] = static_cast<std::uint8_t>(value);
  data[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The token without its operand class (0x24, 0x44 and 0x64 are all references).
std::uint8_t BaseToken(std::uint8_t token) {
  return static_cast<std::uint8_t>((token & 0x1F) | 0x20);
}

// A formula of a sub-record around the tokens: token length, 4 zero bytes, tokens, padding to
// an even size.
std::vector<std::uint8_t> FormulaData(const std::vector<std::uint8_t>& tokens) {
  std::vector<std::uint8_t> data;
  // The length counts the tokens without the padding: a 5-byte reference makes 2 + 4 + 5 = 11
  // bytes, padded to 12, while the word stays 5 and lets FormulaTokens cut the padding off.
  PutMSOWord(data, static_cast<std::uint16_t>(tokens.size()));
  PutMSOLong(data, 0);
  PutMSOBytes(data, tokens);
  if (data.size() % 2 != 0) data.push_back(0);
  return data;
}

}  // namespace

void TObjCmo::Write(std::vector<std::uint8_t>& out) const {
  PutMSOWord(out, kFtCmo);
  PutMSOWord(out, static_cast<std::uint16_t>(6 + Reserved.size()));
  PutMSOWord(out, ObjType);
  PutMSOWord(out, ObjId);
  PutMSOWord(out, Options);
  PutMSOBytes(out, Reserved);
}

// Looks at the first token only. A plain reference takes 5 bytes, namely token, row and column; a
// 3-D one has a sheet word after the token, which makes 7 and moves the row to offset 3. ThreeD is
// set but not cleared, so ref should come in fresh; on false it is unchanged.
bool CellOfTokens(const std::vector<std::uint8_t>& tokens, TControlRef& ref) {
  if (tokens.empty()) return false;
  const std::uint8_t token = BaseToken(tokens[0]);
  std::size_t at = 1;
  if (token == kTokenRef3d && tokens.size() >= 7) {
    ref.ThreeD = true;
    ref.SheetRef = WordAt(tokens, 1);
    at = 3;
  } else if (token != kTokenRef || tokens.size() < 5) {
    return false;
  }
  ref.Row1 = ref.Row2 = WordAt(tokens, at);
  // The two upper bits are flags and not part of the column: 0xC001 means column 1.
  ref.Col1 = ref.Col2 = WordAt(tokens, at + 2) & kColumnMask;
  return true;
}

bool AreaOfTokens(const std::vector<std::uint8_t>& tokens, TControlRef& ref) {
  if (tokens.empty()) return false;
  const std::uint8_t token = BaseToken(tokens[0]);
  std::size_t at = 1;
  if (token == kTokenArea3d && tokens.size() >= 11) {
    ref.ThreeD = true;
    ref.SheetRef = WordAt(tokens, 1);
    at = 3;
  } else if (token != kTokenArea || tokens.size() < 9) {
    return false;
  }
  ref.Row1 = WordAt(tokens, at);
  ref.Row2 = WordAt(tokens, at + 2);
  ref.Col1 = WordAt(tokens, at + 4) & kColumnMask;
  ref.Col2 = WordAt(tokens, at + 6) & kColumnMask;
  return true;
}

// Undoes FormulaData: skips the length word and 4 bytes, then takes as many bytes as the length
// says. Data too short for its header or its length gives an empty result, which CellOfTokens then
// reports as no cell.
std::vector<std::uint8_t> FormulaTokens(const std::vector<std::uint8_t>& data) {
  if (data.size() < 6) return {};
  const std::size_t length = WordAt(data, 0);
  if (6 + length > data.size()) return {};
  return {data.begin() + 6, data.begin() + 6 + static_cast<std::ptrdiff_t>(length)};
}

// --- Macros ----------------------------------------------------------------------------------

std::uint16_t TControlMacro::NameIndex() const {
  if (FBytes.size() < kNameIndexAt + 2 || FBytes[6] != kTokenName) return 0;
  return WordAt(FBytes, kNameIndexAt);
}

void TControlMacro::SetNameIndex(std::uint16_t index, std::uint16_t xti) {
  // A fresh formula: token length 7, 4 zero bytes, the 7 bytes of the name token, and one more to
  // make 14, an even size. Any former formula is replaced whole.
  FBytes = {7, 0, 0, 0, 0, 0, kTokenName, 0, 0, 0, 0, 0, 0, 0};
  SetWordAt(FBytes, 7, xti);
  SetWordAt(FBytes, kNameIndexAt, index);
}

// Adjusts a macro formula after names were inserted (delta above 0) or removed (delta below 0) at
// index. False tells the caller that the formula's own name was among those removed; the formula
// is then left as it was. With index 3 and delta -2, names 3 and 4 go: 2 stays, 4 gives false and
// 5 becomes 3. A formula without a name token gives true.
bool MacroFollowsNames(std::vector<std::uint8_t>& formula, std::uint16_t index, int delta) {
  constexpr std::size_t kAt = TControlMacro::kNameIndexAt;
  if (formula.size() < kAt + 2 || formula[6] != kTokenName || index == 0) return true;
  const int current = WordAt(formula, kAt);
  if (current < index) return true;
  if (delta < 0 && current < index - delta) return false;
  SetWordAt(formula, kAt, static_cast<std::uint16_t>(current + delta));
  return true;
}

void ChartFollowsNames(TChartRecord& record, std::uint16_t index, int delta) {
  constexpr std::uint16_t kChartRecIdAi = 0x1051;
  constexpr std::size_t kTokensAt = 8;  // after id, kind, flags, number format and size
  constexpr std::uint8_t kPtgName = 0x23;
  constexpr std::uint8_t kPtgErr = 0x1C;
  constexpr std::uint8_t kErrorRef = 0x17;
  // Children and drawing come before the record's own data, because the check further down returns
  // early for records of another id.
  for (std::size_t child = 0; child < record.Count(); ++child)
    ChartFollowsNames(record.GetItems(child), index, delta);
  // The shapes drawn inside the chart, and the charts among them.
  if (TEscherDrawing* drawing = record.Drawing()) drawing->Root().NamesChanged(index, delta);
  std::vector<std::uint8_t>& data = record.Data();
  if (record.Id() != kChartRecIdAi || data.size() < kTokensAt || index == 0) return;
  std::size_t end = std::min(data.size(), kTokensAt + WordAt(data, 6));
  std::size_t pos = kTokensAt;
  while (pos < end) {
    const std::uint8_t first = data[pos];
    // Ids below 0x20 have no operand class; the others are brought to one class so that a name
    // token is found in each of its forms.
    const std::uint8_t id = first < 0x20 ? first : ssruntime::PtgToRefClassId(first);
    std::size_t length = ssruntime::Fmla97TokenSize(data.data() + pos, end - pos);
    if (length == 0) return;  // a token not walked: the rest stays
    if (id == kPtgName) {
      const int current = WordAt(data, pos + 1);
      if (current >= index && delta < 0 && current < index - delta) {
        // The name went: the token becomes the reference error, the formula shorter.
        data[pos] = kPtgErr;
        data[pos + 1] = kErrorRef;
        data.erase(data.begin() + static_cast<std::ptrdiff_t>(pos + 2),
                   data.begin() + static_cast<std::ptrdiff_t>(pos + length));
        // The end of the walk and the stored size both have to shrink with the data, or the loop
        // would run into the bytes behind the formula and a later walk would take them for tokens.
        end -= length - 2;
        SetWordAt(data, 6, static_cast<std::uint16_t>(end - kTokensAt));
        length = 2;
      } else if (current >= index) {
        SetWordAt(data, pos + 1, static_cast<std::uint16_t>(current + delta));
      }
    }
    pos += length;
  }
}

void TControlMacro::ShiftNameIndex(int delta) {
  // Without a name token there is no index to move, and writing one could fall outside the bytes.
  // Unlike MacroFollowsNames, this shifts whatever the index is.
  if (NameIndex() == 0) return;
  SetWordAt(FBytes, kNameIndexAt, static_cast<std::uint16_t>(NameIndex() + delta));
}

// --- Buttons, check boxes, radio buttons -----------------------------------------------------

std::string TShapeOutsideMsoBaseTextMacro::GetMacroName(const TMacroNameTextFn& nameText) const {
  const std::uint16_t index = FMacro.NameIndex();
  return index == 0 || !nameText ? std::string() : nameText(index);
}

void TShapeOutsideMsoBaseTextMacro::SetMacroName(const std::string& name,
                                                 const TMacroNameIndexFn& findName,
                                                 std::uint16_t xti) {
  const std::uint16_t index = findName ? findName(name) : 0;
  if (index == 0) throw ESpreadsheetXls("Can not find Name " + name);
  FMacro.SetNameIndex(index, xti);
}

TShapeOutsideMsoBaseTextMacro::TShapeOutsideMsoBaseTextMacro(TShapeOutsideKind kind,
                                                             std::uint16_t objType,
                                                             std::uint16_t objId,
                                                             std::uint16_t options)
    : TShapeOutsideMsoBaseText(kind) {
  FCmo.ObjType = objType;
  FCmo.ObjId = objId;
  FCmo.Options = options;
}

TShapeControlButton::TShapeControlButton(std::uint16_t objId)
    : TShapeOutsideMsoBaseTextMacro(sokButton, kObjTypeButton, objId, 0x4001) {}

bool TShapeControlButton::ReadObjData(const std::vector<std::uint8_t>& obj) {
  std::vector<TSubRecord> subs;
  if (!SplitObj(obj, subs)) return false;
  TControlMacro macro;
  TObjCmo cmo = FCmo;
  for (const TSubRecord& sub : subs) {
    if (sub.Ft == kFtEnd) continue;
    if (sub.Ft == kFtMacro)
      macro.SetBytes(sub.Data);
    else if (sub.Ft != kFtCmo || !ReadCmo(sub, cmo))
      return false;
  }
  FCmo = std::move(cmo);
  FMacro = std::move(macro);
  return true;
}

std::vector<std::uint8_t> TShapeControlButton::ObjRecord() const {
  std::vector<std::uint8_t> out;
  FCmo.Write(out);
  PutSub(out, kFtMacro, FMacro.Bytes());
  PutEnd(out);
  return out;
}

TShapeControlCheckBox::TShapeControlCheckBox(std::uint16_t objId, bool radio)
    : TShapeOutsideMsoBaseTextMacro(radio ? sokRadioButton : sokCheckBox,
                                    radio ? kObjTypeRadioButton : kObjTypeCheckBox, objId, 0x0011),
      FRadio(radio),
      FCbls(12, 0) {}

bool TShapeControlCheckBox::ReadObjData(const std::vector<std::uint8_t>& obj) {
  std::vector<TSubRecord> subs;
  if (!SplitObj(obj, subs)) return false;
  TControlMacro macro;
  TObjCmo cmo = FCmo;
  std::vector<std::uint8_t> cbls, rbo, cblsFmla, cblsData, rboData;
  for (const TSubRecord& sub : subs) {
    switch (sub.Ft) {
      case kFtEnd:
        break;
      case kFtCmo:
        if (!ReadCmo(sub, cmo)) return false;
        break;
      case kFtMacro:
        macro.SetBytes(sub.Data);
        break;
      case kFtCbls:
        cbls = sub.Data;
        break;
      case kFtCblsFmla:
        cblsFmla = sub.Data;
        break;
      case kFtCblsData:
        cblsData = sub.Data;
        break;
      case kFtRbo:
        // ObjRecord writes the radio parts only for a radio button, so a check box refuses them
        // here instead of losing them.
        if (!FRadio) return false;
        rbo = sub.Data;
        break;
      case kFtRboData:
        if (!FRadio) return false;
        rboData = sub.Data;
        break;
      default:
        return false;
    }
  }
  FCmo = std::move(cmo);
  FMacro = std::move(macro);
  // Parts the record did not have are taken over as empty too; otherwise the 12 zero bytes from
  // the constructor would be written as an ftCbls that was never read.
  FCbls = std::move(cbls);
  FRbo = std::move(rbo);
  FCblsFmla = std::move(cblsFmla);
  FCblsData = std::move(cblsData);
  FRboData = std::move(rboData);
  return true;
}

std::vector<std::uint8_t> TShapeControlCheckBox::ObjRecord() const {
  std::vector<std::uint8_t> out;
  FCmo.Write(out);
  PutSub(out, kFtCbls, FCbls);
  if (FRadio) PutSub(out, kFtRbo, FRbo);
  PutSub(out, kFtMacro, FMacro.Bytes());
  PutSub(out, kFtCblsFmla, FCblsFmla);
  PutSub(out, kFtCblsData, FCblsData);
  if (FRadio) PutSub(out, kFtRboData, FRboData);
  PutEnd(out);
  return out;
}

bool TShapeControlCheckBox::LinkedCell(TControlRef& ref) const {
  return CellOfTokens(FormulaTokens(FCblsFmla), ref);
}

void TShapeControlCheckBox::SetLinkedCell(int row, int col) {
  // Replaces the whole link by a plain reference, even where it named a sheet before. Row 1 and
  // column 1 give the bytes 0x24, 1, 0, 1, 0, with the flag bits of the column clear.
  std::vector<std::uint8_t> tokens = {kTokenRef};
  PutMSOWord(tokens, static_cast<std::uint16_t>(row));
  PutMSOWord(tokens, static_cast<std::uint16_t>(col & kColumnMask));
  FCblsFmla = FormulaData(tokens);
}

// --- Scroll bars -----------------------------------------------------------------------------

TShapeControlScrollBar::TShapeControlScrollBar(std::uint16_t objId)
    : TShapeOutsideMso(sokScrollBar), FSbs(20, 0) {
  FCmo.ObjType = kObjTypeScrollBar;
  FCmo.ObjId = objId;
  FCmo.Options = 0x6011;
}

bool TShapeControlScrollBar::ReadObjData(const std::vector<std::uint8_t>& obj) {
  std::vector<TSubRecord> subs;
  if (!SplitObj(obj, subs)) return false;
  TControlMacro macro;
  TObjCmo cmo = FCmo;
  std::vector<std::uint8_t> sbs, sbsFmla;
  for (const TSubRecord& sub : subs) {
    if (sub.Ft == kFtEnd) continue;
    if (sub.Ft == kFtCmo) {
      if (!ReadCmo(sub, cmo)) return false;
    } else if (sub.Ft == kFtMacro) {
      macro.SetBytes(sub.Data);
    } else if (sub.Ft == kFtSbs) {
      sbs = sub.Data;
    } else if (sub.Ft == kFtSbsFmla) {
      sbsFmla = sub.Data;
    } else {
      return false;
    }
  }
  FCmo = std::move(cmo);
  FMacro = std::move(macro);
  FSbs = std::move(sbs);
  FSbsFmla = std::move(sbsFmla);
  return true;
}

std::vector<std::uint8_t> TShapeControlScrollBar::ObjRecord() const {
  std::vector<std::uint8_t> out;
  FCmo.Write(out);
  PutSub(out, kFtSbs, FSbs);
  PutSub(out, kFtMacro, FMacro.Bytes());
  PutSub(out, kFtSbsFmla, FSbsFmla);
  PutEnd(out);
  return out;
}

// False when there is no link, as an empty formula yields no tokens.
bool TShapeControlScrollBar::LinkedCell(TControlRef& ref) const {
  return CellOfTokens(FormulaTokens(FSbsFmla), ref);
}

// --- List settings ---------------------------------------------------------------------------

void TObjLBS::Read(const std::vector<std::uint8_t>& data, bool dropDown) {
  Raw = data;
  TMSOReader reader(data);
  const std::uint16_t formulaSize = reader.U16();
  Tokens.clear();
  Padding.clear();
  if (formulaSize != 0) {
    // A reader of its own keeps the formula within its stated size. An area formula of 16 bytes
    // splits into the length word 9, the 4 Kept bytes, 9 token bytes and 1 byte of padding.
    TMSOReader formula(reader.Bytes(formulaSize));
    const std::uint16_t tokenLength = formula.U16();
    Kept = formula.U32();
    const auto tokens = formula.Bytes(tokenLength);
    Tokens.assign(tokens.begin(), tokens.end());
    const auto padding = formula.Bytes(formula.Left());
    Padding.assign(padding.begin(), padding.end());
  }
  Lines = reader.U16();
  Selected = reader.U16();
  Flags = reader.U16();
  EditId = reader.U16();
  // Some writers leave the drop-down's own settings out: the defaults stand for them.
  if (dropDown && reader.Left() >= 6) {
    DropStyle = reader.U16();
    DropLines = reader.U16();
    MinWidth = reader.U16();
  }
  Selection.clear();
  if (!dropDown && MultiSelection()) {
    const auto selection = reader.Bytes(Lines);
    Selection.assign(selection.begin(), selection.end());
  }
}

void TObjLBS::Write(std::vector<std::uint8_t>& out, bool dropDown) const {
  PutMSOWord(out, kFtLbsData);
  PutMSOWord(out, kLbsDataCb);
  if (Tokens.empty()) {
    PutMSOWord(out, 0);
  } else {
    // Tokens are padded to an even size: 9 bytes of tokens give 1 of padding and a formula size of
    // 6 + 9 + 1 = 16, as Read expects it.
    const std::size_t padding = Tokens.size() % 2 == 0 ? 0 : 1;
    PutMSOWord(out, static_cast<std::uint16_t>(6 + Tokens.size() + padding));
    PutMSOWord(out, static_cast<std::uint16_t>(Tokens.size()));
    PutMSOLong(out, Kept);
    PutMSOBytes(out, Tokens);
    if (padding != 0) out.push_back(Padding.empty() ? 0 : Padding[0]);
  }
  for (const std::uint16_t value : {Lines, Selected, Flags, EditId}) PutMSOWord(out, value);
  if (dropDown) {
    for (const std::uint16_t value : {DropStyle, DropLines, MinWidth}) PutMSOWord(out, value);
  } else if (MultiSelection()) {
    std::vector<std::uint8_t> selection = Selection;
    // Lines may differ from the number of bytes kept, and Read takes exactly Lines bytes, so the
    // copy is cut or filled with zeros.
    selection.resize(Lines, 0);
    PutMSOBytes(out, selection);
  }
}

// --- List boxes and drop-downs ---------------------------------------------------------------

TShapeControlListBox::TShapeControlListBox(std::uint16_t objId, bool dropDown)
    : TShapeOutsideMso(dropDown ? sokComboBox : sokListBox),
      FDropDown(dropDown),
      FLinkTokens{kTokenRef, 1, 0, 1, 0} {
  // The link starts as a plain reference to row 1 and column 1, so SetLinkedCell has a token to
  // patch from the beginning.
  FCmo.ObjType = static_cast<std::uint16_t>(dropDown ? kObjTypeDropDown : kObjTypeListBox);
  FCmo.ObjId = objId;
  FCmo.Options = 0x2011;
  // 4 reserved bytes, value 0, minimum 0, maximum 4, increment 1, page 5, vertical, width 16,
  // flags 1.
  for (const std::uint16_t value : {0, 0, 0, 0, 4, 1, 5, 0, 16, 1}) PutMSOWord(FSbs, value);
}

bool TShapeControlListBox::ReadObjData(const std::vector<std::uint8_t>& obj) {
  std::vector<TSubRecord> subs;
  if (!SplitObj(obj, subs)) return false;
  TControlMacro macro;
  TObjCmo cmo = FCmo;
  std::vector<std::uint8_t> sbs, sbsFmla;
  TObjLBS lbs;
  bool lbsRead = false;
  for (const TSubRecord& sub : subs) {
    if (sub.Ft == kFtEnd) continue;
    if (sub.Ft == kFtCmo) {
      if (!ReadCmo(sub, cmo)) return false;
    } else if (sub.Ft == kFtMacro) {
      macro.SetBytes(sub.Data);
    } else if (sub.Ft == kFtSbs) {
      sbs = sub.Data;
    } else if (sub.Ft == kFtSbsFmla) {
      sbsFmla = sub.Data;
    } else if (sub.Ft == kFtLbsData) {
      lbs.Read(sub.Data, FDropDown);
      lbs.RawCb = sub.Cb;
      lbsRead = true;
    } else {
      return false;
    }
  }
  if (!lbsRead) return false;
  FCmo = std::move(cmo);
  FMacro = std::move(macro);
  FSbs = std::move(sbs);
  FSbsFmla = std::move(sbsFmla);
  FLinkTokens = FormulaTokens(FSbsFmla);
  // Tests the options just taken over, so it must follow the move of cmo. An autofilter counts as
  // having no linked cell.
  if ((FCmo.Options & kCmoAutofilterBit) != 0) FLinkTokens.clear();
  FLbs = std::move(lbs);
  FChanged = false;
  return true;
}

std::vector<std::uint8_t> TShapeControlListBox::ObjRecord() const {
  std::vector<std::uint8_t> out;
  FCmo.Write(out);
  PutSub(out, kFtSbs, FSbs);
  PutSub(out, kFtMacro, FMacro.Bytes());
  // Nothing edited: the bytes read go out again. Raw runs to the end of the record and so brings
  // its own ftEnd, if there was one; adding another here would double it.
  if (!FChanged) {
    PutSub(out, kFtSbsFmla, FSbsFmla);
    PutMSOWord(out, kFtLbsData);
    PutMSOWord(out, FLbs.RawCb);
    PutMSOBytes(out, FLbs.Raw);
    return out;
  }
  if (!FLinkTokens.empty()) PutSub(out, kFtSbsFmla, FormulaData(FLinkTokens));
  FLbs.Write(out, FDropDown);
  // An ftEnd follows for drop-downs only. SplitObj reads both forms, as it ends at ftLbsData.
  if (FDropDown) PutEnd(out);
  return out;
}

void TShapeControlListBox::GetLinkedCell(int& row, int& col) const {
  TControlRef ref;
  if (!CellOfTokens(FLinkTokens, ref)) throw ESpreadsheetXls("Unknown SBS formula.");
  row = ref.Row1;
  col = ref.Col1;
}

void TShapeControlListBox::SetLinkedCell(int row, int col) {
  TControlRef ref;
  // Only an existing link can be moved, because the tokens are patched and not rebuilt; after
  // MakeAutofilter there is none and this raises.
  if (!CellOfTokens(FLinkTokens, ref)) throw ESpreadsheetXls("Unknown SBS formula.");
  // The same cell again must not set FChanged, or an unedited control would be rebuilt instead of
  // written from its raw bytes.
  if (ref.Row1 == row && ref.Col1 == col) return;
  const std::size_t at = ref.ThreeD ? 3 : 1;
  SetWordAt(FLinkTokens, at, static_cast<std::uint16_t>(row));
  // The row sits at offset at and the column two bytes on; a 3-D sheet word before them is kept.
  // The column's flag bits survive: 0xC001 moved to column 4 becomes 0xC004.
  const std::uint16_t flags = WordAt(FLinkTokens, at + 2) & ~kColumnMask;
  SetWordAt(FLinkTokens, at + 2, static_cast<std::uint16_t>(flags | (col & kColumnMask)));
  FChanged = true;
}

TControlRef TShapeControlListBox::GetSourceArea() const {
  if (FLbs.Tokens.empty()) throw ESpreadsheetXls("No source area assigned");
  TControlRef ref;
  if (!AreaOfTokens(FLbs.Tokens, ref)) throw ESpreadsheetXls("Unknown LBS formula.");
  return ref;
}

void TShapeControlListBox::SetSourceArea(int col1, int row1, int col2, int row2) {
  // Replaces any former formula, a 3-D one included, by a plain area. Rows 0 to 2 of column 0,
  // "$A$1:$A$3", become the words 0, 2, 0, 0 after the token.
  std::vector<std::uint8_t> tokens = {kTokenArea};
  for (const int value : {row1, row2, col1, col2})
    PutMSOWord(tokens, static_cast<std::uint16_t>(value));
  FLbs.Tokens = std::move(tokens);
  FChanged = true;
}

// Works in one direction only: false raises. The former linked cell is dropped and FChanged set,
// so ObjRecord goes through the rebuilding branch, where the new list flags take effect and no
// ftSbsFmla is written.
void TShapeControlListBox::MakeAutofilter(bool autofilter) {
  if (!autofilter) throw ESpreadsheetXls("An autofilter combo box can not be changed to a normal.");
  FCmo.Options = 0x2101;
  FLbs.Flags = 0x0301;
  FLbs.DropLines = 8;
  FLbs.MinWidth = 10;
  FLinkTokens.clear();
  FChanged = true;
}

// --- Which companion -------------------------------------------------------------------------

std::unique_ptr<TShapeOutsideMso> NewControlCompanion(std::int32_t objType, std::uint16_t objId) {
  // Stays null for object types that are no control handled here, so callers have to test the
  // result.
  std::unique_ptr<TShapeOutsideMso> companion;
  switch (objType) {
    case kObjTypeButton:
      companion = std::make_unique<TShapeControlButton>(objId);
      break;
    case kObjTypeCheckBox:
      companion = std::make_unique<TShapeControlCheckBox>(objId);
      break;
    case kObjTypeRadioButton:
      companion = std::make_unique<TShapeControlCheckBox>(objId, true);
      break;
    case kObjTypeScrollBar:
      companion = std::make_unique<TShapeControlScrollBar>(objId);
      break;
    case kObjTypeListBox:
    case kObjTypeDropDown:
      companion = std::make_unique<TShapeControlListBox>(objId, objType == kObjTypeDropDown);
      break;
    default:
      break;
  }
  return companion;
}

std::string ControlKind(const TShape& shape) {
  switch (shape.ObjType) {
    case kObjTypeButton:
      return "button";
    case kObjTypeCheckBox:
      return "checkbox";
    case kObjTypeRadioButton:
      return "radio";
    case kObjTypeScrollBar:
      return "scrollbar";
    case kObjTypeListBox:
      return "listbox";
    case kObjTypeDropDown: {
      // The companion decides when there is one. Otherwise the options are read from the raw
      // record at offset 8, after sub-record type, size, object type and object id of 2 bytes
      // each; hence at least 10 bytes are needed.
      if (const auto* list = dynamic_cast<const TShapeControlListBox*>(shape.Companion.get()))
        return list->Autofilter() ? "autofilter" : "dropdown";
      // Kept as read: the options of its ftCmo tell.
      const bool autofilter = shape.ObjData.size() >= 10 && shape.ObjData[0] == kFtCmo &&
                              (WordAt(shape.ObjData, 8) & kCmoAutofilterBit) != 0;
      return autofilter ? "autofilter" : "dropdown";
    }
    default:
      return {};
  }
}

}  // namespace ssxls
