#include "database/UParamSql.h"

namespace database {

namespace {

bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool IsNameChar(char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '$';
}

// The end of the quoted run starting at `at` (an unclosed one runs to the end of the text);
// a doubled closing character stays inside.
std::size_t QuotedEnd(std::string_view sql, std::size_t at, char close) {
  std::size_t pos = at + 1;
  while (pos < sql.size()) {
    if (sql[pos] != close) {
      ++pos;
      continue;
    }
    if (pos + 1 < sql.size() && sql[pos + 1] == close && close != ']') {
      pos += 2;
      continue;
    }
    return pos + 1;
  }
  return sql.size();
}

}  // namespace

TParamSql ToPositionalParams(std::string_view sql) {
  TParamSql result;
  result.Sql.reserve(sql.size());
  std::size_t pos = 0;
  while (pos < sql.size()) {
    const char c = sql[pos];
    std::size_t end = pos + 1;
    if (c == '\'' || c == '"' || c == '`') {
      end = QuotedEnd(sql, pos, c);
    } else if (c == '[') {
      end = QuotedEnd(sql, pos, ']');
    } else if (c == '-' && sql.substr(pos, 2) == "--") {
      end = sql.find('\n', pos);
      end = end == std::string_view::npos ? sql.size() : end;
    } else if (c == '/' && sql.substr(pos, 2) == "/*") {
      end = sql.find("*/", pos + 2);
      end = end == std::string_view::npos ? sql.size() : end + 2;
    } else if (c == ':' && pos + 1 < sql.size() && sql[pos + 1] == ':') {
      end = pos + 2;
    } else if (c == ':' && pos + 1 < sql.size() && IsNameStart(sql[pos + 1])) {
      end = pos + 1;
      while (end < sql.size() && IsNameChar(sql[end])) ++end;
      result.Names.emplace_back(sql.substr(pos + 1, end - pos - 1));
      result.Sql += '?';
      pos = end;
      continue;
    }
    result.Sql.append(sql, pos, end - pos);
    pos = end;
  }
  return result;
}

}  // namespace database
