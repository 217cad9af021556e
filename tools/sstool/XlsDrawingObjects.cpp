// sstool xls picture IN OUT --sheet NAME --from CELL --to CELL FILE: IN read through the
// component, FILE put into its picture store and shown on sheet NAME from the top-left corner
// of the first cell to the top-left corner of the second, OUT written as .xls.
// sstool xls addshape IN OUT SHEET KIND [KEY=VALUE...]: a new text box, note, basic shape, auto
// shape or picture (KIND text|note|basic|auto|picture) made from its template on sheet SHEET of
// IN, then set by the keys in order, OUT written as .xls. Keys: col1 row1 col2 row2 (numbers),
// dx1 dy1 dx2 dy2 (fractions of the cell), fliph flipv sized (0 or 1), text, name, cell (A1:
// a note's cell), author, shown (0 or 1), type (basic: line|arrow|rectangle|ellipse; auto: the
// index of the auto shape type), line, fill (colours), picture (a picture id), picturename,
// macro.
#include "tools/sstool/XlsDrawingObjects.h"

#include "platform/Files.h"
#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"
#include "spreadsheet/xls/XlsEngine.h"
#include "spreadsheet/xls/drawing/DrawingObjects.h"
#include "tools/common/ToolCommands.h"
#include "tools/sstool/EngineCall.h"

#include <charconv>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace sstool {

namespace {

void ParseCell(const std::string& text, int& col, int& row) {
  if (!ssruntime::RefStrToColRow(text, col, row))
    throw tools::EUsage{"expected a cell such as B2, got '" + text + "'"};
}

int ParseInt(const std::string& key, const std::string& text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    throw tools::EUsage{key + " takes a whole number, got '" + text + "'"};
  return value;
}

double ParseDouble(const std::string& key, const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    throw tools::EUsage{key + " takes a number, got '" + text + "'"};
  return value;
}

int SheetIndex(sscore::TTessaroon5& book, const std::string& name) {
  for (int index = 0; index < book.Count(); ++index)
    if (book.SheetByName(name) == &book.GetItems(index)) return index;
  throw ssxls::ESpreadsheetXls("No sheet \"" + name + "\" in the workbook");
}

ssxls::TBIFF5& Document(sscore::TTessaroon5& book) {
  ssxls::TBIFF5* document = ssxls::XlsDocument(book);
  if (document == nullptr) throw ssxls::ESpreadsheetXls("The workbook is not an xls workbook");
  return *document;
}

const std::map<std::string, ssxls::TBasicShapeType> kBasicTypes = {
    {"line", ssxls::bstLine},
    {"arrow", ssxls::bstArrow},
    {"rectangle", ssxls::bstRectangle},
    {"ellipse", ssxls::bstEllipse}};

// Sets what the keys that every kind shares say; false for a key left to the kind.
bool SetAnchorKey(ssxls::TDrwCustom& item, const std::string& key, const std::string& value) {
  if (key == "col1")
    item.SetCol1(ParseInt(key, value));
  else if (key == "row1")
    item.SetRow1(ParseInt(key, value));
  else if (key == "col2")
    item.SetCol2(ParseInt(key, value));
  else if (key == "row2")
    item.SetRow2(ParseInt(key, value));
  else if (key == "dx1")
    item.SetCol1Offset(ParseDouble(key, value));
  else if (key == "dy1")
    item.SetRow1Offset(ParseDouble(key, value));
  else if (key == "dx2")
    item.SetCol2Offset(ParseDouble(key, value));
  else if (key == "dy2")
    item.SetRow2Offset(ParseDouble(key, value));
  else if (key == "fliph")
    item.SetFlipHorizontal(value == "1");
  else if (key == "flipv")
    item.SetFlipVertical(value == "1");
  else if (key == "sized")
    item.SetSizeWithCells(value == "1");
  else if (key == "macro")
    item.SetMacro(value);
  else
    return false;
  return true;
}

bool SetTextKey(ssxls::TCustomDrwText& item, const std::string& key, const std::string& value) {
  if (key == "text")
    item.SetText(value);
  else if (key == "name")
    item.SetName(value);
  else
    return false;
  return true;
}

void SetKey(ssxls::TDrwCustom& item, const std::string& key, const std::string& value) {
  if (SetAnchorKey(item, key, value)) return;
  if (auto* text = dynamic_cast<ssxls::TCustomDrwText*>(&item);
      text && SetTextKey(*text, key, value))
    return;
  if (auto* note = dynamic_cast<ssxls::TDrwNote*>(&item)) {
    if (key == "cell") {
      int col = 0;
      int row = 0;
      ParseCell(value, col, row);
      note->SetCellCol(col);
      note->SetCellRow(row);
      return;
    }
    if (key == "author") return note->SetAuthor(value);
    if (key == "shown") return note->SetAlwaysVisible(value == "1");
  }
  if (auto* basic = dynamic_cast<ssxls::TDrwBasic*>(&item); basic && key == "type") {
    const auto found = kBasicTypes.find(value);
    if (found == kBasicTypes.end()) throw tools::EUsage{"unknown basic shape type '" + value + "'"};
    return basic->SetShapeType(found->second);
  }
  if (auto* shape = dynamic_cast<ssxls::TDrwAutoShape*>(&item)) {
    if (key == "type") {
      const int type = ParseInt(key, value);
      if (type < ssxls::astSun || type > ssxls::astQuadArrowCallout)
        throw tools::EUsage{"auto shape types are 0 to 14, got " + value};
      return shape->SetShapeType(static_cast<ssxls::TAutoShapeType>(type));
    }
    if (key == "line") return shape->SetLineColor(ParseInt(key, value));
    if (key == "fill") return shape->SetFillColor(ParseInt(key, value));
  }
  if (auto* picture = dynamic_cast<ssxls::TDrwPicture*>(&item)) {
    if (key == "picture") return picture->SetPictureId(ParseInt(key, value));
    if (key == "picturename") return picture->SetPictureName(value);
  }
  throw tools::EUsage{"the shape takes no key '" + key + "'"};
}

ssxls::TDrwCustom& AddItem(ssxls::TDrawingObjects& objects, const std::string& kind) {
  if (kind == "text") return objects.Texts().Add();
  if (kind == "note") return objects.Notes().Add();
  if (kind == "basic") return objects.Basics().Add();
  if (kind == "auto") return objects.AutoShapes().Add();
  if (kind == "picture") return objects.Pictures().Add();
  throw tools::EUsage{"unknown shape kind '" + kind + "'"};
}

}  // namespace

