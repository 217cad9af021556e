// Test support for the SpreadsheetML classes: an element read as an object of a class and
// written back under its name, compared as text without the declaration and line breaks.
#pragma once

#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/tests/XpgTestSupport.h"
#include "spreadsheet/runtime/xpgPFragment.h"
#include "spreadsheet/spreadsheetml/xpgParserXLSX.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace spreadsheetml::xpgParserXLSX {

inline void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
    text.replace(at, from.size(), to), at += to.size();
}

// The written part without its declaration, the line breaks between tags and the blank the
// writer puts before the end of a tag with attributes.
inline std::string WithoutDeclaration(std::string xml) {
  if (xml.rfind("<?xml", 0) == 0) xml.erase(0, xml.find("?>") + 2);
  while (!xml.empty() && (xml.front() == '\r' || xml.front() == '\n')) xml.erase(0, 1);
  while (!xml.empty() && (xml.back() == '\r' || xml.back() == '\n')) xml.pop_back();
  ReplaceAll(xml, ">\r<", "><");
  ReplaceAll(xml, "\"\r\n", "\" ");  // between the declarations and the attributes
  ReplaceAll(xml, "\" />", "\"/>");
  ReplaceAll(xml, "\" >", "\">");
  return xml;
}

struct TRewritten {
  std::string Xml;
  std::vector<std::string> Errors;
};

// The element read as an object of the class and written back under its name.
inline TRewritten Rewrite(const std::string& className, const std::string& xml,
                          const ssruntime::TXPGUnitInfo& unit = UnitInfo()) {
  const auto* info = unit.FindClass(className);
  EXPECT_NE(info, nullptr) << className;
  if (info == nullptr) return {};
  TRewritten result;
  ssruntime::TXPGDocBase owner;
  owner.Errors().SetOnError(
      [&](ssruntime::TXpgPErrors& errors) { result.Errors.push_back(errors.LastMessage()); });
  auto object = info->Create(&owner);
  ssruntime::TMemoryStream in;
  ssruntime::XpgFillStream(in, xml);
  const auto fragment = ssruntime::XpgReadFragment(in, *object, owner.Errors(), unit.Namespaces);
  ssruntime::TMemoryStream out;
  ssruntime::XpgWriteFragment(out, *object, *info, fragment);
  result.Xml = WithoutDeclaration(out.ToString());
  return result;
}

struct TCase {
  std::string What;
  std::string Class;
  std::string In;
  std::string Out;
  std::vector<std::string> Errors = {};
};

inline void CheckCases(const std::vector<TCase>& cases,
                       const ssruntime::TXPGUnitInfo& unit = UnitInfo()) {
  for (const auto& c : cases) {
    const auto result = Rewrite(c.Class, c.In, unit);
    EXPECT_EQ(result.Xml, c.Out) << c.What;
    EXPECT_EQ(result.Errors, c.Errors) << c.What;
  }
}

}  // namespace spreadsheetml::xpgParserXLSX
