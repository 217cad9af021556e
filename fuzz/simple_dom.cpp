// The simple DOM: whatever it accepts holds only XML names and is written as XML that it reads
// back, and writing that again gives the same bytes (parse, write, parse again).
#include "FuzzSupport.h"

#include "platform/XmlName.h"
#include "spreadsheet/runtime/xpgPSimpleDOM.h"

namespace {

// The reader itself takes any bytes for a name; other XML readers do not.
void CheckNames(const ssruntime::TXpgDOMNode& node) {
  if (!platform::IsXmlQualifiedName(node.Name()))
    fuzzing::Fail("the DOM holds an element name that is no XML name", node.Name());
  for (int i = 0; i < node.Attributes().Count(); ++i) {
    if (!platform::IsXmlQualifiedName(node.Attributes().GetItems(i).Name))
      fuzzing::Fail("the DOM holds an attribute name that is no XML name",
                    node.Attributes().GetItems(i).Name);
  }
  for (int i = 0; i < node.Count(); ++i) CheckNames(node.GetItems(i));
}

std::string Written(ssruntime::TXpgSimpleDOM& dom) {
  ssruntime::TMemoryStream out;
  dom.SaveToStream(out);
  return out.ToString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ssruntime::TXpgSimpleDOM dom;
  fuzzing::TInputStream input(data, size);
  try {
    (void)dom.Parse(input);
  } catch (const ssruntime::ESpreadsheet&) {
    return 0;  // refused with a message
  }
  for (int i = 0; i < dom.Root().Count(); ++i) CheckNames(dom.Root().GetItems(i));
  const std::string first = Written(dom);
  ssruntime::TXpgSimpleDOM again;
  try {
    again.LoadFromString(first);
  } catch (const ssruntime::ESpreadsheet& error) {
    fuzzing::Fail(std::string("the DOM does not read its own output: ") + error.what(), first);
  }
  const std::string second = Written(again);
  if (second != first)
    fuzzing::Fail("the DOM's output changes when read and written again", first, second);
  return 0;
}
