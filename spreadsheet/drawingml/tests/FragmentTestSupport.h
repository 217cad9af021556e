// Test support of the DrawingML and chart classes: one element read as an object of a class of a
// unit and written back, as its parent reads and writes it (alternate content resolved, reports
// collected), and the written text in a compact form.
#pragma once

#include "spreadsheet/drawingml/xpgDrawingFrame.h"
#include "spreadsheet/runtime/tests/XpgTestSupport.h"
#include "spreadsheet/runtime/xpgPFragment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drawingml::testing {

// The written text without the declaration and the writer's layout (line breaks between
// attributes, the blank before the end of a tag).
inline std::string Compact(std::string text) {
  if (text.rfind("<?xml", 0) == 0) text.erase(0, text.find("?>") + 2);
  std::string out;
  for (const char c : text) {
    const char next = (c == '\r' || c == '\n') ? ' ' : c;
    if (next == ' ' && (out.empty() || out.back() == ' ' || out.back() == '>')) continue;
    if ((next == '>' || next == '/' || next == '<') && !out.empty() && out.back() == ' ')
      out.pop_back();
    out += next;
  }
  return out;
}

// The written element without the document element's declarations.
inline std::string Body(const std::string& xml) {
  std::string out = xml;
  for (std::size_t at = out.find(" xmlns"); at != std::string::npos && at < out.find('>');
       at = out.find(" xmlns")) {
    const std::size_t end = out.find('"', out.find('"', at) + 1);
    out.erase(at, end + 1 - at);
  }
  return out;
}

struct TResult {
  std::string Xml;  // Compact
  std::vector<std::string> Reports;
  std::string Raw;  // as written
};

// Reads xml as an object of the class of that unit and writes it back (Compact form).
inline TResult RoundTrip(const ssruntime::TXPGUnitInfo& unit, const std::string& className,
                         const std::string& xml, ssruntime::TXPGImageStore* store = nullptr) {
  TXPGDrawingDocBase owner(store);
  owner.SetDrawingPartName("xl/drawings/drawing3.xml");
  TResult result;
  owner.Errors().SetOnError(
      [&](ssruntime::TXpgPErrors& errors) { result.Reports.push_back(errors.LastMessage()); });
  const auto* info = unit.FindClass(className);
  if (info == nullptr) {
    ADD_FAILURE() << "no class " << className;
    return result;
  }
  auto object = info->Create(&owner);
  ssruntime::TMemoryStream in;
  ssruntime::XpgFillStream(in, xml);
  const auto fragment =
      ssruntime::XpgReadFragment(in, *object, owner.Errors(), unit.Namespaces,
                                 [](ssruntime::TXpgPErrors& errors, ssruntime::TXPGBase& root) {
                                   return std::make_unique<TXPGReaderAC>(errors, root);
                                 });
  ssruntime::TMemoryStream out;
  ssruntime::XpgWriteFragment(out, *object, *info, fragment);
  result.Raw = out.ToString();
  result.Xml = Compact(result.Raw);
  return result;
}

// One case of a table: the element read as Class, the element as written (declarations left
// out) and the reports.
struct TCase {
  const char* What;
  const char* Class;
  std::string In;
  std::string Out;
  std::vector<std::string> Reports;
};

inline void CheckCases(const ssruntime::TXPGUnitInfo& unit, const std::vector<TCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const TResult result = RoundTrip(unit, c.Class, c.In);
    EXPECT_EQ(Body(result.Xml), c.Out);
    EXPECT_EQ(result.Reports, c.Reports);
  }
}

}  // namespace drawingml::testing
