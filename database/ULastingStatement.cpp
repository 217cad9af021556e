#include "database/ULastingStatement.h"

#include <algorithm>
#include <string_view>

namespace database {

namespace {

bool IsWordStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsWordPart(char c) {
  return IsWordStart(c) || (c >= '0' && c <= '9') || c == '$' || c == '#' || c == '@';
}

// The words of a statement in upper case, and ";" for each terminator inside it (compound
// statements hold several), skipping quoted texts and names and comments.
std::vector<std::string> Tokens(std::string_view text) {
  std::vector<std::string> tokens;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '-' && pos + 1 < text.size() && text[pos + 1] == '-') {
      pos = std::min(text.find('\n', pos), text.size());
      continue;
    }
    if (c == '/' && pos + 1 < text.size() && text[pos + 1] == '*') {
      const std::size_t close = text.find("*/", pos + 2);
      pos = close == std::string_view::npos ? text.size() : close + 2;
      continue;
    }
    if (c == '\'' || c == '"') {
      // A doubled quote inside closes and opens again: the scan goes on the same way.
      const std::size_t close = text.find(c, pos + 1);
      pos = close == std::string_view::npos ? text.size() : close + 1;
      continue;
    }
    if (c == ';') {
      tokens.emplace_back(";");
      ++pos;
      continue;
    }
    if (c >= '0' && c <= '9') {
      // A number's letters (1e5) are no word.
      while (pos < text.size() && IsWordPart(text[pos])) ++pos;
      continue;
    }
    if (!IsWordStart(c)) {
      ++pos;
      continue;
    }
    std::string word;
    for (; pos < text.size() && IsWordPart(text[pos]); ++pos) {
      char letter = text[pos];
      if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
      word.push_back(letter);
    }
    tokens.push_back(std::move(word));
  }
  return tokens;
}

bool IsOneOf(const std::string& word, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

const std::string& At(const std::vector<std::string>& tokens, std::size_t index) {
  static const std::string kNone;
  return index < tokens.size() ? tokens[index] : kNone;
}

// A statement inside a compound statement's body that ends or marks its transaction: a control
// word where a statement starts (after ";" or a word that opens a block).
bool BodyControlsTransaction(const std::vector<std::string>& tokens) {
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    if (!IsOneOf(tokens[i], {"COMMIT", "ROLLBACK", "SAVEPOINT", "RELEASE"})) continue;
    if (IsOneOf(tokens[i - 1], {";", "BEGIN", "ATOMIC", "THEN", "ELSE", "DO", "LOOP", "REPEAT"}))
      return true;
  }
  return false;
}

bool ControlsTransaction(const std::vector<std::string>& tokens) {
  const std::string& first = At(tokens, 0);
  const std::string& second = At(tokens, 1);
  if (IsOneOf(first, {"COMMIT", "ROLLBACK", "ABORT", "END", "SAVEPOINT", "RELEASE"})) return true;
  if (IsOneOf(first, {"START", "PREPARE"}) && second == "TRANSACTION") return true;
  if (first == "SET") {
    // SET TRANSACTION, SET SESSION CHARACTERISTICS AS TRANSACTION, SET AUTOCOMMIT and the like.
    for (std::size_t i = 1; i < 4; ++i)
      if (IsOneOf(At(tokens, i), {"TRANSACTION", "AUTOCOMMIT", "CHARACTERISTICS"})) return true;
    return false;
  }
  if (first == "BEGIN") {
    // BEGIN alone starts a transaction; BEGIN ATOMIC, BEGIN NOT ATOMIC or BEGIN DECLARE open a
    // compound statement.
    if (IsOneOf(second, {"", ";", "WORK", "TRANSACTION", "ISOLATION", "READ", "DEFERRABLE"}))
      return true;
    if (second == "NOT" && At(tokens, 2) == "DEFERRABLE") return true;
    return BodyControlsTransaction(tokens);
  }
  if (first == "DO") return BodyControlsTransaction(tokens);
  return false;
}

bool OutlivesRollback(const std::vector<std::string>& tokens) {
  if (At(tokens, 0) == "TRUNCATE") return true;
  if (At(tokens, 0) != "ALTER") return false;
  for (std::size_t i = 0; i + 2 < tokens.size(); ++i)
    if (tokens[i] == "ACTIVATE" && tokens[i + 1] == "NOT" && tokens[i + 2] == "LOGGED") return true;
  return false;
}

}  // namespace

std::optional<TLastingStatement> FindLastingStatement(const std::vector<std::string>& statements) {
  for (const std::string& statement : statements) {
    const std::vector<std::string> tokens = Tokens(statement);
    if (ControlsTransaction(tokens)) return TLastingStatement{statement, true};
    if (OutlivesRollback(tokens)) return TLastingStatement{statement, false};
  }
  return std::nullopt;
}

}  // namespace database
