// The reference part of the formula encoder: cell and area references with their sheet and book
// prefixes, sheet-qualified names and errors, and structured table references.
#include "spreadsheet/runtime/XLSEncodeFmla5.h"

#include "spreadsheet/runtime/XLSFormula_p.h"

#include "spreadsheet/runtime/BIFF_Utils5.h"
#include "spreadsheet/runtime/ESpreadsheet.h"
#include "spreadsheet/runtime/XLSTokenCode5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"

#include <algorithm>
#include <charconv>

namespace ssruntime {

namespace {

constexpr int kOwnSheetField = 0xFFFF;  // BC: the table was found on the formula's own sheet

bool IsColumnKind(TXLSTokenKind kind) {
  return kind == xttCol || kind == xttColAbs;
}
bool IsRowKind(TXLSTokenKind kind) {
  return kind == xttRow || kind == xttRowAbs;
}
bool IsErrorKind(TXLSTokenKind kind) {
  return kind >= xttErrNull && kind <= xttErrGettingData;
}

std::uint16_t ColumnField(const TXLSToken& token) {
  return static_cast<std::uint16_t>(token.AsInteger |
                                    (token.Kind == xttColAbs ? kColAbsoluteFlag : 0));
}
std::uint32_t RowField(const TXLSToken& token) {
  return static_cast<std::uint32_t>(token.AsInteger) |
         (token.Kind == xttRowAbs ? kRowAbsoluteFlag : 0);
}

std::uint8_t SheetByte(int sheet) {
  if (sheet < 0 || sheet > 0xFF) {
    throw ESpreadsheet("Sheet index " + std::to_string(sheet) + " does not fit a formula token");
  }
  return static_cast<std::uint8_t>(sheet);
}

std::string UpperAscii(std::string text) {
  for (char& ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  }
  return text;
}

int SpecialItem(const std::string& text) {
  const std::string upper = UpperAscii(text);
  if (upper == "ALL") return tsAll;
  if (upper == "DATA") return tsData;
  if (upper == "HEADERS") return tsHeaders;
  if (upper == "TOTALS") return tsTotals;
  if (upper == "THIS ROW") return tsThisRow;
  return 0;
}

bool AllowedSpecials(std::vector<int> items) {
  std::sort(items.begin(), items.end());
  if (items.size() == 1) return true;
  if (items.size() != 2) return false;
  return items[0] == tsData && (items[1] == tsHeaders || items[1] == tsTotals);
}

}  // namespace

bool TXLSFormulaEncoder::Reference() {
  const int count = FTokens->Count();
  const auto at = [&](int index) -> const TXLSToken* {
    return index < count ? &(*FTokens)[index] : nullptr;
  };
  int i = FIndex;
  int book = -1;
  int sheet1 = -1;
  int sheet2 = -1;
  bool prefix = false;
  if (at(i)->Kind == xttWorkbook) {
    const std::string& text = at(i)->AsString;
    const bool numeric = !text.empty() && std::all_of(text.begin(), text.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; });
    if (numeric) {
      // [1], [2] ...: a book by number; one too large for an int is no book either.
      int number = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
      book = error == std::errc() && end == text.data() + text.size() ? number - 1 : -1;
    } else {
      book = FModel.FindBook(text);
    }
    if (book < 0) return Fail(4012);
    ++i;
    if (at(i) == nullptr || at(i)->Kind != xttSheet) return Fail(4012);
  }
  if (at(i) != nullptr && at(i)->Kind == xttSheet) {
    prefix = true;
    const auto findSheet = [&](const std::string& name) {
      return book >= 0 ? FModel.FindBookSheet(book, name) : FModel.FindSheetByName(name);
    };
    sheet1 = findSheet(at(i)->AsString);
    if (sheet1 < 0) return Fail(4016, at(i)->AsString);
    ++i;
    if (at(i) != nullptr && at(i)->Kind == xttRefSep && at(i + 1) != nullptr &&
        at(i + 1)->Kind == xttSheet) {
      sheet2 = findSheet(at(i + 1)->AsString);
      if (sheet2 < 0) return Fail(4016, at(i + 1)->AsString);
      i += 2;
    }
    if (at(i) != nullptr && at(i)->Kind == xttSheetEnd) ++i;
  }
  const TXLSToken* first = at(i);
  if (first == nullptr) {
    FIndex = i - 1;  // a prefix followed by nothing gives no token
    return true;
  }

