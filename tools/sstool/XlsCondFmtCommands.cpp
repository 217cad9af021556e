// sstool xls addcondfmt IN|- OUT SHEET AREA[,AREA...] KEY=VALUE...: a conditional format made on
// the xls side of the workbook (its first condition) and OUT written. IN "-" starts from a new xls
// workbook. Keys:
//   type=cell|formula          compare the cell's value (the default) or a formula
//   op=between|notbetween|equal|notequal|greater|less|greaterequal|lessequal
//   f1=TEXT f2=TEXT            the formulas (the compared values, or the condition)
//   bold=1 italic=1 strike=1   the font style; height=TWIPS color=N underline=0..4
//   escapement=0..2            (colours are palette indexes)
//   pattern=N fore=N back=N    the fill
//   left=STYLE:COLOR top=... right=... bottom=...  a border line (cell border codes)
// A key that is no key or a value that is no number is a usage error; a formula that does not
// compile prints its message and writes nothing.
#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/BIFF_CondFmt5.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"
#include "spreadsheet/xls/XlsEngine.h"
#include "tools/common/ToolCommands.h"
#include "tools/sstool/EngineCall.h"
#include "tools/sstool/XlsxRead.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <string>
#include <vector>

namespace sstool {

namespace {

int NumberOf(const std::string& key, const std::string& text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0)
    throw tools::EUsage{key + ": not a number: '" + text + "'"};
  return value;
}

void SetLine(ssxls::TCondFmtBorder& border, ssxls::TCondFmtBorder::TLine line,
             const std::string& key, const std::string& value) {
  const std::size_t colon = value.find(':');
  if (colon == std::string::npos) throw tools::EUsage{key + " takes STYLE:COLOR"};
  border.SetStyle(line, NumberOf(key, value.substr(0, colon)));
  border.SetColor(line, NumberOf(key, value.substr(colon + 1)));
}

// Applies one KEY=VALUE to the condition; formulas wait for the workbook (see below).
void Apply(ssxls::TCondFmtData& condition, const std::string& key, const std::string& value) {
  static const std::map<std::string, ssxls::TConditionOperator> kOperators = {
      {"between", ssxls::coBetween},
      {"notbetween", ssxls::coNotBetween},
      {"equal", ssxls::coEqual},
      {"notequal", ssxls::coNotEqual},
      {"greater", ssxls::coGreater},
      {"less", ssxls::coLess},
      {"greaterequal", ssxls::coGreateEqual},
      {"lessequal", ssxls::coLessEqual}};
  static const std::map<std::string, std::uint8_t> kStyles = {{"bold", ssxls::kCondFmtBold},
                                                              {"italic", ssxls::kCondFmtItalic},
                                                              {"strike", ssxls::kCondFmtStrikeOut}};
  static const std::map<std::string, ssxls::TCondFmtBorder::TLine> kLines = {
      {"left", ssxls::TCondFmtBorder::blLeft},
      {"top", ssxls::TCondFmtBorder::blTop},
      {"right", ssxls::TCondFmtBorder::blRight},
      {"bottom", ssxls::TCondFmtBorder::blBottom}};
  ssxls::TCondFmtFont& font = condition.FmtFont();
  if (key == "type") {
    if (value != "cell" && value != "formula") throw tools::EUsage{"type is cell or formula"};
    condition.SetCompareCell(value == "cell");
  } else if (key == "op") {
    const auto found = kOperators.find(value);
    if (found == kOperators.end()) throw tools::EUsage{"no operator '" + value + "'"};
    condition.SetCompOperator(found->second);
  } else if (const auto style = kStyles.find(key); style != kStyles.end()) {
    const std::uint8_t bits = font.FontStyle();
    font.SetFontStyle(static_cast<std::uint8_t>(NumberOf(key, value) != 0 ? bits | style->second
                                                                          : bits & ~style->second));
  } else if (key == "height") {
    font.SetHeight20(NumberOf(key, value));
  } else if (key == "color") {
    font.SetColor(NumberOf(key, value));
  } else if (key == "underline") {
    font.SetUnderline(NumberOf(key, value));
  } else if (key == "escapement") {
    font.SetEscapment(NumberOf(key, value));
  } else if (key == "pattern") {
    condition.FmtPattern().SetFillPattern(NumberOf(key, value));
  } else if (key == "fore") {
    condition.FmtPattern().SetForeColor(NumberOf(key, value));
  } else if (key == "back") {
    condition.FmtPattern().SetBackColor(NumberOf(key, value));
  } else if (const auto line = kLines.find(key); line != kLines.end()) {
    SetLine(condition.FmtBorder(), line->second, key, value);
  } else if (key != "f1" && key != "f2") {
    throw tools::EUsage{"unknown key '" + key + "'"};
  }
}

}  // namespace

int RunXlsAddCondFmt(const std::vector<std::string>& args) {
  tools::RequireArgs(args, 5, 10'000);
  std::vector<ssruntime::TXLSCellArea> areas;
  for (std::size_t start = 0; start <= args[4].size();) {
    const std::size_t comma = std::min(args[4].find(',', start), args[4].size());
    const std::string text = args[4].substr(start, comma - start);
    ssruntime::TXLSCellArea area;
    if (!ssruntime::AreaStrToColRow(text, area.Col1, area.Row1, area.Col2, area.Row2) &&
        !ssruntime::RefStrToColRow(text, area.Col1, area.Row1))
      throw tools::EUsage{"not an area: '" + text + "'"};
    if (text.find(':') == std::string::npos) {
      area.Col2 = area.Col1;
      area.Row2 = area.Row1;
    }
    areas.push_back(area);
    start = comma + 1;
  }
  ssxls::TCondFmtData condition;
  std::string formula1;
  std::string formula2;
  for (std::size_t at = 5; at < args.size(); ++at) {
    const std::size_t equals = args[at].find('=');
    if (equals == std::string::npos)
      throw tools::EUsage{"expected KEY=VALUE, got '" + args[at] + "'"};
    const std::string key = args[at].substr(0, equals);
    const std::string value = args[at].substr(equals + 1);
    if (key == "f1") formula1 = value;
    if (key == "f2") formula2 = value;
    Apply(condition, key, value);
  }
  return EngineCall([&] {
    sscore::TTessaroon5 book;
    ReadXlsOrNew(book, args[1]);
    ssxls::TBIFF5* document = ssxls::XlsDocument(book);
    if (document == nullptr)
      throw ssxls::ESpreadsheetXls("\"" + args[1] + "\" is not an xls workbook");
    ssxls::TSheet* sheet = document->Sheets().SheetByName(args[3]);
    if (sheet == nullptr)
      throw ssxls::ESpreadsheetXls("No sheet \"" + args[3] + "\" in the workbook");
    ssxls::TConditionalFormat& format = sheet->ConditionalFormats.Add();
    for (const ssruntime::TXLSCellArea& area : areas)
      format.Areas.AddArea(area.Col1, area.Row1, area.Col2, area.Row2);
    condition.SetFormula1(formula1, document->FormulaHandler(), format.Areas.OriginCol(),
                          format.Areas.OriginRow());
    condition.SetFormula2(formula2, document->FormulaHandler(), format.Areas.OriginCol(),
                          format.Areas.OriginRow());
    format.Condition1().Assign(condition);
    book.WriteToFile(args[2]);
    return 0;
  });
}

}  // namespace sstool
