// The drawings of `sstool package`: every drawing part of a workbook package (of worksheets and
// chartsheets) read through its document with the package, so that its charts are loaded with
// their style, colour and other parts and its pictures go to an image store over the package,
// then written into a package of their own: the drawing under its own name, each chart as a new
// part with the parts it relates to, each picture as one media part. The package command writes
// these parts in place of the drawings and of everything only drawings reach.
#pragma once

#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/xpgPUtils.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sstool {

struct TPackageDrawings {
  // Parts of the package read that only drawings reach: written by the drawings, never copied.
  std::set<std::string> Dropped;
  // The drawing parts (lower case).
  std::set<std::string> Drawings;
  // The parts the drawings wrote (drawings, their relationship parts, charts, media ...), in
  // the order written.
  std::vector<std::pair<std::string, std::unique_ptr<ssruntime::TMemoryStream>>> Parts;
  // Content types the written parts need: overrides by part name (no leading '/'), defaults by
  // extension.
  std::vector<std::pair<std::string, std::string>> Overrides;
  std::vector<std::pair<std::string, std::string>> Defaults;

  bool Empty() const { return Parts.empty(); }
  // Whether the package command leaves the part of that name to the drawings: a drawing, a
  // part only drawings reach, their relationship parts, a part the drawings wrote.
  bool Replaces(const std::string& name) const;
};

// The drawings of the package in file (a copy of its bytes; the caller's stream is not used).
// Nothing when the package has no workbook or no drawing. report gives the error event for a
// part name. Raises when a written part would take the name of a part that is copied.
TPackageDrawings RewriteDrawings(
    const std::string& fileName,
    const std::function<ssruntime::TXpgPErrors::TErrorEvent(const std::string&)>& report);

}  // namespace sstool
