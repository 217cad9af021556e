// The variables of an SQL window's text: DEFINE lines give values (DEFINE name=value ...) for
// the references "&&name"; "&name" macros are asked from the user one by one. The DEFINE lines
// are commands of the window, not SQL: the text that runs is the text without them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui {

// Skips characters with codes 1 to 32 and pairs of double quotes from position, then reads a
// word up to the next character with a code of 32 or less; a double-quoted part of the word
// may hold blanks and loses its quotes. Answers the position after the word.
std::size_t NextWord(std::string_view text, std::size_t position, std::string& word);
// The number of words after the first.
std::size_t WordCount(std::string_view text);
// Word n, counted from 0; empty past the last word.
std::string GetWord(std::string_view text, std::size_t n);

class TDefinedValuesParser {
 public:
  using TValues = std::vector<std::pair<std::string, std::string>>;

  // Reads the values of the text's DEFINE lines (first word "DEFINE", case counts): blanks
  // around "=" are dropped, then every word after DEFINE of the form name=value defines a
  // variable. A later definition of a name replaces the earlier one.
  void CollectDefines(std::string_view text);
  const TValues& Values() const { return FValues; }
  // The text without its DEFINE lines, each "&&name" replaced by the value of its whole name
  // (names compared without regard to case); a name without a value stays as written.
  std::string ReplaceVariables(std::string_view text) const;

 private:
  const std::string* ValueOf(std::string_view name) const;
  TValues FValues;
};

// True for a line whose first word is DEFINE (case counts).
bool IsDefineLine(std::string_view line);

// The names of the "&name" macros outside quoted texts, quoted names and comments, in text
// order, each once (case ignored); "&&" never starts one.
std::vector<std::string> FindMacros(std::string_view text);
// The text with each macro of FindMacros replaced by its value (names compared without regard
// to case); macros without a value stay as written.
std::string ReplaceMacros(std::string_view text,
                          const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace ui
