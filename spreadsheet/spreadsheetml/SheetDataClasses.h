// The hand-written element classes of a worksheet's cell content: column records (cols, col)
// and sheet data (sheetData, row, c, f). They stream: each container owns one item that is
// reused for every element, handed to a read event when its element ended and filled by a
// write event before it is written, so no object is made per row, cell or column record.
//
// Reading: a row's children are taken by the first letter "c" of their local name, a cell's
// value by the first letter "v" (tested before anything else); a cell's event comes when its
// element ended (the cell is cleared after it), a row's after its cells. Writing: cols is
// written only when the document's column event delivers a column; sheetData always, with
// start and end tags; a row that is assigned always with start and end tags; a cell that is
// not assigned is skipped.
#pragma once

#include "spreadsheet/runtime/xpgPBase.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace spreadsheetml::xpgParserXLSX {

class TCT_Rst;
class TCT_ExtensionList;

// col: one column record. Every member is set by the write event each time (the cols writer
// neither clears nor tests it between calls).
class TCT_Col : public ssruntime::TXPGBase {
 public:
  explicit TCT_Col(ssruntime::TXPGDocBase* owner) : TXPGBase(owner, 0, 9) {}

  int CheckAssigned() override;
  void HandleAttributes(ssruntime::TXpgXMLAttributeList& attributes) override;
  void Clear();
  void Write(ssruntime::TXpgWriteXML& writer, std::string_view name);

  std::int32_t FMin = 0;
  std::int32_t FMax = 0;
  double FWidth = 0;
  std::int32_t FStyle = 0;
  bool FHidden = false;
  bool FBestFit = false;
  bool FCustomWidth = false;
  bool FPhonetic = false;
  std::int32_t FOutlineLevel = 0;
  bool FCollapsed = false;
};

// cols: its events are the document's (SetOnReadCol, SetOnWriteCol), shared by every cols of
// a worksheet.
class TCT_Cols : public ssruntime::TXPGBase {
 public:
  explicit TCT_Cols(ssruntime::TXPGDocBase* owner);

  int CheckAssigned() override;
  ssruntime::TXPGBase* HandleElement(ssruntime::TXPGReader& reader) override;
  void AfterTag() override;
  // The start tag comes with the first column delivered: no column, no element.
  void Write(ssruntime::TXpgWriteXML& writer, std::string_view name);

  TCT_Col& Col() { return *FCol; }

 private:
  std::unique_ptr<TCT_Col> FCol;
};

// f: the formula text and its 12 attributes. A child element inside it is ignored.
class TCT_CellFormula : public ssruntime::TXPGBase {
 public:
  // The unset value of si; one read or set is written, 65535 included.
  static constexpr std::int32_t kSiUnset = 65535;

  explicit TCT_CellFormula(ssruntime::TXPGDocBase* owner) : TXPGBase(owner, 0, 12) {}

  int CheckAssigned() override;
  void HandleAttributes(ssruntime::TXpgXMLAttributeList& attributes) override;
  // Every attribute back to its default; the text stays.
  void Clear();
  void WriteAttributes(ssruntime::TXpgWriteXML& writer);
  void Write(ssruntime::TXpgWriteXML& writer, std::string_view name);

  std::int32_t Si() const { return FSi; }
  void SetSi(std::int32_t value) {
    FSi = value;
    FSiSet = true;
  }
  bool SiSet() const { return FSiSet; }

  std::string FText;
  std::uint8_t FT = 0;  // kST_CellFormulaType_*
  bool FAca = false;
  std::string FRef;
  bool FDt2D = false;
  bool FDtr = false;
  bool FDel1 = false;
  bool FDel2 = false;
  std::string FR1;
  std::string FR2;
  bool FCa = false;
  bool FBx = false;

 private:
  std::int32_t FSi = kSiUnset;
  bool FSiSet = false;
};

// c: the value is kept as text, exactly as read; what it means is for the cell's reader to
// decide from t and from which of f, v and is stood in the input (their bit 8).
class TCT_Cell : public ssruntime::TXPGBase {
 public:
  explicit TCT_Cell(ssruntime::TXPGDocBase* owner);
  ~TCT_Cell() override;

  int CheckAssigned() override;
  ssruntime::TXPGBase* HandleElement(ssruntime::TXPGReader& reader) override;
  void HandleAttributes(ssruntime::TXpgXMLAttributeList& attributes) override;
  void Clear();
  void Write(ssruntime::TXpgWriteXML& writer, std::string_view name);

