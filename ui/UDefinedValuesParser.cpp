/*
 * Handles two kinds of placeholders in script text: "&&name", filled from the script's own DEFINE
 * lines, and "&name", filled from a list the caller supplies. For the first kind CollectDefines
 * has to run before ReplaceVariables, which drops the DEFINE lines and inserts the collected
 * values. For the second, FindMacros lists the names and ReplaceMacros fills them in; both use the
 * same scan and so agree on what a macro is. DEFINE lines are split by NextWord, and placeholder
 * names are compared without regard to ASCII case.
 */
#include "ui/UDefinedValuesParser.h"

#include <algorithm>
#include <functional>

namespace ui {

namespace {

bool IsBlank(char c) {
  // Without the cast, bytes above 127 would be negative where char is signed. Zero is not a blank,
  // yet it ends a word in NextWord, so an unquoted zero byte stops the splitting like the end of
  // the text.
  const auto code = static_cast<unsigned char>(c);
  return code >= 1 && code <= 32;
}

bool IsNameChar(char c) {
  // ASCII only: a letter encoded in several bytes ends the name.
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool SameName(std::string_view left, std::string_view right) {
  // With both ends given, std::equal answers false for different lengths. Adding 32 turns 'A' (65)
  // into 'a' (97); other bytes must match exactly.
  return std::equal(left.begin(), left.end(), right.begin(), right.end(), [](char a, char b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(a) == lower(b);
  });
}

// Makes one pass and does not search the inserted text again. The searched text must not be empty,
// or the position would never move on.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t found = text.find(from); found != std::string::npos;
       found = text.find(from, start)) {
    out.append(text, start, found - start);
    out.append(to);
    start = found + from.size();
  }
  out.append(text, start);
  return out;
}

// Calls onLine with each line of the text, its line break included.
void ForEachLine(std::string_view text, const std::function<void(std::string_view)>& onLine) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // One past the break, so "a\nb" gives "a\n" and "b", and the pieces joined together are the
    // text again; ReplaceVariables relies on that.
    end = end == std::string_view::npos ? text.size() : end + 1;
    onLine(text.substr(start, end - start));
    start = end;
  }
}

// Walks the text; onMacro gets the position and name of every "&name" outside quoted texts,
// quoted names and comments, and answers how many characters it took (0 to keep them).
void ScanMacros(std::string_view text,
                const std::function<void(std::size_t, std::string_view)>& onMacro) {
  std::size_t index = 0;
  while (index < text.size()) {
    const char c = text[index];
    // The zero stands in at the end of the text, so a last '&' or '-' is passed over as a plain
    // character.
    const char next = index + 1 < text.size() ? text[index + 1] : '\0';
    if (c == '\'' || c == '"') {
      // A doubled quote needs no case of its own: 'it''s' is read as two quoted texts side by
      // side. An unclosed quote runs to the end of the text.
      const std::size_t close = text.find(c, index + 1);
      index = close == std::string_view::npos ? text.size() : close + 1;
    } else if (c == '-' && next == '-') {
      const std::size_t end = text.find('\n', index);
      index = end == std::string_view::npos ? text.size() : end + 1;
    } else if (c == '/' && next == '*') {
      const std::size_t end = text.find("*/", index + 2);
      index = end == std::string_view::npos ? text.size() : end + 2;
    } else if (c == '&' && next == '&') {
      index += 2;  // a DEFINE reference, never a macro
      while (index < text.size() && IsNameChar(text[index])) ++index;
    } else if (c == '&' && IsNameChar(next)) {
      std::size_t end = index + 1;
      while (end < text.size() && IsNameChar(text[end])) ++end;
      // The position is that of the '&', the name comes without it: "&id" at 5 reports 5 and "id",
      // and the scan goes on at 8.
      onMacro(index, text.substr(index + 1, end - index - 1));
      index = end;
    } else {
      ++index;
    }
  }
}

}  // namespace

// Puts the next word into word, without its quotes, and returns the position behind it. An empty
// word tells the callers that there are no more.
std::size_t NextWord(std::string_view text, std::size_t position, std::string& word) {
  word.clear();
  while (position < text.size()) {
    if (IsBlank(text[position])) {
      ++position;
    } else if (text[position] == '"' && position + 1 < text.size() && text[position + 1] == '"') {
      // An empty quoted pair in front of a word is skipped, since it would otherwise give an empty
      // word and look like the end.
      position += 2;
    } else {
      break;
    }
  }
  bool quoted = false;
  while (position < text.size()) {
    const char c = text[position];
    if (c == '"') {
      // Quotes only switch the state and are dropped, while blanks between them stay: "a b"c
      // becomes the one word a bc.
      quoted = !quoted;
    } else if (!quoted && static_cast<unsigned char>(c) <= 32) {
      break;
    } else {
      word += c;
    }
    ++position;
  }
  return position;
}

