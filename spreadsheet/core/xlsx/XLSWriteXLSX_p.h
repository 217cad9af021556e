// The element mappers of the XLSX writer, shared by its units.
#pragma once

#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"

#include <cstdint>
#include <string_view>

namespace spreadsheetml::xpgParserXLSX {
class TCT_Border;
class TCT_CellAlignment;
class TCT_Fill;
class TCT_Font;
class TCT_Cell;
class TCT_Col;
class TCT_Color;
class TCT_Row;
class TCT_Rst;
class TCT_Stylesheet;
}  // namespace spreadsheetml::xpgParserXLSX

namespace ssruntime {
struct TXc12Color;
class TXLSFormulaHandler;
class TXpgWriteXML;
}  // namespace ssruntime

namespace sscore {

class TXLSEventCell;

class TXLSCellMMU;
class TXc12Column;

// XLSWriteStyles5.cpp: the whole style sheet; a freed cell-format slot gets a placeholder xf so
// that every later index keeps its place.
void FillStyleSheet(TXc12DataStyleSheet& styles,
                    spreadsheetml::xpgParserXLSX::TCT_Stylesheet& root);
void FillColor(const ssruntime::TXc12Color& color,
               spreadsheetml::xpgParserXLSX::TCT_Color& element);
// The element mappers of the style lists, for the formats kept outside them.
void FillStylePart(const TXc12Font& font, spreadsheetml::xpgParserXLSX::TCT_Font& element);
void FillStylePart(const TXc12Fill& fill, spreadsheetml::xpgParserXLSX::TCT_Fill& element);
void FillStylePart(const TXc12Border& border, spreadsheetml::xpgParserXLSX::TCT_Border& element);
void FillStylePart(const TXc12CellAlignment& alignment,
                   spreadsheetml::xpgParserXLSX::TCT_CellAlignment& element);
// XLSStyleExtras5.cpp: differential formats (borders included), table styles and colours.
void FillStyleExtras(TXc12DataStyleSheet& styles,
                     spreadsheetml::xpgParserXLSX::TCT_Stylesheet& root);
// Runs of a formatted text: a run without font first when the first run starts later.
void FillRichText(std::string_view text, const TXc12DynFontRunArray& runs,
                  spreadsheetml::xpgParserXLSX::TCT_Rst& item);

// XLSWriteSheetData5.cpp: a row from its 6-byte attribute record; the cell at the store's
// walk cursor.
void FillRowAttributes(const std::uint8_t* attrs, spreadsheetml::xpgParserXLSX::TCT_Row& row);
// A compiled formula is written as the text formulas decode for the sheet at sheetIndex;
// without withResult a formula cell is written without its cached result (v and t).
void FillCell(TXLSCellMMU& cells, spreadsheetml::xpgParserXLSX::TCT_Cell& cell,
              ssruntime::TXLSFormulaHandler& formulas, int sheetIndex, bool withResult);
// The cell at the walk cursor as its element, straight into writer, when it holds a number, a
// shared string, a boolean or nothing: the bytes FillCell and the cell item give, without the
// item. False, with nothing written, for any other cell.
bool WritePlainCell(TXLSCellMMU& cells, ssruntime::TXpgWriteXML& writer);
// The cell the application gave in the direct-write event: a string (also a formula's) is
// written inline as t="str", a formula with the event's text as it is.
void FillEventCell(const TXLSEventCell& event, spreadsheetml::xpgParserXLSX::TCT_Cell& cell);
// One col record from a column range (the file counts columns from 1).
void FillColumn(const TXc12Column& column, spreadsheetml::xpgParserXLSX::TCT_Col& col);

}  // namespace sscore
