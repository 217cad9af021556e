// The conditional formats of a sheet: each covers a list of areas with its rules, and a rule
// may draw a colour scale, a data bar or an icon set. The list and its items come from the
// class factory, so that the component's classes can follow cell moves and copies.
#pragma once

#include "spreadsheet/core/model/Xc12AreaItems5.h"
#include "spreadsheet/core/model/Xc12KeptXml5.h"
#include "spreadsheet/core/model/Xc12OwningList.h"
#include "spreadsheet/runtime/Xc12Utils5.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sscore {

class TXc12DXF;
class TXc12DataWorksheet;

// Enumerations a rule leaves unassigned.
constexpr std::uint8_t kCfUnassigned = 255;

// A value object of a colour scale, data bar or icon set.
class TXc12Cfvo {
 public:
  void Reset() { *this = TXc12Cfvo(); }

  std::uint8_t Type = 0;  // num
  std::string Val;
  bool Gte = true;
  std::vector<std::uint8_t> Compiled;  // the value's formula compiled; empty until then
  TXc12KeptXml ExtLst;                 // as read
};

class TXc12Cfvos : public TXc12OwningList<TXc12Cfvo> {
 public:
  void Assign(const TXc12Cfvos& source);
};

// Owned copies of colour records.
class TXc12Colors {
 public:
  // Appends a copy; returns its index.
  int Add(const ssruntime::TXc12Color& color);
  // Copies the record at that index out; raises std::out_of_range outside the list.
  void GetItems(int index, ssruntime::TXc12Color& color) const { color = FItems.at(index); }
  int Count() const { return static_cast<int>(FItems.size()); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<ssruntime::TXc12Color> FItems;
};

class TXc12ColorScale {
 public:
  // Empties the value objects and the colours.
  void Reset();

  TXc12Cfvos Cfvos;
  TXc12Colors Colors;
};

class TXc12DataBar {
 public:
  // The defaults; both value objects reset.
  void Reset() { *this = TXc12DataBar(); }

  std::uint32_t MinLength = 10;
  std::uint32_t MaxLength = 90;
  bool ShowValue = true;
  ssruntime::TXc12Color Color;  // unassigned colour type
  TXc12Cfvo Min;
  TXc12Cfvo Max;
};

// iconSet positions: 3TrafficLights1 is the default.
constexpr std::uint8_t kIconSet3TrafficLights1 = 3;

class TXc12IconSet {
 public:
  // The defaults; the value objects stay.
  void Reset();

  std::uint8_t IconSet = kIconSet3TrafficLights1;
  bool ShowValue = true;
  bool Percent = true;
  bool Reverse = false;
  TXc12Cfvos Cfvos;
};

class TXc12CfRule {
 public:
  static constexpr int kFormulaCount = 3;

  // The defaults; colour scale, data bar and icon set reset.
  void Reset();
  void Assign(const TXc12CfRule& source);

  // Formula 0, 1 or 2; any other index raises "Index out of range".
  const std::string& GetFormulas(int index) const;
  // Sets the text and drops that formula's compiled form, so that it is compiled again.
  void SerFormulas(int index, std::string text);
  const std::vector<std::uint8_t>& GetCompiled(int index) const;
  void SetCompiled(int index, std::vector<std::uint8_t> code);

  std::uint8_t Type = kCfUnassigned;
  TXc12DXF* Dxf = nullptr;  // the style sheet's, not owned; null = none
  int Priority = 0;
  bool StopIfTrue = false;
  bool AboveAverage = true;
  bool Percent = false;
  bool Bottom = false;
  std::uint8_t Operator = kCfUnassigned;
  std::string Text;
  std::uint8_t TimePeriod = kCfUnassigned;
  std::uint32_t Rank = 0;
  int StdDev = 0;
  bool EqualAverage = false;
  TXc12ColorScale ColorScale;
  TXc12DataBar DataBar;
  TXc12IconSet IconSet;
  // Its extension list as read (a later edition's data bar is linked to the rule through it).
  TXc12KeptXml ExtLst;

 private:
  static std::size_t CheckIndex(int index);

  std::array<std::string, kFormulaCount> FFormulas;
  std::array<std::vector<std::uint8_t>, kFormulaCount> FCompiled;
};

using TXc12CfRules = TXc12OwningList<TXc12CfRule>;

class TXc12ConditionalFormatting : public TXc12AreaMoveCopyItem {
 public:
  // No areas and no rules.
  void Reset();
  // The pivot flag, areas and rules of the source, which must be a conditional format.
  void Assign(const TXLSMoveCopyItem& source) override;

  bool Pivot = false;
  TXc12CfRules Rules;
  TXc12KeptXml ExtLst;  // as read
};

class TXc12ConditionalFormattings : public TXc12AreaItemList<TXc12ConditionalFormatting> {
 public:
  // The factory (not owned; null takes the model's default) makes the conditional formats.
  explicit TXc12ConditionalFormattings(TXLSClassFactory* factory = nullptr)
      : FFactory(factory != nullptr ? factory : &DefaultClassFactory()) {}
  // A conditional format from CreateItem, appended.
  TXc12ConditionalFormatting& Add();
  void Clear() { ClearItems(); }

  // The sheet the formats belong to; not owned, set by the sheet.
  TXc12DataWorksheet* Sheet = nullptr;

 protected:
  // The model's list asks the factory (kind 8, owner = this list).
  virtual std::unique_ptr<TXc12ConditionalFormatting> CreateItem();

 private:
  TXLSClassFactory* FFactory;  // not owned
};

}  // namespace sscore
