// A hand-written element class of the generator's feature test unit (xpgFeatureTest.More.toml
// names it): generated parents hold it, read it and write it through this interface.
#pragma once

#include "spreadsheet/runtime/xpgPBase.h"

#include <string>
#include <string_view>

namespace ssruntime::xpgFeatureTest {

class TCT_Fast : public TXPGBase {
 public:
  explicit TCT_Fast(TXPGDocBase* owner) : TXPGBase(owner, 0, 1) {}

  int CheckAssigned() override {
    FAssigned = FV.empty() ? 0 : kXpgAssignedAttributes;
    return FV.empty() ? 0 : 1;
  }
  void HandleAttributes(TXpgXMLAttributeList& attributes) override {
    for (int i = 0; i < attributes.Count(); ++i)
      if (attributes.GetAttributes(i) == "v") FV = attributes.GetValues(i);
  }
  void Clear() {
    FAssigned = 0;
    FV.clear();
  }
  void Write(TXpgWriteXML& writer, std::string_view name) {
    writer.AddAttribute("v", FV);
    writer.EmptyElement(name);
  }

  const std::string& V() const { return FV; }
  void SetV(std::string value) { FV = std::move(value); }

 private:
  std::string FV;
};

}  // namespace ssruntime::xpgFeatureTest
