// The API side of the model's hyperlinks: when an address is set, it is classified (web or
// mail address, file, network path, place in this workbook) and normalised for the writers.
#pragma once

#include "spreadsheet/core/model/Xc12Hyperlinks5.h"

#include <memory>
#include <string>
#include <string_view>

namespace ssruntime {
class TXc12FormulaModel;
}

namespace sscore {

class TXLSHyperlinks;

class TXLSHyperlink : public TXc12Hyperlink {
 public:
  explicit TXLSHyperlink(TXLSHyperlinks* owner);

  // Classifies address and sets the address, location and both kinds. Web addresses get their
  // query values escaped (or the whole address without a query), files and network paths a
  // "file:///" prefix; a text that encodes as a formula is a place in the workbook.
  void ParseAddress(std::string_view address);
  // Percent-escapes the characters a link target may not hold as they are; an escape already
  // present ("%" and hexadecimal digits) stays.
  static std::string EscapeUrl(std::string_view text);

 protected:
  void AddressChanged() override;
  // A stored address keeps its text: only the kinds and, for a place in the workbook, the
  // location are set.
  void StoredAddressChanged() override;

 private:
  // The kind of an address by the rules of ParseAddress.
  std::uint8_t Classify(std::string_view address) const;
  bool EncodesAsFormula(std::string_view text) const;
  void SetKinds(std::uint8_t kind);

  TXLSHyperlinks* FHyperlinks;
};

class TXLSHyperlinks : public TXc12Hyperlinks {
 public:
  // model: the workbook the trial formula encoding looks sheets and names up in; null when
  // there is none (no address is then taken as a place in the workbook).
  explicit TXLSHyperlinks(ssruntime::TXc12FormulaModel* model) : FModel(model) {}
  ssruntime::TXc12FormulaModel* Model() const { return FModel; }
  std::unique_ptr<TCellArea> CreateArea() override;

 private:
  ssruntime::TXc12FormulaModel* FModel;
};

// Text routines of the hyperlink classification.
// The text's first characters, lower-cased, equal prefix (given in lower case).
bool StartsWithText(std::string_view prefix, std::string_view text);
// The leading letters a..z (case ignored, possibly none) are followed by "://".
bool HasUrlScheme(std::string_view text);
// head := text up to the first separator; text := the rest (empty when there is none).
void SplitFirst(std::string& text, char separator, std::string& head);
// tail := text after the last separator; text := what precedes it (tail empty when none).
void SplitLast(std::string& text, char separator, std::string& tail);
std::string ReverseStr(std::string_view text);

}  // namespace sscore
