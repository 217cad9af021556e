// The statements of a query checked for what would outlive the read's rollback, over any text:
// the check ends, names a statement of the query as written, and always finds a COMMIT that
// follows them.
#include "FuzzSupport.h"

#include "database/ULastingStatement.h"
#include "database/UScript.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> statements = database::SplitScript(fuzzing::AsText(data, size));
  if (const auto found = database::FindLastingStatement(statements)) {
    if (std::find(statements.begin(), statements.end(), found->Statement) == statements.end())
      fuzzing::Fail("the statement named is none of the query's", found->Statement);
  }
  statements.emplace_back("commit");
  const auto withCommit = database::FindLastingStatement(statements);
  if (!withCommit) fuzzing::Fail("a COMMIT after the statements went unseen");
  return 0;
}
