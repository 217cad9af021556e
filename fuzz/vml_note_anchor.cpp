// The x:Anchor text of a kept note shape, as a read file gives it, moved with its comment: no
// fault, and a second update after the move changes nothing.
#include "FuzzSupport.h"

#include "spreadsheet/core/model/Xc12DataComments5.h"
#include "spreadsheet/runtime/xpgPSimpleDOM.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes move the comment (by -128..127 columns and rows), the rest is the text.
  const int colShift = static_cast<std::int8_t>(data[0]);
  const int rowShift = static_cast<std::int8_t>(data[1]);
  const std::string anchor(reinterpret_cast<const char*>(data + 2), size - 2);

  sscore::TXc12DataStyleSheet styles;
  sscore::TXc12Comments comments(styles);
  sscore::TXc12Comment& comment = comments.Add();
  comment.SetCol(200);
  comment.SetRow(300);
  comment.CreateVmlShape();
  comment.VmlShape()->FindNode("x:ClientData", true)->AddChild("x:Anchor").SetText(anchor);
  comment.SetCol(200 + colShift);
  comment.SetRow(300 + rowShift);
  comment.UpdateVmlShape();
  const std::string once = comment.VmlShape()->FindNode("x:ClientData/x:Anchor", true)->Text();
  comment.UpdateVmlShape();
  const std::string twice = comment.VmlShape()->FindNode("x:ClientData/x:Anchor", true)->Text();
  if (once != twice) fuzzing::Fail("a second update moved the note again", once, twice);
  return 0;
}
