// Text helpers shared by the formula units' .cpp files.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ssruntime {

// Two upper-case hex digits of the low byte ("0A"), as token ids appear in messages.
std::string FormulaHex2(unsigned value);
// A number as formula text: shortest round-trip form with the current decimal separator.
std::string FormulaNumberText(double value);
// A string constant between double quotes, inner double quotes doubled.
std::string FormulaQuoteString(std::string_view text);
// The shared-formula fixup over BIFF5/7 tokens (XLSBiff5Tokens.cpp).
void FixupSharedFormula5(std::span<std::uint8_t> tokens, int col, int row);

}  // namespace ssruntime
