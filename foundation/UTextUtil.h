// Text operations shared by the whole program: splitting, cutting, quoting, counting, a fast
// replace and numbered names. Text is UTF-8; where an operation counts characters it counts
// UTF-16 code units (platform/Utf16.h), so limits agree with the stored formats. None of these
// operations throws on any text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

// Flags of FastStringReplace.
constexpr unsigned kReplaceAll = 1;
constexpr unsigned kIgnoreCase = 2;

// Leading and trailing blanks and control characters (everything up to U+0020) removed.
std::string TrimText(std::string_view text);
// The same, as the part of text it keeps.
std::string_view TrimmedView(std::string_view text);

// The trimmed text cut at every separator; pieces are not trimmed. An empty text gives one empty
// item; "a,b," gives "a", "b" and an empty item.
std::vector<std::string> SplitString(std::string_view text, char separator);

// Removes one level of quoting with the given quote character: a text that starts with the quote
// loses its enclosing quotes and every doubled quote inside becomes single; a leftover quote only
// at the start, or only at the end, is dropped; a result of exactly two quotes ('' or "") becomes
// empty.
std::string DequoteText(std::string_view text, char quote);
void DequoteStrings(std::vector<std::string>& list, char quote);

// Non-overlapping occurrences of part in text, left to right; 0 for an empty part.
std::size_t CountOccurrences(std::string_view part, std::string_view text);

// Two upper-case hexadecimal digits per byte, no separator.
std::string BytesToHex(std::string_view bytes);

// The text after / before the first separator; empty when the separator does not occur.
std::string TextAfter(std::string_view text, std::string_view separator);
std::string TextBefore(std::string_view text, std::string_view separator);
// TextBefore(TextAfter(text, first), second).
std::string TextBetween(std::string_view text, std::string_view first, std::string_view second);

// The character repeated (width - length) times before the text.
std::string PadLeftWith(std::string_view text, std::size_t width, char fill);

// The text in double quotes as sh reads it: a backslash before each '"', '$', '`' and '\\' (the
// characters that keep a meaning inside double quotes); every other byte as it is.
std::string ShellDoubleQuoted(std::string_view text);

// Every CR and every LF replaced by one blank (CR LF becomes two blanks).
std::string LineBreaksToBlanks(std::string_view text);

// The last count characters; the text without its last count characters.
std::string RightChars(std::string_view text, std::size_t count);
std::string DropLastChars(std::string_view text, std::size_t count);

// The text without its last character when that is the given one; one character at most.
std::string RemoveTrailingChar(std::string_view text, char last);

// Index of the last item equal to the text (case-sensitive); -1 when none.
int IndexOfString(std::string_view text, const std::vector<std::string>& list);

// True when every character is a digit or one of "A" to "F" and at least one is a letter.
bool IsHexNumberText(std::string_view text);

// Replaces old by replacement (kReplaceAll: every occurrence, else the first; kIgnoreCase: letters
// compare without case). Finds all matches first and builds the result with one allocation; an
// empty old text matches nothing.
std::string FastStringReplace(std::string_view text, std::string_view old,
                              std::string_view replacement, unsigned flags);

// A name made unique within maxLength characters by a suffix "_" + (width - 1) digits: the first
// maxLength - width characters of the name, "_", and the number after the old suffix plus one
// (1 when the name has no numbered suffix there). "CUSTOMER_ORDERS_01", 18, 3 gives
// "CUSTOMER_ORDERS_02"; "T", 30, 4 gives "T_001".
std::string NextNumberedName(std::string_view name, int maxLength, int width);

}  // namespace foundation