std::size_t WordCount(std::string_view text) {
  std::size_t count = 0;
  std::string word;
  for (std::size_t position = NextWord(text, 0, word); !word.empty();
       position = NextWord(text, position, word))
    ++count;
  // The first word is not counted: "DEFINE a=1 b=2" gives 2, and a lone word gives 0 just like an
  // empty text.
  return count == 0 ? 0 : count - 1;
}

std::string GetWord(std::string_view text, std::size_t n) {
  std::string word;
  std::size_t position = NextWord(text, 0, word);
  for (std::size_t index = 0; index < n && !word.empty(); ++index)
    position = NextWord(text, position, word);
  return word;
}

bool IsDefineLine(std::string_view line) {
  std::string word;
  NextWord(line, 0, word);
  // The keyword must be in capitals, unlike the names, but blanks may stand before it.
  return word == "DEFINE";
}

void TDefinedValuesParser::CollectDefines(std::string_view text) {
  // Values of an earlier text are forgotten, not merged.
  FValues.clear();
  ForEachLine(text, [this](std::string_view line) {
    if (!IsDefineLine(line)) return;
    // Joins an entry written with blanks into one word: "a = 1" becomes "a= 1" and then "a=1".
    std::string command = ReplaceAll(ReplaceAll(std::string(line), " =", "="), "= ", "=");
    const std::size_t words = WordCount(command);
    for (std::size_t index = 1; index <= words; ++index) {
      const std::string entry = GetWord(command, index);
      const std::size_t equals = entry.find('=');
      // Words without '=' or without a name before it are ignored. The first '=' divides, so
      // "a=b=c" gives a the value "b=c".
      if (equals == std::string::npos || equals == 0) continue;
      std::string name = entry.substr(0, equals);
      std::string value = entry.substr(equals + 1);
      auto known = std::find_if(FValues.begin(), FValues.end(),
                                [&name](const auto& item) { return SameName(item.first, name); });
      if (known != FValues.end())
        known->second = std::move(value);
      else
        FValues.emplace_back(std::move(name), std::move(value));
    }
  });
}

// The pointer is good until the next CollectDefines, which clears the list.
const std::string* TDefinedValuesParser::ValueOf(std::string_view name) const {
  for (const auto& [known, value] : FValues) {
    if (SameName(known, name)) return &value;
  }
  return nullptr;
}

std::string TDefinedValuesParser::ReplaceVariables(std::string_view text) const {
  std::string kept;
  ForEachLine(text, [&kept](std::string_view line) {
    if (!IsDefineLine(line)) kept.append(line);
  });
  std::string out;
  std::size_t index = 0;
  while (index < kept.size()) {
    // Unlike ScanMacros, this loop pays no heed to quotes or comments, so references inside them
    // are replaced too.
    if (kept.compare(index, 2, "&&") == 0 && index + 2 < kept.size() &&
        IsNameChar(kept[index + 2])) {
      std::size_t end = index + 2;
      while (end < kept.size() && IsNameChar(kept[end])) ++end;
      const std::string_view name(kept.data() + index + 2, end - index - 2);
      const std::string* value = ValueOf(name);
      // With dept defined as 10, "x=&&DEPT;" becomes "x=10;". An unknown reference stays as
      // written, and an inserted value is not searched for further references.
      out.append(value != nullptr ? *value : kept.substr(index, end - index));
      index = end;
    } else {
      out += kept[index++];
    }
  }
  return out;
}

std::vector<std::string> FindMacros(std::string_view text) {
  std::vector<std::string> names;
  ScanMacros(text, [&names](std::size_t, std::string_view name) {
    const bool known = std::any_of(names.begin(), names.end(), [name](const std::string& item) {
      return SameName(item, name);
    });
    // Names keep the order and spelling of their first use: "&id, &ID" gives just "id".
    if (!known) names.emplace_back(name);
  });
  return names;
}

std::string ReplaceMacros(std::string_view text,
                          const std::vector<std::pair<std::string, std::string>>& values) {
  std::string out;
  // End of the part of the text already dealt with; what lies between it and the next replaced
  // macro is copied unchanged.
  std::size_t copied = 0;
  ScanMacros(text, [&](std::size_t position, std::string_view name) {
    const auto value = std::find_if(values.begin(), values.end(), [name](const auto& item) {
      return SameName(item.first, name);
    });
    // copied stays where it is, so an unknown macro goes out as plain text with the next piece.
    if (value == values.end()) return;
    out.append(text.substr(copied, position - copied));
    out.append(value->second);
    // Steps over the '&' and the name: in "a=&id" the macro is at 2, so copied becomes 2 + 1 + 2 =
    // 5, and the value 7 gives "a=7".
    copied = position + 1 + name.size();
  });
  out.append(text.substr(copied));
  return out;
}

}  // namespace ui
