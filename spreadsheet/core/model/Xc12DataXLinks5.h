// The external links of a workbook as its externalLink parts hold them: for each link the
// other workbook's sheet names, defined names and cached values, a DDE link and an OLE link.
// Formulas resolve [n]Sheet!A1 through FindBook and FindSheet.
#pragma once

#include "spreadsheet/core/model/Xc12OwningList.h"
#include "spreadsheet/runtime/Xc12Utils5.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sscore {

// Kinds of a cached value.
enum : std::uint8_t {
  kXValueNone = 0,
  kXValueBoolean = 1,
  kXValueError = 2,
  kXValueNumber = 3,
  kXValueString = 4
};

class TXc12XCellValue {
 public:
  void SetAsBoolean(bool value);
  void SetAsError(ssruntime::TXc12CellError value);
  void SetAsFloat(double value);
  void SetAsString(std::string value);
  // The number 0; with none, kind none too (else kind number).
  void SetEmpty(bool none);
  std::uint8_t Kind() const { return FKind; }
  bool GetAsBoolean() const { return FByte != 0; }
  ssruntime::TXc12CellError GetAsError() const {
    return static_cast<ssruntime::TXc12CellError>(FByte);
  }
  double GetAsFloat() const { return FNumber; }
  // "TRUE"/"FALSE", the error's text, the number in general format (at most 15 significant
  // digits, the process's decimal separator), the text, or "" for none.
  std::string GetAsString() const;

 private:
  std::uint8_t FKind = kXValueNumber;
  std::uint8_t FByte = 0;
  std::string FString;  // only while the kind is string
  double FNumber = 0;
};

class TXc12XCell : public TXc12XCellValue {
 public:
  // Column and row from an A1 reference; false (nothing changed) when it is none.
  [[nodiscard]] bool SetRef(std::string_view ref);
  // The relative A1 reference of the cell.
  std::string GetRef() const { return ssruntime::ColRowToRefStr(Col, Row); }

  int Col = 0;
  int Row = 0;
  int Vm = 0;
};

class TXc12XRow : public TXc12OwningList<TXc12XCell> {
 public:
  TXc12XCell& GetCells(int index) const { return GetItems(index); }
  int Row = 0;
};

class TXc12XSheetData : public TXc12OwningList<TXc12XRow> {
 public:
  TXc12XRow& GetRows(int index) const { return GetItems(index); }
  int SheetId = 0;
  bool RefreshError = false;
};

class TXc12XSheetDataSet : public TXc12OwningList<TXc12XSheetData> {
 public:
  TXc12XSheetData& GetSheetData(int index) const { return GetItems(index); }
};

class TXc12XDefinedName {
 public:
  std::string Name;
  std::string RefersTo;
  int SheetId = 0;
};

using TXc12XDefinedNames = TXc12OwningList<TXc12XDefinedName>;

class TXc12XExternalBook {
 public:
  // The position of the first sheet of that name, ASCII case ignored; -1 when none.
  int FindSheet(std::string_view name) const;

  std::vector<std::string> SheetNames;
  TXc12XDefinedNames DefinedNames;
  TXc12XSheetDataSet SheetDataSet;
  std::string Target;  // the other workbook as the relationship names it
};

class TXc12DdeValue : public TXc12XCellValue {};

class TXc12DdeValues : public TXc12OwningList<TXc12DdeValue> {
 public:
  int Cols = 0;
  int Rows = 0;
};

class TXc12DdeItem {
 public:
  std::string Name;
  bool Ole = false;
  bool Advise = false;
  bool PreferPic = false;
  TXc12DdeValues Values;
};

class TXc12DdeLink : public TXc12OwningList<TXc12DdeItem> {
 public:
  std::string DdeService;
  std::string DdeTopic;
};

class TXc12OleItem {
 public:
  std::string Name;
  bool Icon = false;
  bool Advise = false;
  bool PreferPic = false;
};

class TXc12OleLink : public TXc12OwningList<TXc12OleItem> {
 public:
  std::string Target;
  std::string ProgId;
};

class TXc12ExternalLink {
 public:
  TXc12XExternalBook ExternalBook;
  TXc12DdeLink DdeLink;
  TXc12OleLink OleLink;
  // The workbook's relationship id of a link part the package lacked: the link keeps its
  // number (formulas name links by it) and the workbook names the relationship alone, written
  // back as it was read.
  std::string MissingRelId;
};

class TXc12DataXLinks : public TXc12OwningList<TXc12ExternalLink> {
 public:
  // The link a formula's book reference names: n - 1 for a number n from 1 to the count, else
  // the first link whose target equals the text ignoring ASCII case; -1 when none.
  int FindBook(std::string_view text) const;
};

}  // namespace sscore
