// The data validations, conditional formats and autofilter of a read xls sheet, copied into the
// model's sheet as an xlsx workbook holds them, so that an .xls workbook saved as .xlsx keeps
// them. Formulas go from BIFF8 tokens to text through the document's formula handler.
#include "platform/FormatSettings.h"
#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/model/Xc12DataWorkbook5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12DefinedNames5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"
#include "spreadsheet/runtime/BIFF_Utils5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/XlsAfterRead.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace ssxls {

namespace {

// Operators of DV records (between ... less or equal) as the model's xlsx operators.
constexpr std::uint8_t kValidationOperators[] = {0, 1, 2, 3, 6, 4, 7, 5};
// Operators of CF records (1 between ... 8 less or equal) as the model's xlsx operators.
constexpr std::uint8_t kConditionOperators[] = {sscore::kCfUnassigned, 6, 7, 2, 3, 5, 0, 4, 1};
// Comparison codes of AUTOFILTER conditions (1 less ... 6 greater or equal) as the model's
// filter operators (equal, lessThan, lessThanOrEqual, notEqual, greaterThanOrEqual,
// greaterThan).
constexpr std::uint8_t kFilterOperators[] = {0, 1, 0, 2, 5, 3, 4};
// Only these two rule kinds are written: condition type 1 becomes a cell comparison, and any other
// rule becomes an expression.
constexpr std::uint8_t kCfTypeExpression = 0;
constexpr std::uint8_t kCfTypeCellIs = 1;
// An index of 64 counts as "no colour given", so it is tested before IndexColor is called and the
// target colour stays unset.
constexpr int kNoColor = 64;
// The protection of a format that leaves cell protection alone: locked, not hidden.
constexpr std::uint8_t kLockedAsCells = 1;

// Relative references count from the top left cell of the first range.
std::string FormulaText(const TFormulaHandler& handler, const std::vector<std::uint8_t>& tokens,
                        const TBaseCellAreas97& areas) {
  // A formula without tokens gives empty text and the handler is not called, so a validation with
  // one formula simply gets an empty Formula2.
  if (tokens.empty()) return {};
  std::string text = handler.DecodeFormula(tokens, areas.OriginCol(), areas.OriginRow());
  // An explicit list keeps its items in one string, separated by zero characters.
  std::replace(text.begin(), text.end(), '\0', ',');
  return text;
}

// The corners are sorted on the way, so an area stored with columns 5 to 2 arrives as 2 to 5 and
// the target gets first corners no larger than last ones.
void CopyAreas(const TBaseCellAreas97& areas, sscore::TCellAreas& target) {
  for (int index = 0; index < areas.Count(); ++index) {
    const TCellArea97& area = areas.Items(index);
    target.AddArea(std::min(area.Col1, area.Col2), std::min(area.Row1, area.Row2),
                   std::max(area.Col1, area.Col2), std::max(area.Row1, area.Row2));
  }
}

// Appends one validation for each source item and does not look for duplicates; the caller runs it
// only on a sheet that has no validations yet.
void CopyValidations(const TDataValidations& source, const TFormulaHandler& handler,
                     sscore::TXc12DataValidations& target) {
  for (int index = 0; index < source.Count(); ++index) {
    const TDataValidation& validation = source.GetDataValidation(index);
    sscore::TXc12DataValidation& copy = target.Add();
    copy.Type = validation.GetValidationType();
    copy.ErrorStyle = validation.GetValidationStyle();
    // The mask keeps the index within the eight table entries. Stored operator 4 (greater than)
    // becomes 6 in the model, for example, and 5 (less than) becomes 4.
    copy.Operator = kValidationOperators[validation.GetValidationOperator() & 7];
    const std::uint8_t options = validation.GetOptions();
    copy.AllowBlank = (options & voAllowEmptyCells) != 0;
    copy.ShowDropDown = (options & voSupressDropDown) != 0;  // true hides the drop-down
    copy.ShowInputMessage = (options & voShowPromptBox) != 0;
    copy.ShowErrorMessage = (options & voShowErrorBox) != 0;
    copy.PromptTitle = validation.InputTitle;
    copy.Prompt = validation.InputMsg;
    copy.ErrorTitle = validation.ErrorTitle;
    copy.Error = validation.ErrorMsg;
    // Both formulas are decoded against the origin of the same areas that go into Sqref below, so
    // their relative references and the range they apply to stay in step.
    copy.Formula1 = FormulaText(handler, validation.StoredFormula1(), validation.Areas);
    copy.Formula2 = FormulaText(handler, validation.StoredFormula2(), validation.Areas);
    CopyAreas(validation.Areas, copy.Sqref);
  }
}

ssruntime::TXc12Color IndexColor(int index) {
  ssruntime::TXc12Color color;
  ssruntime::Xc12ColorFromIndex(index, color);
  return color;
}

// The differential format of a condition's font, pattern and borders; null when it sets none.
sscore::TXc12DXF* ConditionFormat(const TCondFmtData& condition,
                                  sscore::TXc12DataStyleSheet& styles) {
  // Flag 0 belongs to the pattern kind, flag 1 to the back colour and flag 2 to the fore colour,
  // as the fill code below uses them. Any one of them is enough to need a fill.
  const bool pattern =
      condition.PatternFlag(0) || condition.PatternFlag(1) || condition.PatternFlag(2);
  bool border = false;
  for (int line = 0; line < 4; ++line) border = border || condition.BorderFlag(line);
  // This is decided before anything is added to the style sheet, so a condition without formatting
  // leaves no empty differential format behind and its rule gets a null Dxf.
  if (!condition.FontAssigned() && !pattern && !border) return nullptr;
  sscore::TXc12DXF& format = styles.DXFs().Add();
  format.SetProtection(kLockedAsCells);
  if (condition.FontAssigned()) {
    sscore::TXc12Font& font = format.AddFont();
    sscore::TXc12FontStyles style = 0;
    if (condition.Bold()) style |= sscore::FontStyleBit(sscore::xfsBold);
    if (condition.Italic()) style |= sscore::FontStyleBit(sscore::xfsItalic);
    if (condition.StrikeOut()) style |= sscore::FontStyleBit(sscore::xfsStrikeOut);
    font.SetStyle(style);
    // The accounting underlines have codes 0x21 and 0x22. Any other code, 0 included, leaves the
    // underline as AddFont made it.
    switch (condition.Underline()) {
      case 1:
        font.SetUnderline(sscore::xulSingle);
        break;
      case 2:
        font.SetUnderline(sscore::xulDouble);
        break;
      case 0x21:
        font.SetUnderline(sscore::xulSingleAccount);
        break;
      case 0x22:
        font.SetUnderline(sscore::xulDoubleAccount);
        break;
      default:
        break;
    }
    // A colour not given leaves the cell's colour (no colour element).
    font.SetColor(condition.FontColor() != kNoColor ? IndexColor(condition.FontColor())
                                                    : ssruntime::TXc12Color{});
    // The height is in twentieths of a point: 220 gives 11 points. Zero or less means no size was
    // given, and the font is left without one.
    if (condition.Height20() > 0) font.SetSize(condition.Height20() / 20.0);
  }
  if (pattern) {
    sscore::TXc12Fill& fill = format.AddFill();
    // Colours without a pattern of their own fill the cell.
    const int kind = condition.PatternFlag(0) ? condition.FillPattern() : sscore::efpSolid;
    // The range test keeps the cast within the enumeration: a kind that is none or lies past
    // gray0625 is taken as solid.
    const auto type = static_cast<sscore::TXc12FillPattern>(
        kind > sscore::efpNone && kind <= sscore::efpGray0625 ? kind : sscore::efpSolid);
    fill.SetPatternType(type);
    // The colour a solid fill shows is the record's fore colour; a differential format keeps
    // it as its background colour.
    const bool solid = type == sscore::efpSolid;
    // Sets one colour of the fill, and only if the record flags that part and gives a real index.
    // The last argument picks the side it goes to, because solid and patterned fills use the two
    // sides the other way round.
    const auto color = [&](int part, int index, bool background) {
      if (!condition.PatternFlag(part) || index == kNoColor) return;
      if (background)
        fill.SetBgColor(IndexColor(index));
      else
        fill.SetFgColor(IndexColor(index));
    };
    // With a solid fill the fore colour goes to the background side and the back colour to the
    // foreground side; with any other pattern each goes to the side of its own name.
    color(2, condition.ForeColor(), solid);
    color(1, condition.BackColor(), !solid);
  }
  if (border) {
    sscore::TXc12Border& lines = format.AddBorder();
    // The order must match the line numbers that BorderFlag, BorderStyle and BorderColor take: 0
    // left, 1 top, 2 right, 3 bottom.
    static constexpr sscore::TXc12BorderLine kLines[4] = {sscore::xblLeft, sscore::xblTop,
                                                          sscore::xblRight, sscore::xblBottom};
    for (int line = 0; line < 4; ++line) {
      if (!condition.BorderFlag(line)) continue;
      sscore::TXc12BorderPr& side = lines.Line(kLines[line]);
      const int style = condition.BorderStyle(line);
      // A style number past the last known one falls back to a thin line, so the border is still
      // drawn and the cast stays in range.
      side.Style = static_cast<sscore::TXc12CellBorderStyle>(
          style <= sscore::cbsSlantedDashDot ? style : sscore::cbsThin);
      if (condition.BorderColor(line) != kNoColor)
        side.Color = IndexColor(condition.BorderColor(line));
    }
  }
  return &format;
}

void CopyConditionalFormats(const TConditionalFormats& source, const TFormulaHandler& handler,
                            sscore::TXc12DataStyleSheet& styles,
                            sscore::TXc12ConditionalFormattings& target) {
  // The counter runs through the whole sheet and is not restarted for each format: if the first
  // has two rules they get 1 and 2, and the next format starts at 3. Conditions that are not rules
  // use up no number.
  int priority = 0;
  for (int index = 0; index < source.Count(); ++index) {
    const TConditionalFormat& format = source.GetItems(index);
    // Skipped before Add, so that a format with no cells or no conditions does not leave an empty
    // entry in the model.
    if (format.Areas.Count() == 0 || format.FormatCount() == 0) continue;
    sscore::TXc12ConditionalFormatting& copy = target.Add();
    CopyAreas(format.Areas, copy.Sqref);
    for (int at = 0; at < format.ConditionCount(); ++at) {
      const TCondFmtData& condition = format.Condition(at);
      if (!condition.IsRule()) continue;
      sscore::TXc12CfRule& rule = copy.Rules.Add();
      rule.Priority = ++priority;
      if (condition.ConditionType() == 1) {
        rule.Type = kCfTypeCellIs;
        // Operator 6 (less than) becomes 0, for example. A code of 9 or more lies outside the
        // table and gives kCfUnassigned instead of a read past its end.
        const std::uint8_t op = condition.CompOperator();
        rule.Operator =
            op < std::size(kConditionOperators) ? kConditionOperators[op] : sscore::kCfUnassigned;
      } else {
        rule.Type = kCfTypeExpression;
      }
      rule.SerFormulas(0, FormulaText(handler, condition.Formula1(), format.Areas));
      // Only a comparison can have a second formula, the upper bound of a "between" for instance.
      // An expression rule ignores one even if the record holds it.
      if (rule.Type == kCfTypeCellIs && !condition.Formula2().empty())
        rule.SerFormulas(1, FormulaText(handler, condition.Formula2(), format.Areas));
      rule.Dxf = ConditionFormat(condition, styles);
    }
  }
}

std::string ValueText(const TAutoFilterCondition& condition) {
  switch (condition.Kind) {
    case TAutoFilterCondition::kNumber: {
      char digits[32];
      // to_chars does not follow the locale, so 1.5 is written with a point whatever decimal
      // separator the system uses. It adds no terminating zero, hence the string is built from the
      // end pointer.
      const auto result = std::to_chars(digits, digits + sizeof digits, condition.Number);
      return std::string(digits, result.ptr);
    }
    case TAutoFilterCondition::kText:
      return condition.Text;
    case TAutoFilterCondition::kBoolean:
      return condition.Value != 0 ? "TRUE" : "FALSE";
    case TAutoFilterCondition::kError:
      return ssruntime::ErrorCodeToText(condition.Value);
    default:
      return {};
  }
}

// The sheet's _FilterDatabase area; false when the sheet has none.
bool FilterRange(sscore::TXc12DefinedNames& names, int sheet, ssruntime::TXLSCellArea& area) {
  // The first usable name wins. One whose content is neither an area nor a single cell does not
  // end the search; the next name is tried.
  for (int index = 0; index < names.Count(); ++index) {
    const sscore::TXc12DefinedName& name = names.GetItems(index);
    if (name.GetDeleted() || name.GetBuiltIn() != sscore::kBuiltInFilterDatabase ||
        name.GetLocalSheet() != sheet)
      continue;
    std::string_view text = name.GetContent();
    // Cuts the sheet name off: "Data!A1:D20" becomes "A1:D20". The last exclamation mark is the
    // one that counts, because a quoted sheet name may contain others.
    const std::size_t bang = text.rfind('!');
    if (bang != std::string_view::npos) text.remove_prefix(bang + 1);
    if (ssruntime::AreaStrToColRow(text, area.Col1, area.Row1, area.Col2, area.Row2)) return true;
    // A filter range of one cell is stored as a plain reference; it becomes an area whose two
    // corners are that cell.
    if (ssruntime::RefStrToColRow(text, area.Col1, area.Row1)) {
      area.Col2 = area.Col1;
      area.Row2 = area.Row1;
      return true;
    }
  }
  return false;
}

// Fills exactly one of three forms, tried in this order: a top or bottom count, a list of values,
// or custom comparisons. A filter that fits none keeps only its column number.
void CopyFilterColumn(const TAutoFilter& filter, int column, sscore::TXc12FilterColumn& copy) {
  copy.ColId = static_cast<std::uint32_t>(column);
  const std::uint16_t options = filter.Options;
  // The count sits above bit 6 of the same word: 0x0530 has bits 0x10 and 0x20 set and 0x0530 >> 7
  // is 10, so it reads as the top 10 items. The conditions are not looked at in this case.
  if ((options & 0x0010) != 0) {  // the top or bottom n items or percent
    copy.Top10.InUse = true;
    copy.Top10.Top = (options & 0x0020) != 0;
    copy.Top10.Percent = (options & 0x0040) != 0;
    copy.Top10.Val = options >> 7;
    return;
  }
  const TAutoFilterCondition* used[2] = {};
  int count = 0;
  // Moves the conditions in use to the front, so that a filter with only its second condition set
  // is handled like one with only the first.
  for (const TAutoFilterCondition& condition : filter.Conditions)
    if (condition.Kind != TAutoFilterCondition::kNone) used[count++] = &condition;
  if (count == 0) return;
  const bool orJoin = (options & 0x0003) == 1;
  const bool equalsOnly = std::all_of(used, used + count, [](const TAutoFilterCondition* c) {
    return c->Operator == 2 &&
           (c->Kind == TAutoFilterCondition::kNumber || c->Kind == TAutoFilterCondition::kText ||
            c->Kind == TAutoFilterCondition::kAllBlanks);
  });
  // A value list shows a row that matches any of its entries. It can therefore stand for one
  // "equal" or for two joined by "or" (equal to A or equal to B gives the values A and B), but not
  // for two joined by "and".
  if (equalsOnly && (count == 1 || orJoin)) {
    for (int at = 0; at < count; ++at) {
      if (used[at]->Kind == TAutoFilterCondition::kAllBlanks)
        copy.Filters.Blank = true;
      else
        copy.Filters.Values.push_back(ValueText(*used[at]));
    }
    return;
  }
  copy.CustomFilters.InUse = true;
  copy.CustomFilters.And = !orJoin;
  sscore::TXc12CustomFilter* targets[2] = {&copy.CustomFilters.First, &copy.CustomFilters.Second};
  for (int at = 0; at < count; ++at) {
    const TAutoFilterCondition& condition = *used[at];
    sscore::TXc12CustomFilter& target = *targets[at];
    if (condition.Kind == TAutoFilterCondition::kAllNonBlanks) {  // "not equal to a blank"
      target.Operator = 3;
      target.Val = " ";
      continue;
    }
    // Code 4 (greater than) becomes 5, for example; a code past the table is taken as equal.
    target.Operator =
        condition.Operator < std::size(kFilterOperators) ? kFilterOperators[condition.Operator] : 0;
    target.Val = ValueText(condition);
  }
}

void CopyAutoFilter(const TAutoFilters& source, sscore::TXc12DefinedNames& names, int sheet,
                    sscore::TXc12AutoFilter& target) {
  // A negative InfoCount together with no column filters means the sheet has no autofilter to
  // copy.
  if (source.InfoCount() < 0 && source.Count() == 0) return;
  ssruntime::TXLSCellArea range;
  if (!FilterRange(names, sheet, range)) return;  // drop-downs without a range: nothing to show
  target.Ref = range;
  for (int column = 0; column < source.Count(); ++column) {
    // A column without a filter has a null item and is skipped but still counted, so filters on
    // the first and fourth columns get the column ids 0 and 3.
    const TAutoFilter* filter = source.GetItems(column);
    if (filter != nullptr) CopyFilterColumn(*filter, column, target.FilterColumns().Add());
  }
}

}  // namespace

