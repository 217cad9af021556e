#include "database/UScript.h"

#include "database/UConnection.h"
#include "foundation/UTextUtil.h"

#include "platform/Odbc.h"

namespace database {

namespace {

constexpr std::string_view kTerminatorDirective = "--#SET TERMINATOR";

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (a != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> SplitScript(std::string_view text) {
  std::vector<std::string> statements;
  std::string terminator = ";";
  std::string current;
  bool hasCode = false;  // the current statement holds more than blanks and comments
  const auto finish = [&] {
    // Control characters count as code while scanning but are trimmed away like blanks: a
    // statement of nothing else is no statement.
    if (hasCode) {
      std::string statement = foundation::TrimText(current);
      if (!statement.empty()) statements.push_back(std::move(statement));
    }
    current.clear();
    hasCode = false;
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    const bool lineStart = pos == 0 || text[pos - 1] == '\n';
    if (c == '-' && pos + 1 < text.size() && text[pos + 1] == '-') {
      const std::size_t lineEnd = std::min(text.find('\n', pos), text.size());
      const std::string_view comment = text.substr(pos, lineEnd - pos);
      if (lineStart && StartsWithNoCase(comment, kTerminatorDirective)) {
        const std::string value = foundation::TrimText(comment.substr(kTerminatorDirective.size()));
        if (!value.empty()) terminator = value;
      } else {
        current.append(comment);
      }
      pos = lineEnd;
      continue;
    }
    if (c == '/' && pos + 1 < text.size() && text[pos + 1] == '*') {
      const std::size_t close = text.find("*/", pos + 2);
      const std::size_t end = close == std::string_view::npos ? text.size() : close + 2;
      current.append(text.substr(pos, end - pos));
      pos = end;
      continue;
    }
    if (c == '\'' || c == '"') {
      // A doubled quote inside stays inside: the scan simply reopens at the next quote.
      const std::size_t close = text.find(c, pos + 1);
      const std::size_t end = close == std::string_view::npos ? text.size() : close + 1;
      current.append(text.substr(pos, end - pos));
      hasCode = true;
      pos = end;
      continue;
    }
    if (text.compare(pos, terminator.size(), terminator) == 0) {
      finish();
      pos += terminator.size();
      continue;
    }
    current.push_back(c);
    if (!IsBlank(c)) hasCode = true;
    ++pos;
  }
  finish();
  return statements;
}

void TScript::Execute() {
  if (FConnection == nullptr) throw EDatabase("Connection is not defined");
  for (const std::string& statementText : SplitScript(FSQL)) {
    try {
      platform::TOdbcStatement statement(FConnection->Odbc());
      statement.Execute(statementText);
    } catch (const platform::EOdbc& odbcError) {
      const EDatabase error(odbcError.what());
      TErrorAction action = TErrorAction::Fail;
      if (FOnError) FOnError(error, statementText, action);
      if (action == TErrorAction::Continue) continue;
      if (action == TErrorAction::Abort) return;
      throw error;
    }
  }
}

}  // namespace database