  TCT_CellFormula& F() { return *FF; }
  TCT_Rst& Is() { return *FIs; }
  // Whether v stood in the input, also empty (<v></v>: an empty text of a t="str" cell).
  bool HasV() const { return FHasV; }

  std::string FV;
  std::string FR;
  std::int32_t FS = 0;
  std::uint8_t FT = 1;  // kST_CellType_*, n by default
  std::int32_t FCm = 0;
  std::int32_t FVm = 0;
  bool FPh = false;

 private:
  std::unique_ptr<TCT_CellFormula> FF;
  std::unique_ptr<TCT_Rst> FIs;
  bool FHasV = false;
};

// row: its cells stream through OnReadItem / OnWriteItem; the events stay bound through Clear.
class TCT_Row : public ssruntime::TXPGBase {
 public:
  using TReadEvent = std::function<void(TCT_Cell& item)>;
  using TWriteEvent = std::function<void(TCT_Cell* item, bool& more)>;

  explicit TCT_Row(ssruntime::TXPGDocBase* owner);
  ~TCT_Row() override;

  int CheckAssigned() override;
  ssruntime::TXPGBase* HandleElement(ssruntime::TXPGReader& reader) override;
  void HandleAttributes(ssruntime::TXpgXMLAttributeList& attributes) override;
  void AfterTag() override;
  void Clear();
  // Always a start and an end tag, also without cells.
  void Write(ssruntime::TXpgWriteXML& writer, std::string_view name);

  void SetOnReadItem(TReadEvent event) { FOnReadItem = std::move(event); }
  void SetOnWriteItem(TWriteEvent event) { FOnWriteItem = std::move(event); }
  TCT_Cell& Item() { return *FCell; }
  TCT_ExtensionList& ExtLst() { return *FExtLst; }

  std::int32_t FR = 0;
  std::string FSpans;  // the blank-separated items of the list, as written
  std::int32_t FS = 0;
  bool FCustomFormat = false;
  double FHt = 0;
  bool FHidden = false;
  bool FCustomHeight = false;
  std::int32_t FOutlineLevel = 0;
  bool FCollapsed = false;
  bool FThickTop = false;
  bool FThickBot = false;
  bool FPh = false;
  ssruntime::TXPGForeignAttributes FForeign;

 private:
  std::unique_ptr<TCT_Cell> FCell;
  std::unique_ptr<TCT_ExtensionList> FExtLst;
  TReadEvent FOnReadItem;
  TWriteEvent FOnWriteItem;
};

// sheetData: always written with start and end tags; its rows stream through OnReadItem /
// OnWriteItem, which stay bound through Clear.
class TCT_SheetData : public ssruntime::TXPGBase {
 public:
  using TReadEvent = std::function<void(TCT_Row& item)>;
  using TWriteEvent = std::function<void(TCT_Row* item, bool& more)>;

  explicit TCT_SheetData(ssruntime::TXPGDocBase* owner)
      : TXPGBase(owner, 1, 0), FRow(std::make_unique<TCT_Row>(owner)) {}

  int CheckAssigned() override;
  ssruntime::TXPGBase* HandleElement(ssruntime::TXPGReader& reader) override;
  void AfterTag() override;
  void Clear();
  void Write(ssruntime::TXpgWriteXML& writer, std::string_view name);
  // The rows the write event delivers, without the element's tags (what Write puts between
  // them).
  void WriteItems(ssruntime::TXpgWriteXML& writer);

  void SetOnReadItem(TReadEvent event) { FOnReadItem = std::move(event); }
  void SetOnWriteItem(TWriteEvent event) { FOnWriteItem = std::move(event); }
  // When set, Write hands the writer to this event instead, which writes the whole element
  // (rows rendered earlier); it too stays bound through Clear.
  void SetOnWriteWhole(std::function<void(ssruntime::TXpgWriteXML& writer)> event) {
    FOnWriteWhole = std::move(event);
  }
  TCT_Row& Item() { return *FRow; }

 private:
  std::unique_ptr<TCT_Row> FRow;
  TReadEvent FOnReadItem;
  TWriteEvent FOnWriteItem;
  std::function<void(ssruntime::TXpgWriteXML& writer)> FOnWriteWhole;
};

}  // namespace spreadsheetml::xpgParserXLSX
