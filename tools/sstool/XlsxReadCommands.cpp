// Existing workbooks read through the workbook component:
//   xlsx sheets F          one line per sheet in workbook order: NAME<TAB>ROWS (0 when empty)
//   xlsx dump [--formatted] [--styles] IN  the sheets as JSON: name, dimension, cells (ref,
//                          type, value, style, formula; with --formatted the text the cell
//                          shows, or the renderer's error; with --styles the cell's font and
//                          number format), merged areas, hyperlinks, comments and tables
// The same commands read .xls workbooks (sstool xls sheets / dump), by name or content.
//   xlsx roundtrip [--password PW] IN OUT
//                          read, then write (an xls workbook to an .xlsx name as a package);
//                          PW answers the password event of an encrypted .xls workbook
// A failed read prints "Can not read file "F" as Excel file: " and the reason, and exits 2.
#include "exporters/UExcelObject.h"

#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/api/XLSComment5.h"
#include "spreadsheet/core/cells/XLSCellMMU5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"
#include "spreadsheet/core/styles/Xc12StyleParts5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/runtime/xpgPUtils.h"

#include "tools/common/ToolCommands.h"
#include "tools/sstool/JsonText.h"
#include "tools/sstool/XlsxRead.h"

#include <cctype>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace sstool {

namespace {

// What the read passed over in a damaged file, one line each.
void PrintReadNotes(const sscore::TTessaroon5& workbook) {
  for (const std::string& note : workbook.ReadNotes())
    std::cerr << "Warning: " << tools::MessageLines(note) << "\n";
}

}  // namespace

std::unique_ptr<sscore::TTessaroon5> ReadXlsxWorkbook(const std::string& fileName,
                                                      const std::string* password) {
  auto workbook = std::make_unique<sscore::TTessaroon5>();
  if (password != nullptr)
    workbook->SetOnPassword(
        [answer = *password](sscore::TTessaroon5&, std::string& asked) { asked = answer; });
  try {
    workbook->ReadFromFile(fileName);
  } catch (const std::exception& error) {
    std::cerr << "Can not read file \"" << fileName
              << "\" as Excel file: " << tools::MessageLines(error.what()) << "\n";
    return nullptr;
  }
  PrintReadNotes(*workbook);
  return workbook;
}

