/*
 * Keeps a sheet's notes with their authors, font runs and VML shapes. A comment is added through
 * the list and given its cell, and its shape is either handed in or built here; UpdateVmlShape
 * then brings the shape's row, column and anchor into line with the cell. The first column and row
 * set are remembered as the place the anchor stands for, and later moves are measured from there.
 * Comments give font uses back through the list's style sheet, which must therefore outlive the
 * list.
 */
#include "spreadsheet/core/model/Xc12DataComments5.h"

#include "spreadsheet/core/model/Xc12ModelText_p.h"
#include "spreadsheet/runtime/xpgPSimpleDOM.h"

#include <charconv>
#include <cstdint>
#include <utility>

namespace sscore {

namespace {

// Numbers the note shapes of every workbook of the process.
int gVmlShapeCounter = 0;

bool SameAuthorName(std::string_view a, std::string_view b) {
  // "Ann" matches "ANN", and two empty names match by the first test, but an empty name never
  // matches a filled one.
  return a == b || (!a.empty() && !b.empty() && SameAsciiIgnoringCase(a, b));
}

// The comma-separated integers of an x:Anchor; false unless there are exactly eight.
bool ParseAnchor(std::string_view text, std::array<int, 8>& values) {
  std::size_t count = 0;
  while (true) {
    const std::size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    // A ninth item is refused here, before it could be written past the end of the array.
    if (count == values.size()) return false;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), values[count]);
    // Parsing must use up the whole item: "12px" stops early and fails, as does a number too large
    // for int. On failure the earlier values are already written, so the caller must not use them.
    if (ec != std::errc() || end != item.data() + item.size() || item.empty()) return false;
    ++count;
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return count == values.size();
}

std::string JoinAnchor(const std::array<int, 8>& values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(values[i]);
  }
  return text;
}

}  // namespace

void ResetVmlShapeCounter() {
  gVmlShapeCounter = 0;
}

bool TXc12Author::Equal(const TXLSStyleObject& other) const {
  const auto* author = dynamic_cast<const TXc12Author*>(&other);
  return author != nullptr && SameAuthorName(FName, author->FName);
}

TXc12Author& TXc12Authors::Add(std::string name) {
  TXc12Author& author = AddItem();
  author.SetName(std::move(name));
  return author;
}

TXc12Author* TXc12Authors::FindName(std::string_view name) const {
  for (std::size_t i = 0; i < Count(); ++i) {
    TXc12Author* author = GetItems(i);
    if (author != nullptr && SameAuthorName(author->GetName(), name)) return author;
  }
  return nullptr;
}

// --- TXc12Comment ----------------------------------------------------------------------------

TXc12Comment::TXc12Comment(TXc12Comments& owner) : FOwner(owner) {}

TXc12Comment::~TXc12Comment() {
  // The runs are still intact here, because members are destroyed only after the destructor body.
  FOwner.StyleSheet().XFEditor().ReleaseFontRuns(FFontRuns);
}

void TXc12Comment::SetCol(int col) {
  FCol = col;
  if (FAnchorCol == -1) FAnchorCol = col;
}

void TXc12Comment::SetRow(int row) {
  FRow = row;
  if (FAnchorRow == -1) FAnchorRow = row;
}

TXc12FontRun& TXc12Comment::AddFontRun() {
  return FFontRuns.emplace_back();
}

void TXc12Comment::ClearRuns() {
  // Must come before the clear, while the runs still tell which fonts to release.
  FOwner.StyleSheet().XFEditor().ReleaseFontRuns(FFontRuns);
  FFontRuns.clear();
  FPhoneticRuns.clear();
}

// The remembered anchor cell is not touched, so the new shape counts as placed for that cell.
void TXc12Comment::SetVmlShape(std::unique_ptr<ssruntime::TXpgDOMNode> shape) {
  FVmlShape = std::move(shape);
}

