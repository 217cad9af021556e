// The SQL script splitter (SQL files of the command line and the query window): any text splits
// into statements without a hang. Every statement holds something, is trimmed, and all of them
// together never hold more bytes than the text; without a terminator directive each statement is
// a piece of the text, and they come in the text's order.
#include "FuzzSupport.h"

#include "database/UScript.h"

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool IsTrimmed(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

bool HoldsDirective(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper.find("--#SET TERMINATOR") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzzing::AsText(data, size);
  const std::vector<std::string> statements = database::SplitScript(text);
  const bool pieces = !HoldsDirective(text);
  std::size_t total = 0;
  std::size_t from = 0;
  for (const std::string& statement : statements) {
    if (statement.empty()) fuzzing::Fail("an empty statement");
    if (IsTrimmed(statement.front()) || IsTrimmed(statement.back()))
      fuzzing::Fail("a statement is not trimmed", statement);
    total += statement.size();
    if (!pieces) continue;
    const std::size_t at = text.find(statement, from);
    if (at == std::string_view::npos)
      fuzzing::Fail("a statement is no piece of the text after the one before", statement);
    from = at + statement.size();
  }
  if (total > size) fuzzing::Fail("the statements hold more than the text");
  return 0;
}
