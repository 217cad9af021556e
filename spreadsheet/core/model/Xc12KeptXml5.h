// Content of a workbook read from a file that the model holds in no terms of its own (extension
// lists, elements of later editions, foreign namespaces): kept as the XML its element class
// writes, to be written back in its place.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace sscore {

class TXc12KeptXml {
 public:
  // Empty: the file held nothing of the kind.
  bool Empty() const { return FXml.empty(); }
  const std::string& Xml() const { return FXml; }
  void SetXml(std::string xml) { FXml = std::move(xml); }
  void Clear() { FXml.clear(); }

 private:
  std::string FXml;
};

// The namespace declarations of a part's document element as read (name="value"), for kept
// content that uses a prefix declared there.
using TXc12KeptDeclarations = std::vector<std::string>;

// Attributes of other namespaces on an element the model holds in its own terms (qualified
// name, value), as read.
using TXc12ForeignAttributes = std::vector<std::pair<std::string, std::string>>;

}  // namespace sscore