void TXc12Comment::CreateVmlShape() {
  // Counted up before use, so the first shape after a reset gets the id "vodka_1".
  ++gVmlShapeCounter;
  auto shape = std::make_unique<ssruntime::TXpgDOMNode>(nullptr);
  shape->SetName("v:shape");
  shape->AddAttribute("id", "vodka_" + std::to_string(gVmlShapeCounter));
  shape->AddAttribute("type", "#_x0000_t202");
  shape->AddAttribute("style", "position:absolute;width:120pt;height:59.25pt;visibility:hidden");
  shape->AddAttribute("fillcolor", "#ffffe1");
  shape->AddAttribute("o:insetmode", "auto");
  shape->AddChild("v:fill").AddAttribute("color2", "#ffffe1");
  ssruntime::TXpgDOMNode& shadow = shape->AddChild("v:shadow");
  shadow.AddAttribute("on", "t");
  shadow.AddAttribute("color", "black");
  shadow.AddAttribute("obscured", "t");
  shape->AddChild("v:path").AddAttribute("o:connecttype", "none");
  ssruntime::TXpgDOMNode& textbox = shape->AddChild("v:textbox");
  textbox.AddAttribute("style", "mso-direction-alt:auto");
  textbox.AddChild("div").AddAttribute("style", "text-align:left");
  ssruntime::TXpgDOMNode& data = shape->AddChild("x:ClientData");
  data.AddAttribute("ObjectType", "Note");
  data.AddChild("x:MoveWithCells");
  data.AddChild("x:SizeWithCells");
  data.AddChild("x:AutoFill").SetText("False");
  // Row and column are placeholders until UpdateVmlShape writes the comment's cell. No x:Anchor is
  // added, so for this shape that method changes these two texts alone.
  data.AddChild("x:Row").SetText("1");
  data.AddChild("x:Column").SetText("1");
  FVmlShape = std::move(shape);
}

void TXc12Comment::UpdateVmlShape() {
  if (!FVmlShape) return;
  ssruntime::TXpgDOMNode* data = FVmlShape->FindNode("x:ClientData", false);
  if (data == nullptr) return;
  if (auto* column = data->FindNode("x:Column", false)) column->SetText(std::to_string(FCol));
  if (auto* row = data->FindNode("x:Row", false)) row->SetText(std::to_string(FRow));
  // With the anchor remembered for column 2 and the comment now in column 5, the shift is 3. An
  // anchor "3, 15, 1, 2, 5, 15, 5, 4" whose row has not moved becomes "6, 15, 1, 2, 8, 15, 5, 4":
  // items 0 and 4 move with the column, 2 and 6 with the row, and the others stay.
  const int colShift = FAnchorCol == -1 ? 0 : FCol - FAnchorCol;
  const int rowShift = FAnchorRow == -1 ? 0 : FRow - FAnchorRow;
  if (colShift == 0 && rowShift == 0) return;
  ssruntime::TXpgDOMNode* anchor = data->FindNode("x:Anchor", false);
  std::array<int, 8> values{};
  if (anchor == nullptr || !ParseAnchor(anchor->Text(), values)) return;
  // A read file may hold any numbers: an anchor the move would push past the 32-bit range is
  // left as it is, like one that does not parse.
  for (const auto& [item, shift] : {std::pair{0, colShift}, std::pair{4, colShift},
                                    std::pair{2, rowShift}, std::pair{6, rowShift}}) {
    // Added in 64 bits, since the sum may not fit an int. Returning midway leaves no half-moved
    // anchor, as only the local array has changed so far.
    const std::int64_t moved = std::int64_t{values[item]} + shift;
    if (moved < INT32_MIN || moved > INT32_MAX) return;
    values[item] = static_cast<int>(moved);
  }
  anchor->SetText(JoinAnchor(values));
  // The shape now sits at the comment's cell: a later call must not move it again.
  FAnchorCol = FCol;
  FAnchorRow = FRow;
}

// --- TXc12Comments ---------------------------------------------------------------------------

TXc12Comments::~TXc12Comments() = default;

TXc12Comment& TXc12Comments::Add() {
  // Each comment has its own allocation, so the returned reference stays valid while the list
  // grows, until that comment is deleted.
  return *FItems.emplace_back(std::make_unique<TXc12Comment>(*this));
}

void TXc12Comments::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  FItems.erase(FItems.begin() + index);
}

void TXc12Comments::Clear() {
  // Comments hold plain pointers to the authors, so they are freed first.
  FItems.clear();
  FAuthors.Clear();
}

TXc12Comment* TXc12Comments::Find(int col, int row) const {
  // Nothing keeps two comments from sharing a cell; the one added earlier is then found.
  for (const auto& item : FItems)
    if (item->GetCol() == col && item->GetRow() == row) return item.get();
  return nullptr;
}

}  // namespace sscore
