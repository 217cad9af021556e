// The compound-file library: any bytes read as a compound file; a tree that reads is walked
// (every stream's bytes touched), written again and read back, and the two trees must be equal
// in every name, kind, CLSID, state bit, time and byte. Damaged files must end in the library's
// error, never in a crash, a hang or an allocation larger than the input.
#include "FuzzSupport.h"

#include "platform/CompoundFile.h"

#include <string>

namespace {

// Names as stored (UTF-16, so unpaired surrogates count), properties and bytes of every element.
void Describe(const platform::TCfbElement& storage, std::string& out) {
  for (std::size_t i = 0; i < storage.Count(); ++i) {
    const platform::TCfbElement& element = storage.Child(i);
    for (const char16_t unit : element.NameUtf16()) out += std::to_string(unit) + ",";
    out += element.IsStorage() ? " storage" : " stream";
    for (const std::uint8_t byte : element.Clsid()) out += " " + std::to_string(byte);
    out += " " + std::to_string(element.StateBits()) + " " +
           std::to_string(element.CreationTime()) + " " +
           std::to_string(element.ModificationTime()) + " " +
           std::string(element.Bytes().begin(), element.Bytes().end()) + "\n";
    if (element.IsStorage()) {
      out += "{\n";
      Describe(element, out);
      out += "}\n";
    }
  }
}

std::string Describe(const platform::TCompoundFile& file) {
  std::string out;
  for (const std::uint8_t byte : file.Root().Clsid()) out += std::to_string(byte) + " ";
  out += std::to_string(file.Root().StateBits()) + "\n";
  Describe(file.Root(), out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string first;
  std::vector<std::uint8_t> written;
  try {
    const platform::TCompoundFile file =
        platform::TCompoundFile::Open(std::span<const std::uint8_t>(data, size));
    first = Describe(file);
    written = file.SaveToBytes();
  } catch (const platform::ECompoundFile&) {
    return 0;  // a damaged file is refused with a message
  }
  if (written.size() % 512 != 0) fuzzing::Fail("the written file is not whole sectors");
  try {
    const std::string second = Describe(platform::TCompoundFile::Open(written));
    if (second != first)
      fuzzing::Fail("the tree changed when written and read again", first, second);
  } catch (const platform::ECompoundFile& error) {
    fuzzing::Fail("a written file does not read back", error.what());
  }
  return 0;
}