namespace {

constexpr int kReadErrorExit = 2;

using sstool::JsonString;

std::string AreaJson(const ssruntime::TXLSCellArea& area) {
  if (area.Row1 < 0 || area.Col1 < 0 || area.Row2 < area.Row1 || area.Col2 < area.Col1)
    return "null";
  if (area.Row1 == area.Row2 && area.Col1 == area.Col2)
    return JsonString(ssruntime::ColRowToRefStr(area.Col1, area.Row1));
  return JsonString(ssruntime::AreaToRefStr(area.Col1, area.Row1, area.Col2, area.Row2));
}

// "formatted": the text the cell shows, or "error": why it cannot be shown.
std::string FormattedJson(sscore::TXLSWorksheet& sheet, const sscore::TXLSCellItem& item) {
  try {
    return ",\"formatted\":" + JsonString(sheet.GetFmtString(item));
  } catch (const ssruntime::ESpreadsheet& error) {
    return ",\"error\":" + JsonString(error.what());
  }
}

// ,"font":{name, size, bold, italic},"numfmt": the format text, of the cell's format.
std::string StylesJson(sscore::TXLSWorksheet& sheet, int xfIndex) {
  sscore::TXc12DataStyleSheet& styles = sheet.Model().StyleSheet();
  const sscore::TXc12XF* xf = static_cast<std::size_t>(xfIndex) < styles.XFs().Count()
                                  ? styles.XFs().GetItems(static_cast<std::size_t>(xfIndex))
                                  : nullptr;
  if (xf == nullptr) xf = styles.XFs().GetDefault();
  std::string out = ",\"font\":";
  const sscore::TXc12Font* font = xf->GetFont();
  if (font == nullptr) {
    out += "null";
  } else {
    const auto style = font->GetStyle();
    out += "{\"name\":" + JsonString(font->GetName()) +
           ",\"size\":" + ssruntime::XmlFloatToStr(font->GetSize()) + ",\"bold\":" +
           ((style & sscore::FontStyleBit(sscore::xfsBold)) != 0 ? "true" : "false") +
           ",\"italic\":" +
           ((style & sscore::FontStyleBit(sscore::xfsItalic)) != 0 ? "true" : "false") + "}";
  }
  out += ",\"numfmt\":";
  out += xf->GetNumFmt() != nullptr ? JsonString(xf->GetNumFmt()->GetValue()) : "null";
  return out;
}

struct TDumpOptions {
  bool Formatted = false;
  bool Styles = false;
};

// "type","value" of one cell and its formula text (null without one).
void CellJson(sscore::TXLSWorksheet& sheet, const TDumpOptions& options, std::string& out) {
  const bool formatted = options.Formatted;
  sscore::TXLSCellMMU& cells = sheet.Cells();
  using sscore::TXLSCellMMU;
  const sscore::TXLSCellItem& item = cells.CurrentItem();
  std::string type = "blank";
  std::string value = "null";
  bool formula = false;
  switch (TXLSCellMMU::GetCellType(item)) {
    case sscore::xctFloat:
      type = "number";
      value = ssruntime::XmlFloatToStr(TXLSCellMMU::GetFloat(item));
      break;
    case sscore::xctString:
      type = "string";
      value = JsonString(cells.GetStringText(item));
      break;
    case sscore::xctBoolean:
      type = "boolean";
      value = TXLSCellMMU::GetBoolean(item) ? "true" : "false";
      break;
    case sscore::xctError:
      type = "error";
      value = JsonString(ssruntime::CellErrorToText(TXLSCellMMU::GetError(item)));
      break;
    case sscore::xctFloatFormula:
      type = "number";
      value = ssruntime::XmlFloatToStr(TXLSCellMMU::GetFormulaNumResult(item));
      formula = true;
      break;
    case sscore::xctStringFormula:
      type = "string";
      value = JsonString(TXLSCellMMU::GetFormulaStrResult(item));
      formula = true;
      break;
    case sscore::xctBooleanFormula:
      type = "boolean";
      value = TXLSCellMMU::GetFormulaBoolResult(item) ? "true" : "false";
      formula = true;
      break;
    case sscore::xctErrorFormula:
      type = "error";
      value = JsonString(ssruntime::CellErrorToText(TXLSCellMMU::GetFormulaErrorResult(item)));
      formula = true;
      break;
    default:
      break;
  }
  // A formula without a cached result has no value yet ("none").
  if (formula && TXLSCellMMU::IsFormulaWithoutResult(item)) {
    type = "none";
    value = "null";
  }
  std::string text = "null";
  if (formula) {
    cells.IterateLoadFormula();
    // The other cells of an array formula or data table hold only their values.
    const sscore::TXLSCellFormulaType kind = cells.FormulaHelper().FormulaType;
    if (kind != sscore::xcftArrayChild && kind != sscore::xcftArrayChild97 &&
        kind != sscore::xcftDataTableChild) {
      // Formulas read from xls files are kept compiled.
      text = JsonString(TXLSCellMMU::IsFormulaCompiled(item) && kind != sscore::xcftDataTable
                            ? sheet.GetAsFormula(cells.CurrentCol(), cells.CurrentRow())
                            : cells.FormulaHelper().Formula);
    }
  }
  out +=
      "{\"ref\":" + JsonString(ssruntime::ColRowToRefStr(cells.CurrentCol(), cells.CurrentRow()));
  out += ",\"type\":\"" + type + "\",\"value\":" + value;
  out += ",\"style\":" + std::to_string(TXLSCellMMU::GetXF(item));
  out += ",\"formula\":" + text;
  if (formatted) out += FormattedJson(sheet, item);
  if (options.Styles) out += StylesJson(sheet, TXLSCellMMU::GetXF(item));
  out += "}";
}

// A place in the workbook has its location and no target; an external link its target and the
// location inside it, when it has one.
void HyperlinksJson(const sscore::TXc12Hyperlinks& links, std::string& out) {
  for (int index = 0; index < links.Count(); ++index) {
    const sscore::TXc12Hyperlink& link = links.Items(index);
    const bool inside = link.Kind() == sscore::kHyperlinkWorkbook;
    if (index > 0) out += ",";
    out += "{\"ref\":" + AreaJson(link.Ref());
    out += ",\"target\":" + (inside ? std::string("null") : JsonString(link.Address()));
    const std::string& location = inside ? link.Address() : link.Location();
    out += ",\"location\":" + (location.empty() ? std::string("null") : JsonString(location));
    out += "}";
  }
}

// ,"comments":[{ref, author, text}],"tables":[{name, ref}] of one sheet.
void SubPartsJson(sscore::TXLSWorksheet& sheet, std::string& out) {
  out += ",\"comments\":[";
  sscore::TXLSComments& comments = sheet.Comments();
  for (int index = 0; index < comments.Count(); ++index) {
    const sscore::TXLSComment& comment = comments.GetItems(index);
    if (index > 0) out += ",";
    out += "{\"ref\":" + JsonString(ssruntime::ColRowToRefStr(comment.GetCol(), comment.GetRow()));
    out += ",\"author\":" + JsonString(comment.GetAuthor());
    out += ",\"text\":" + JsonString(comment.GetPlainText()) + "}";
  }
  out += "],\"tables\":[";
  const sscore::TXc12Tables& tables = sheet.Model().Tables;
  for (int index = 0; index < tables.Count(); ++index) {
    const sscore::TXc12Table& table = tables.GetItems(index);
    if (index > 0) out += ",";
    out += "{\"name\":" + JsonString(table.Name) + ",\"ref\":" + AreaJson(table.Ref) + "}";
  }
  out += "]";
}

// Written cell by cell: a sheet's JSON may be far larger than the workbook (one long text
// shown by many cells), so only one cell's text is held at a time.
void SheetJson(sscore::TXLSWorksheet& sheet, const TDumpOptions& options, std::ostream& stream) {
  const sscore::TXc12DataWorksheet& model = sheet.Model();
  std::string out = "{\"name\":" + JsonString(sheet.GetName());
  out += ",\"dimension\":" + AreaJson(model.GetDimension()) + ",\"cells\":[";
  sscore::TXLSCellMMU& cells = sheet.Cells();
  cells.SetIterateRow(-1);
  bool first = true;
  while (cells.IterateNextRow()) {
    while (cells.IterateNextCol()) {
      if (!first) out += ",";
      first = false;
      CellJson(sheet, options, out);
      stream << out;
      out.clear();
    }
  }
  out += "],\"merged\":[";
  for (int index = 0; index < model.MergedCells().Count(); ++index) {
    const sscore::TCellArea& area = model.MergedCells().GetItems(index);
    if (index > 0) out += ",";
    out += JsonString(
        ssruntime::AreaToRefStr(area.GetCol1(), area.GetRow1(), area.GetCol2(), area.GetRow2()));
  }
  out += "],\"hyperlinks\":[";
  HyperlinksJson(model.Hyperlinks(), out);
  out += "]";
  SubPartsJson(sheet, out);
  out += "}";
  stream << out;
}

// Through the Excel page's workbook reader: every sheet, also those it leaves out of its list
// for holding no rows.
int RunSheets(const std::string& fileName) {
  exporters::TNativeExcelObject excel;
  try {
    excel.Load(fileName);
  } catch (const std::exception& error) {
    std::cerr << tools::MessageLines(error.what()) << "\n";
    return kReadErrorExit;
  }
  const sscore::TTessaroon5& workbook = excel.Workbook();
  PrintReadNotes(workbook);
  for (int index = 0; index < workbook.Count(); ++index) {
    const std::string& name = workbook.GetItems(index).GetName();
    std::cout << name << "\t" << excel.RowCount(name) << "\n";
  }
  return 0;
}

int RunDump(const std::string& fileName, const TDumpOptions& options) {
  const auto workbook = ReadXlsxWorkbook(fileName);
  if (workbook == nullptr) return kReadErrorExit;
  std::cout << "{\"sheets\":[";
  for (int index = 0; index < workbook->Count(); ++index) {
    if (index > 0) std::cout << ",";
    SheetJson(workbook->GetItems(index), options, std::cout);
  }
  std::cout << "]}\n";
  return 0;
}

int RunRoundtrip(const std::string& in, const std::string& out, const std::string* password) {
  const auto workbook = ReadXlsxWorkbook(in, password);
  if (workbook == nullptr) return kReadErrorExit;
  try {
    // An xls workbook written to an .xlsx name goes through the model into a package.
    std::string extension = out.size() >= 5 ? out.substr(out.size() - 5) : std::string();
    for (char& ch : extension) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (extension == ".xlsx" && workbook->GetVersion() == ssruntime::xvExcel97)
      workbook->SetVersion(ssruntime::xvExcel2007);
    workbook->SetFilename(out);
    workbook->Write();
  } catch (const std::exception& error) {
    // What could not be written back is the input's content: the message names that file.
    std::cerr << "Can not write file \"" << in << "\" back to \"" << out
              << "\": " << tools::MessageLines(error.what()) << "\n";
    return kReadErrorExit;
  }
  return 0;
}

}  // namespace

int RunXlsxRead(const std::vector<std::string>& args) {
  if (args[0] == "sheets") {
    tools::RequireArgs(args, 2, 2);
    return RunSheets(args[1]);
  }
  if (args[0] == "dump") {
    tools::RequireArgs(args, 2, 4);
    TDumpOptions options;
    for (std::size_t index = 1; index + 1 < args.size(); ++index) {
      if (args[index] == "--formatted")
        options.Formatted = true;
      else if (args[index] == "--styles")
        options.Styles = true;
      else
        throw tools::EUsage{"unknown option '" + args[index] + "'"};
    }
    return RunDump(args.back(), options);
  }
  // roundtrip [--password PW] IN OUT: PW answers the workbook's password event.
  if (args.size() == 5 && args[1] == "--password") return RunRoundtrip(args[3], args[4], &args[2]);
  tools::RequireArgs(args, 3, 3);
  return RunRoundtrip(args[1], args[2], nullptr);
}

}  // namespace sstool
