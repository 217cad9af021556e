// The element mappers of the XLSX reader, shared by its units.
#pragma once

#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"

#include <functional>
#include <string>

namespace spreadsheetml::xpgParserXLSX {
class TCT_Color;
class TCT_RPrElt;
class TCT_Stylesheet;
}  // namespace spreadsheetml::xpgParserXLSX

namespace ssruntime {
struct TXc12Color;
}

namespace sscore {

// Reports an item of the file that was skipped (its description).
using TSkipItem = std::function<void(const std::string& what)>;

// XLSReadStyles5.cpp: a colour element (absent or out of range: automatic; indexed colours are
// looked up in the palette, never stored into it).
ssruntime::TXc12Color ReadColor(const spreadsheetml::xpgParserXLSX::TCT_Color& element);
// The font of a rich-text run's properties.
void ReadRunFont(const spreadsheetml::xpgParserXLSX::TCT_RPrElt& element, TXc12Font& font);
void ReadStyleSheet(const spreadsheetml::xpgParserXLSX::TCT_Stylesheet& root,
                    TXc12DataStyleSheet& styles, const TSkipItem& skip);

}  // namespace sscore
