// The text of a double as readers hand it to every writer: the shortest text that reads back as
// the same double, with no more digits than that double's shortest round-trip digits, and a
// lower-case 'e' before an exponent ("0.1", "1e+20", "1.4411518807585587e+17"). Values without
// a number are spelled as the database spells them ("NaN", "Infinity", "-Infinity"); a negative
// zero keeps its sign ("-0").
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Room the text of any double needs: "-2.2250738585072014e-308" has 24 characters.
constexpr std::size_t kMaxDoubleTextLength = 24;

// Writes the text of value at `at`, which has room for kMaxDoubleTextLength characters, and
// returns the end of what it wrote. It allocates nothing: the record loop calls it per value.
char* PutDoubleText(char* at, double value);

// Appends the text of value to out.
void AppendDoubleText(std::string& out, double value);

}  // namespace platform