int RunXlsPicture(const std::vector<std::string>& args) {
  tools::RequireArgs(args, 10, 10);
  std::string sheet;
  std::string from;
  std::string to;
  for (std::size_t at = 3; at + 1 < args.size(); at += 2) {
    if (args[at] == "--sheet")
      sheet = args[at + 1];
    else if (args[at] == "--from")
      from = args[at + 1];
    else if (args[at] == "--to")
      to = args[at + 1];
    else
      throw tools::EUsage{"unknown option '" + args[at] + "'"};
  }
  if (sheet.empty() || from.empty() || to.empty())
    throw tools::EUsage{"--sheet, --from and --to are needed"};
  sscore::TXLSXlsPicture picture;
  ParseCell(from, picture.Col1, picture.Row1);
  ParseCell(to, picture.Col2, picture.Row2);
  const std::string& file = args[9];
  return EngineCall([&] {
    sscore::TTessaroon5 book;
    book.ReadFromFile(args[1]);
    const std::string bytes = platform::ReadFileBytes(file);
    picture.Name = std::filesystem::path(file).filename().string();
    picture.Data.assign(bytes.begin(), bytes.end());
    if (!book.GetItems(SheetIndex(book, sheet)).AddXlsPicture(picture))
      throw ssxls::ESpreadsheetXls("The workbook is not an xls workbook");
    book.WriteToFile(args[2]);
    return 0;
  });
}

int RunXlsAddShape(const std::vector<std::string>& args) {
  tools::RequireArgs(args, 5, 1'000);
  std::vector<std::pair<std::string, std::string>> keys;
  for (std::size_t at = 5; at < args.size(); ++at) {
    const std::size_t equals = args[at].find('=');
    if (equals == std::string::npos)
      throw tools::EUsage{"expected KEY=VALUE, got '" + args[at] + "'"};
    keys.emplace_back(args[at].substr(0, equals), args[at].substr(equals + 1));
  }
  return EngineCall([&] {
    sscore::TTessaroon5 book;
    book.ReadFromFile(args[1]);
    ssxls::TBIFF5& document = Document(book);
    const int index = SheetIndex(book, args[3]);
    ssxls::TDrwCustom& item = AddItem(document.Sheets().GetSheet(index).DrawingObjects, args[4]);
    for (const auto& [key, value] : keys) SetKey(item, key, value);
    book.WriteToFile(args[2]);
    return 0;
  });
}

}  // namespace sstool
