#include "conversion/URunNames.h"

#include "conversion/EConversion.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace conversion {

namespace {

// A name is never numbered past this: a run does not make that many things of one name.
constexpr int kMaxVariant = 100000;

struct TRunState {
  int Depth = 0;
  long long NextOwner = 0;
  std::map<std::pair<std::string, std::string>, std::string> Owners;  // (space, key) -> owner
  std::vector<std::string> Notes;
};

TRunState& State() {
  static TRunState state;
  return state;
}

}  // namespace

TRunScope::TRunScope() {
  TRunState& state = State();
  if (state.Depth++ > 0) return;
  state.Owners.clear();
  state.Notes.clear();
  state.NextOwner = 0;
}

TRunScope::~TRunScope() {
  TRunState& state = State();
  if (--state.Depth > 0) return;
  state.Owners.clear();
  state.Notes.clear();
}

bool TRunNames::InRun() {
  return State().Depth > 0;
}

std::string TRunNames::UniqueOwner() {
  if (!InRun()) return {};
  return "\x01item " + std::to_string(++State().NextOwner);
}

bool TRunNames::TakenByOther(const std::string& space, const std::string& name,
                             const std::string& owner,
                             const std::function<std::string(const std::string&)>& key) {
  if (!InRun()) return false;
  const auto& owners = State().Owners;
  const auto found = owners.find({space, key(name)});
  return found != owners.end() && found->second != owner;
}

std::string TRunNames::Claim(const std::string& space, const std::string& wanted,
                             const std::string& owner,
                             const std::function<std::string(int)>& variant,
                             const std::function<std::string(const std::string&)>& key) {
  if (!InRun()) return wanted;
  auto& owners = State().Owners;
  for (int number = 1; number <= kMaxVariant; ++number) {
    std::string name = number == 1 ? wanted : variant(number);
    const auto [found, added] = owners.try_emplace({space, key(name)}, owner);
    if (added || found->second == owner) return name;
  }
  throw EConversion("No free name like \"" + wanted + "\" is left in " + space);
}

void TRunNotes::Add(const std::string& text) {
  if (!TRunNames::InRun()) return;
  auto& notes = State().Notes;
  if (std::find(notes.begin(), notes.end(), text) == notes.end()) notes.push_back(text);
}

const std::vector<std::string>& TRunNotes::All() {
  return State().Notes;
}

}  // namespace conversion