  std::uint32_t row1 = 0, row2 = 0;
  std::uint16_t col1 = 0, col2 = 0;
  bool area = false;
  if (IsColumnKind(first->Kind) && at(i + 1) && at(i + 1)->Kind == xttRefSep && at(i + 2) &&
      IsColumnKind(at(i + 2)->Kind)) {
    area = true;
    col1 = ColumnField(*first);
    col2 = ColumnField(*at(i + 2));
    row2 = static_cast<std::uint32_t>(kXc12MaxRow);
    i += 2;
  } else if (IsRowKind(first->Kind) && at(i + 1) && at(i + 1)->Kind == xttRefSep && at(i + 2) &&
             IsRowKind(at(i + 2)->Kind)) {
    area = true;
    row1 = RowField(*first);
    row2 = RowField(*at(i + 2));
    col2 = static_cast<std::uint16_t>(kXc12MaxCol);
    i += 2;
  } else if (IsColumnKind(first->Kind) && at(i + 1) && IsRowKind(at(i + 1)->Kind)) {
    col1 = col2 = ColumnField(*first);
    row1 = row2 = RowField(*at(i + 1));
    ++i;
    if (at(i + 1) && at(i + 1)->Kind == xttRefSep && at(i + 2) && IsColumnKind(at(i + 2)->Kind) &&
        at(i + 3) && IsRowKind(at(i + 3)->Kind)) {
      area = true;
      col2 = ColumnField(*at(i + 2));
      row2 = RowField(*at(i + 3));
      i += 3;
    }
  } else if (prefix && IsErrorKind(first->Kind)) {
    const auto ordinal = static_cast<std::uint8_t>(first->Kind - xttErrNull + 1);
    if (book < 0 && sheet2 < 0) {
      const int item = NewItem({ptg::kRef3dErr}, 7);
      Bytes(item)[7] = ordinal;
      Append(item);
    } else {
      Append(NewItem({ptg::kErr, ordinal}));
    }
    FIndex = i;
    return true;
  } else if (prefix && first->Kind == xttName) {
    const int index = book >= 0 ? FModel.FindDefinedName(first->AsString, -1)
                                : FModel.FindLocalDefinedName(first->AsString, sheet1);
    const int item = NewItem({ptg::kName}, 2);
    WriteU16(Bytes(item) + 1, static_cast<std::uint16_t>(index < 0 ? 0xFFFF : index));
    Append(item);
    FIndex = i;
    return true;
  } else {
    throw ESpreadsheet("Unknown sheet reference type: \"" + FormulaHex2(first->Kind) + "\"");
  }

  // Token by prefix and shape; the sheet and book fields follow the cell or area fields.
  std::uint8_t id = area ? ptg::kArea : ptg::kRef;
  std::vector<std::uint8_t> tail;
  if (book >= 0) {
    id = sheet2 >= 0 ? (area ? ptg::kAreaXBookRange : ptg::kRefXBookRange)
                     : (area ? ptg::kAreaXBook : ptg::kRefXBook);
    AppendU16(tail, static_cast<std::uint16_t>(book));
  } else if (sheet1 >= 0) {
    id = sheet2 >= 0 ? (area ? ptg::kArea3dRange : ptg::kRef3dRange)
                     : (area ? ptg::kArea3d : ptg::kRef3d);
  }
  if (sheet1 >= 0) tail.push_back(SheetByte(sheet1));
  if (sheet2 >= 0) tail.push_back(SheetByte(sheet2));
  const int item = NewItem({id}, (area ? 12 : 6) + tail.size());
  std::uint8_t* p = Bytes(item) + 1;
  if (area) {
    WriteArea(p, row1, row2, col1, col2);
    p += 12;
  } else {
    WriteU32(p, row1);
    WriteU16(p + 4, col1);
    p += 6;
  }
  std::copy(tail.begin(), tail.end(), p);
  Append(item);
  FIndex = i;
  return true;
}

bool TXLSFormulaEncoder::AddTableToken(int tableIndex, const TXc12Tables& tables, int sheetField,
                                       int& item) {
  const TXc12TableInfo& table = tables.Items[static_cast<std::size_t>(tableIndex)];
  item = NewItem({ptg::kTable}, 18);
  std::uint8_t* p = Bytes(item);
  WriteU16(p + 1, static_cast<std::uint16_t>(tableIndex));
  WriteU16(p + 3, static_cast<std::uint16_t>(sheetField));
  p[5] = 0;
  p[6] = ptg::kArea;
  WriteArea(p + 7, table.FirstRow + table.HeaderRowCount, table.LastRow - table.TotalsRowCount,
            table.FirstCol, table.LastCol);
  return true;
}

