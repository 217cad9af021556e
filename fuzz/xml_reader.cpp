// The streaming XML reader, both syntaxes: the events (tags with names, attributes and texts,
// processing instructions, comments, and the error that ends a parse) must be the same
// whatever the number of bytes each stream read delivers.
#include "FuzzSupport.h"

#include "spreadsheet/runtime/xpgPXML.h"

namespace {

class TRecorder : public ssruntime::TXpgReadXML {
 public:
  void BeginTag() override {
    FEvents += "<" + std::string(GetQName());
    for (int i = 0; i < Attributes().Count(); ++i) {
      FEvents += ' ';
      FEvents += Attributes().GetAttributes(i);
      FEvents += "=[";
      FEvents += Attributes().GetValues(i);
      FEvents += ']';
    }
    if (HasText()) FEvents += " #text=[" + GetText() + "]";
    FEvents += '\n';
  }
  void EndTag() override { FEvents += "</" + std::string(GetQName()) + ">\n"; }
  void ProcessingInstruction() override {
    FEvents += "<?" + std::string(GetLocalName()) + "\n";
    TXpgReadXML::ProcessingInstruction();
  }
  void Comment() override { FEvents += "<!--" + GetComment() + "\n"; }

  std::string Run(const std::uint8_t* data, std::size_t size, bool general, std::size_t chunkSize) {
    FEvents.clear();
    Clear();
    SetChunkSize(chunkSize);
    fuzzing::TInputStream input(data, size);
    try {
      const std::int64_t bytesRead = general ? ParseGeneral(input) : Parse(input);
      FEvents += "read " + std::to_string(bytesRead) + "\n";
    } catch (const ssruntime::ESpreadsheet& error) {
      FEvents += "error " + std::string(error.what()) + "\n";
    }
    return FEvents;
  }

 private:
  std::string FEvents;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Reading one byte at a time rescans long constructs often; keep the inputs moderate.
  if (size > 16384) return 0;
  for (const bool general : {false, true}) {
    TRecorder reader;
    const std::string whole =
        reader.Run(data, size, general, ssruntime::TXpgReadXML::kDefaultChunkSize);
    for (const std::size_t chunkSize : {std::size_t{1}, std::size_t{7}, std::size_t{64}}) {
      const std::string chunked = reader.Run(data, size, general, chunkSize);
      if (chunked != whole)
        fuzzing::Fail("the XML events depend on the read chunk size (" + std::to_string(chunkSize) +
                          (general ? ", general syntax)" : ")"),
                      whole, chunked);
    }
  }
  return 0;
}