// Pairs the sheets of both workbooks by index and stops at the shorter list. Each feature is
// copied only where the model's sheet has none of it, so what is there already is not overwritten,
// and a repeated call does not double the validations or formats.
void CopyXlsSheetFeatures(TBIFF5& document, sscore::TTessaroon5& component) {
  sscore::TXc12Manager& manager = component.GetManager();
  const int sheets = std::min(document.Sheets().Count(), manager.GetSheets().Count());
  const TFormulaHandler& handler = document.FormulaHandler();
  for (int index = 0; index < sheets; ++index) {
    const TSheet& sheet = document.Sheets().GetSheet(index);
    sscore::TXc12DataWorksheet& model = manager.GetSheets().GetItems(index);
    if (model.DataValidations().Count() == 0)
      CopyValidations(sheet.Validations, handler, model.DataValidations());
    if (model.ConditionalFormats().Count() == 0)
      CopyConditionalFormats(sheet.ConditionalFormats, handler, manager.GetStyleSheet(),
                             model.ConditionalFormats());
    // A negative first column marks a filter range that has not been set.
    if (model.AutoFilter().Ref.Col1 < 0)
      CopyAutoFilter(sheet.AutoFilters, manager.GetWorkbook().DefinedNames(), index,
                     model.AutoFilter());
  }
}

}  // namespace ssxls