bool TXLSFormulaEncoder::StructuredReference(bool named) {
  const int count = FTokens->Count();
  const std::string tableName = named ? (*FTokens)[FIndex].AsString : std::string();
  int first = named ? FIndex + 1 : FIndex;
  int end = first;  // the xttTableEnd
  while (end < count && (*FTokens)[end].Kind != xttTableEnd) ++end;
  if (end >= count) return Fail(4027, tableName);

  // Which table, and on which sheet's list.
  const TXc12Tables* tables = FTables != nullptr ? FTables : FModel.SheetTables(FSheetIndex);
  int tableIndex = -1;
  int sheetField = kOwnSheetField;
  if (named) {
    tableIndex = tables != nullptr ? tables->FindByName(tableName) : -1;
    if (tableIndex < 0) {
      int sheet = -1;
      tableIndex = FModel.FindTable(tableName, tables, sheet);
      sheetField = sheet;
    }
    if (tableIndex < 0) return Fail(4024, tableName);
  }

  // Items and separators, checked before anything is written.
  std::vector<int> specials;
  bool sawColumn = false;
  for (int i = first; i < end; ++i) {
    const TXLSToken& token = (*FTokens)[i];
    const TXLSTokenKind next = (*FTokens)[i + 1].Kind;
    if (token.Kind == xttTableColumn) {
      sawColumn = true;
      if (next != xttTableEnd && next != xttListSep && next != xttRefSep && next != xttTableSpace &&
          next != xttWhitespace) {
        return Fail(4028);
      }
    } else if (token.Kind == xttTableSpecial) {
      const int special = SpecialItem(token.AsString);
      if (special == 0) return Fail(4026, token.AsString);
      if (sawColumn) return Fail(4030);
      specials.push_back(special);
      if (next != xttTableEnd && next != xttListSep) return Fail(4028);
    } else if (!named && token.Kind == xttListSep) {
      return Fail(4028);  // a list of items needs the table name that counts them
    }
  }
  if (!specials.empty() && !AllowedSpecials(specials)) {
    return Fail(4026, (*FTokens)[first].AsString);
  }
  if (!named) {
    tableIndex = tables != nullptr ? tables->FindByCell(FCol, FRow) : -1;
    if (tableIndex < 0) {
      const bool cell = FCol >= 0 && FRow >= 0;
      return Fail(4024, "at " + (cell ? ColRowToRefStr(FCol, FRow) : std::string("no cell")));
    }
  }
  const TXc12TableInfo& table = tables->Items[static_cast<std::size_t>(tableIndex)];

  int tableItem = -1;
  if (named) {
    AddTableToken(tableIndex, *tables, sheetField, tableItem);
    if (first == end) {  // the whole table: no items
      Append(tableItem);
      FIndex = end;
      return true;
    }
    Bytes(tableItem)[5] = 1;
    FOperators.push_back(tableItem);  // an operand of its own: moves nothing
  }
  const auto moveDownToTable = [&] {
    while (!FOperators.empty() && FOperators.back() != tableItem &&
           !IsContextId(FStore[FItems[static_cast<std::size_t>(FOperators.back())].Offset])) {
      const int moved = FOperators.back();
      FOperators.pop_back();
      if (!MoveToOutput(moved)) return false;
    }
    return true;
  };
  const int dataFirst = table.FirstRow + table.HeaderRowCount;
  const int dataLast = table.LastRow - table.TotalsRowCount;
  for (int i = first; i < end; ++i) {
    const TXLSToken& token = (*FTokens)[i];
    switch (token.Kind) {
      case xttTableColumn: {
        const int column = tables->FindColumn(tableIndex, token.AsString);
        if (column < 0) return Fail(4025, token.AsString);
        const int item = NewItem({ptg::kTableColumn}, 17);
        std::uint8_t* p = Bytes(item);
        WriteU16(p + 1, static_cast<std::uint16_t>(tableIndex));
        WriteU16(p + 3, static_cast<std::uint16_t>(column));
        p[5] = ptg::kArea;
        WriteArea(p + 6, dataFirst, dataLast, table.FirstCol + column, table.FirstCol + column);
        Append(item);
        break;
      }
      case xttTableSpecial: {
        const int special = SpecialItem(token.AsString);
        int row1 = 0, row2 = 0;
        std::uint8_t flags = 0;
        switch (special) {
          case tsAll:
            row1 = table.FirstRow;
            row2 = table.LastRow;
            break;
          case tsData:
            row1 = dataFirst;
            row2 = dataLast;
            break;
          case tsHeaders:
            row1 = table.FirstRow;
            row2 = table.FirstRow + table.HeaderRowCount - 1;
            if (table.HeaderRowCount == 0) flags = kTableSpecialNoCells;
            break;
          case tsTotals:
            row1 = table.LastRow - table.TotalsRowCount + 1;
            row2 = table.LastRow;
            if (table.TotalsRowCount == 0) flags = kTableSpecialNoCells;
            break;
          default:
            break;  // #This Row: rows 0..0
        }
        const int item =
            NewItem({ptg::kTableSpecial, static_cast<std::uint8_t>(special), flags}, 13);
        std::uint8_t* p = Bytes(item);
        p[3] = ptg::kArea;
        WriteArea(p + 4, std::max(row1, 0), std::max(row2, 0), table.FirstCol, table.LastCol);
        Append(item);
        break;
      }
      case xttListSep:
        if (!moveDownToTable()) return false;
        ++Bytes(tableItem)[5];
        break;
      case xttRefSep:
        PushOperator(NewItem({ptg::kRange}));
        if (FStop) return false;
        break;
      case xttTableSpace:
      case xttWhitespace:
        PushOperator(NewItem({ptg::kIsect, 1}));
        if (FStop) return false;
        break;
      default:
        return Fail(4028);
    }
  }
  if (!moveDownToTable()) return false;
  if (named) {
    FOperators.pop_back();
    Append(tableItem);
  }
  FIndex = end;
  return true;
}

}  // namespace ssruntime
