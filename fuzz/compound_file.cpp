// The compound-file library: any bytes read as a compound file; a tree that reads is walked
// (every stream's bytes touched), written again and read back, and the two trees must be equal
// in every name, kind, CLSID, state bit, time and byte. Damaged files must end in the library's
// error, never in a crash, a hang or an allocation larger than the input. The same bytes read
// from a file, with the root's workbook streams left on disk, must give the same tree, the same
// stream bytes through the readers on disk and, for a damaged file, the same message. Read
// leaving damaged streams out, a whole file gives the same tree and a refused one either a
// message or a tree with streams left out.
#include "FuzzSupport.h"

#include "platform/CompoundFile.h"

#include <string>
#include <string_view>
#include <vector>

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

// The input read from a file as the workbook reader opens it: what it gives must match the read
// from memory (first, or the message of a damaged file).
void CompareWithFile(const std::uint8_t* data, std::size_t size, const std::string& first,
                     const std::string& message) {
  static const fuzzing::TMemoryFile file("fuzz_compound_file");
  file.Assign(data, size);
  const std::string& path = file.Path();
  const std::string prefix = "compound file \"" + path + "\": ";
  constexpr std::string_view kNames[] = {"Workbook", "Book"};
  std::vector<platform::TCfbStreamOnDisk> onDisk;
  std::string fromFile;
  try {
    platform::TCompoundFile read = platform::TCompoundFile::OpenFileLeaving(path, kNames, onDisk);
    // Put the bytes of the streams left on disk back into the tree, read through their readers.
    for (const platform::TCfbStreamOnDisk& stream : onDisk) {
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stream.Size()));
      if (stream.ReadAt(0, bytes.data(), bytes.size()) != bytes.size())
        fuzzing::Fail("a stream left on disk reads short", stream.Name());
      read.Root().Find(std::string_view(stream.Name()))->SetBytes(std::move(bytes));
    }
    fromFile = Describe(read);
  } catch (const platform::ECompoundFile& error) {
    const std::string text = error.what();
    if (message.empty()) fuzzing::Fail("the file is refused, the bytes were not", text);
    if (text.rfind(prefix, 0) != 0 || text.substr(prefix.size()) != message)
      fuzzing::Fail("the file is refused with another message", message, text);
    return;
  }
  if (!message.empty()) fuzzing::Fail("the file reads, the bytes were refused", message);
  if (fromFile != first) fuzzing::Fail("the file reads as another tree", first, fromFile);
}

}  // namespace

// The read that leaves damaged streams out (as the workbook reader opens files): a whole file
// reads as the strict read does, with nothing left out; a damaged one either ends in the
// library's error or reads with at least one stream left out; from memory and from a file alike.
void CompareLenient(const std::uint8_t* data, std::size_t size, const std::string& strict) {
  std::string tree;
  std::vector<std::string> damaged;
  try {
    tree = Describe(
        platform::TCompoundFile::Open(std::span<const std::uint8_t>(data, size), &damaged));
  } catch (const platform::ECompoundFile&) {
    if (!strict.empty()) fuzzing::Fail("a whole file is refused when damage may be left out");
    return;
  }
  if (!strict.empty() && (tree != strict || !damaged.empty()))
    fuzzing::Fail("a whole file reads otherwise when damage may be left out", strict, tree);
  if (strict.empty() && damaged.empty())
    fuzzing::Fail("a refused file reads whole when damage may be left out");
  static const struct TTempFile {
    std::string Path = "/tmp/fuzz_compound_file_lenient." + std::to_string(::getpid());
    ~TTempFile() { std::remove(Path.c_str()); }
  } temp;
  std::ofstream(temp.Path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  std::vector<platform::TCfbStreamOnDisk> onDisk;
  std::vector<std::string> damagedOnDisk;
  try {
    platform::TCompoundFile file =
        platform::TCompoundFile::OpenFileLeaving(temp.Path, {}, onDisk, &damagedOnDisk);
    if (Describe(file) != tree)
      fuzzing::Fail("the file reads as another tree when damage is left out");
  } catch (const platform::ECompoundFile& error) {
    fuzzing::Fail("the file is refused, the bytes were read leaving damage out", error.what());
  }
  if (damagedOnDisk.size() != damaged.size())
    fuzzing::Fail("the file leaves out other streams than the bytes");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string first;
  std::vector<std::uint8_t> written;
  try {
    const platform::TCompoundFile file =
        platform::TCompoundFile::Open(std::span<const std::uint8_t>(data, size));
    first = Describe(file);
    written = file.SaveToBytes();
  } catch (const platform::ECompoundFile& error) {
    // A damaged file is refused with a message.
    const std::string prefix = "compound file: ";
    CompareWithFile(data, size, {}, std::string(error.what()).substr(prefix.size()));
    CompareLenient(data, size, {});
    return 0;
  }
  CompareWithFile(data, size, first, {});
  CompareLenient(data, size, first);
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
