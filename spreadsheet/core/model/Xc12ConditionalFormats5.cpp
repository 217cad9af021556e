/*
 * Resets and copies a sheet's conditional formats and their rules, and appends new formats through
 * the class factory. A copy goes down level by level: a format replaces its areas and its rules,
 * and each rule copies its formulas with the settings of its colour scale, data bar and icon set.
 * Formula text and compiled code lie in parallel slots, so the text must be set before the code
 * compiled from it.
 */
#include "spreadsheet/core/model/Xc12ConditionalFormats5.h"

namespace sscore {

void TXc12Cfvos::Assign(const TXc12Cfvos& source) {
  // Without this test, assigning a list to itself would clear the source before the copy.
  if (&source == this) return;
  Clear();
  for (int i = 0; i < source.Count(); ++i) Add() = source.GetItems(i);
}

int TXc12Colors::Add(const ssruntime::TXc12Color& color) {
  FItems.push_back(color);
  return Count() - 1;
}

void TXc12ColorScale::Reset() {
  Cfvos.Clear();
  Colors.Clear();
}

void TXc12IconSet::Reset() {
  IconSet = kIconSet3TrafficLights1;
  ShowValue = true;
  Percent = true;
  Reverse = false;
}

void TXc12CfRule::Reset() {
  for (int i = 0; i < kFormulaCount; ++i) SerFormulas(i, {});
  // Passing empty text through the setter also drops the compiled form of each slot.
  Type = kCfUnassigned;
  Dxf = nullptr;
  Priority = 0;
  StopIfTrue = false;
  AboveAverage = true;
  Percent = Bottom = false;
  Operator = kCfUnassigned;
  Text.clear();
  TimePeriod = kCfUnassigned;
  Rank = 0;
  StdDev = 0;
  EqualAverage = false;
  ColorScale.Reset();
  DataBar.Reset();
  IconSet.Reset();
}

void TXc12CfRule::Assign(const TXc12CfRule& source) {
  if (&source == this) return;
  FFormulas = source.FFormulas;
  // The compiled code is copied directly along with its text; going through SerFormulas would drop
  // it.
  FCompiled = source.FCompiled;
  Type = source.Type;
  // Only the pointer is copied: both rules then refer to the same style sheet record, which
  // neither owns.
  Dxf = source.Dxf;
  Priority = source.Priority;
  StopIfTrue = source.StopIfTrue;
  AboveAverage = source.AboveAverage;
  Percent = source.Percent;
  Bottom = source.Bottom;
  Operator = source.Operator;
  Text = source.Text;
  TimePeriod = source.TimePeriod;
  Rank = source.Rank;
  StdDev = source.StdDev;
  EqualAverage = source.EqualAverage;
  ColorScale.Cfvos.Assign(source.ColorScale.Cfvos);
  ColorScale.Colors = source.ColorScale.Colors;
  DataBar = source.DataBar;
  IconSet.IconSet = source.IconSet.IconSet;
  IconSet.ShowValue = source.IconSet.ShowValue;
  IconSet.Percent = source.IconSet.Percent;
  IconSet.Reverse = source.IconSet.Reverse;
  IconSet.Cfvos.Assign(source.IconSet.Cfvos);
}

std::size_t TXc12CfRule::CheckIndex(int index) {
  // Tested while still signed, since a negative index would become a huge std::size_t in the cast.
  if (index < 0 || index >= kFormulaCount) throw ESpreadsheetCore("Index out of range");
  return static_cast<std::size_t>(index);
}

const std::string& TXc12CfRule::GetFormulas(int index) const {
  return FFormulas[CheckIndex(index)];
}

void TXc12CfRule::SerFormulas(int index, std::string text) {
  const std::size_t slot = CheckIndex(index);
  FFormulas[slot] = std::move(text);
  FCompiled[slot].clear();
  FCompiled[slot].shrink_to_fit();
}

const std::vector<std::uint8_t>& TXc12CfRule::GetCompiled(int index) const {
  return FCompiled[CheckIndex(index)];
}

void TXc12CfRule::SetCompiled(int index, std::vector<std::uint8_t> code) {
  FCompiled[CheckIndex(index)] = std::move(code);
}

void TXc12ConditionalFormatting::Reset() {
  Sqref.Clear();
  Rules.Clear();
  ExtLst.Clear();
}

void TXc12ConditionalFormatting::Assign(const TXLSMoveCopyItem& source) {
  // A source of another class raises std::bad_cast here, before anything in this object has
  // changed.
  const auto& other = dynamic_cast<const TXc12ConditionalFormatting&>(source);
  if (&other == this) return;
  Pivot = other.Pivot;
  ExtLst = other.ExtLst;
  AssignAreas(other);
  Rules.Clear();
  for (int i = 0; i < other.Rules.Count(); ++i) Rules.Add().Assign(other.Rules.GetItems(i));
}

TXc12ConditionalFormatting& TXc12ConditionalFormattings::Add() {
  return static_cast<TXc12ConditionalFormatting&>(TXLSMoveCopyList::Add(CreateItem()));
}

std::unique_ptr<TXc12ConditionalFormatting> TXc12ConditionalFormattings::CreateItem() {
  // Create raises when the factory gives nothing or another class, so Add then appends nothing.
  return FFactory->Create<TXc12ConditionalFormatting>(xokConditionalFormat, this);
}

}  // namespace sscore
