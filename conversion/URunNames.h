// The names that the items of one run gave to what they made (the sheets of a workbook, the
// files of a folder), so that a later item whose own name would land on an earlier item's sheet
// or file takes another name instead of mixing its rows with that item's or replacing them.
//
// A run lasts as long as its outermost TRunScope: one command-line run (one session file, or a
// whole workspace of them) or one run started in a window. Outside a run nothing is kept and
// every name is free. Runs happen on one thread; the names are process-wide for that reason.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace conversion {

class TRunScope {
 public:
  // The outermost scope starts a run with no name taken; inner scopes join it.
  TRunScope();
  ~TRunScope();
  TRunScope(const TRunScope&) = delete;
  TRunScope& operator=(const TRunScope&) = delete;
};

class TRunNames {
 public:
  // Gives the name `wanted` to `owner` in `space` (a workbook, a folder) for this run and returns
  // it, unless an item with another owner took it earlier in the run: then the first of
  // variant(2), variant(3), ... that is free (or already the owner's) is taken instead. Names
  // are compared by key(name), so a caller decides what counts as the same name. Outside a run
  // the wanted name is returned as it is. Throws EConversion when no variant is free.
  static std::string Claim(const std::string& space, const std::string& wanted,
                           const std::string& owner, const std::function<std::string(int)>& variant,
                           const std::function<std::string(const std::string&)>& key);
  // Whether an item with another owner claimed `name` in `space` earlier in this run (compared
  // by key(name)); never outside a run.
  static bool TakenByOther(const std::string& space, const std::string& name,
                           const std::string& owner,
                           const std::function<std::string(const std::string&)>& key);
  // An owner no other claim of this run has: for what an item makes that no later item may
  // share. Empty outside a run.
  static std::string UniqueOwner();
  static bool InRun();
};

// What the items of a run want the one who started it to read at its end beside the log (a
// window shows them with the run's result): each text once, in the order given. Outside a run
// nothing is kept.
class TRunNotes {
 public:
  static void Add(const std::string& text);
  static const std::vector<std::string>& All();
};

}  // namespace conversion
