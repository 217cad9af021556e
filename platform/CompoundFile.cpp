#include "platform/CompoundFile.h"

#include "platform/CompoundFile_p.h"
#include "platform/UnicodeCase.h"
#include "platform/Utf16.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

namespace platform {

namespace {

// Surrogates stay as they are: the format upper-cases code units, not characters.
char16_t UpperUnit(char16_t unit) {
  if (unit >= 0xD800 && unit <= 0xDFFF) return unit;
  const char32_t upper = UnicodeUpperChar(unit);
  return upper <= 0xFFFF ? static_cast<char16_t>(upper) : unit;
}

// FILETIME of now: 100-ns intervals since 1601-01-01.
std::uint64_t NowFileTime() {
  constexpr std::uint64_t kUnixEpochInFileTime = 116'444'736'000'000'000ULL;
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count() / 100;
  return kUnixEpochInFileTime + static_cast<std::uint64_t>(ticks);
}

void CheckNewName(const std::u16string& name, std::string_view utf8) {
  const std::string shown = "\"" + std::string(utf8) + "\"";
  if (name.empty()) throw ECompoundFile("compound file: an element name must not be empty");
  if (name.size() > kCfbMaxNameLength)
    throw ECompoundFile("compound file: the name " + shown + " is longer than 31 characters");
  if (name.find_first_of(u"/\\:!") != std::u16string::npos)
    throw ECompoundFile("compound file: the name " + shown + " holds one of / \\ : !");
}

}  // namespace

int CompareCfbNames(std::u16string_view left, std::u16string_view right) {
  if (left.size() != right.size()) return left.size() < right.size() ? -1 : 1;
  for (std::size_t i = 0; i < left.size(); ++i) {
    const char16_t a = UpperUnit(left[i]);
    const char16_t b = UpperUnit(right[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

namespace cfb {

std::string Quoted(const std::u16string& name) {
  return "\"" + Utf16ToUtf8(name) + "\"";
}

const std::u16string* TCfbTreeAccess::SortChildren(TCfbElement& storage) {
  auto& children = storage.FChildren;
  std::stable_sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
    return CompareCfbNames(a->FName, b->FName) < 0;
  });
  for (std::size_t i = 1; i < children.size(); ++i)
    if (CompareCfbNames(children[i - 1]->FName, children[i]->FName) == 0)
      return &children[i]->FName;
  return nullptr;
}

}  // namespace cfb

// --- Elements ------------------------------------------------------------------------------

TCfbElement::TCfbElement(TCfbKind kind, std::u16string name, TCfbElement* parent)
    : FKind(kind), FName(std::move(name)), FParent(parent) {}

std::string TCfbElement::Name() const {
  return Utf16ToUtf8(FName);
}

std::size_t TCfbElement::LowerBound(std::u16string_view name) const {
  const auto found = std::lower_bound(FChildren.begin(), FChildren.end(), name,
                                      [](const auto& child, std::u16string_view key) {
                                        return CompareCfbNames(child->FName, key) < 0;
                                      });
  return static_cast<std::size_t>(found - FChildren.begin());
}

TCfbElement* TCfbElement::Find(std::u16string_view name) const {
  const std::size_t index = LowerBound(name);
  if (index < FChildren.size() && CompareCfbNames(FChildren[index]->FName, name) == 0)
    return FChildren[index].get();
  return nullptr;
}

TCfbElement* TCfbElement::Find(std::string_view name) const {
  return Find(Utf8ToUtf16(name));
}

TCfbElement* TCfbElement::FindPath(std::string_view path) const {
  auto* element = const_cast<TCfbElement*>(this);
  while (!path.empty()) {
    if (!element->IsStorage()) return nullptr;
    const std::size_t slash = path.find('/');
    element = element->Find(path.substr(0, slash));
    if (element == nullptr) return nullptr;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return element;
}

TCfbElement& TCfbElement::Replace(TCfbKind kind, std::u16string name) {
  const std::size_t index = LowerBound(name);
  auto element = std::make_unique<TCfbElement>(kind, std::move(name), this);
  if (index < FChildren.size() && CompareCfbNames(FChildren[index]->FName, element->FName) == 0) {
    FChildren[index] = std::move(element);
    return *FChildren[index];
  }
  return **FChildren.insert(FChildren.begin() + static_cast<std::ptrdiff_t>(index),
                            std::move(element));
}

TCfbElement& TCfbElement::CreateChecked(TCfbKind kind, std::string_view name) {
  if (!IsStorage())
    throw ECompoundFile("compound file: stream " + cfb::Quoted(FName) + " cannot hold elements");
  std::u16string name16 = Utf8ToUtf16(name);
  CheckNewName(name16, name);
  return Replace(kind, std::move(name16));
}

TCfbElement& TCfbElement::CreateStorage(std::string_view name) {
  TCfbElement& storage = CreateChecked(TCfbKind::Storage, name);
  const std::uint64_t now = NowFileTime();
  storage.FCreationTime = now;
  storage.FModificationTime = now;
  return storage;
}

TCfbElement& TCfbElement::CreateStream(std::string_view name, std::vector<std::uint8_t> bytes) {
  TCfbElement& stream = CreateChecked(TCfbKind::Stream, name);
  stream.FBytes = std::move(bytes);
  return stream;
}

void TCfbElement::SetSource(std::uint64_t size, TStreamSource source) {
  if (!IsStream()) throw ECompoundFile("compound file: only a stream has bytes");
  FBytes.clear();
  FBytes.shrink_to_fit();
  FSource = std::move(source);
  FSourceSize = size;
}

void TCfbElement::ReadStream(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) const {
  if (offset > StreamSize() || count > StreamSize() - offset)
    throw ECompoundFile("compound file: a read past the end of stream " + cfb::Quoted(FName));
  if (count == 0) return;
  if (FSource)
    FSource(offset, buffer, count);
  else
    std::memcpy(buffer, FBytes.data() + offset, count);
}

TCfbElement& TCfbElement::OpenOrCreateStorage(std::string_view name) {
  if (TCfbElement* found = IsStorage() ? Find(name) : nullptr) {
    if (!found->IsStorage())
      throw ECompoundFile("compound file: " + cfb::Quoted(found->FName) +
                          " is a stream, not a storage");
    return *found;
  }
  return CreateStorage(name);
}

bool TCfbElement::Delete(std::string_view name) {
  const std::u16string name16 = Utf8ToUtf16(name);
  const std::size_t index = LowerBound(name16);
  if (index >= FChildren.size() || CompareCfbNames(FChildren[index]->FName, name16) != 0)
    return false;
  FChildren.erase(FChildren.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

void TCfbElement::CopyTo(TCfbElement& destination) const {
  if (!IsStorage() || !destination.IsStorage())
    throw ECompoundFile("compound file: only a storage can be copied into a storage");
  for (const TCfbElement* up = &destination; up != nullptr; up = up->FParent)
    if (up == this)
      throw ECompoundFile("compound file: storage " + cfb::Quoted(FName) +
                          " cannot be copied into itself");
  destination.FClsid = FClsid;
  destination.FStateBits = FStateBits;
  CopyChildrenTo(destination);
}

void TCfbElement::CopyChildrenTo(TCfbElement& destination) const {
  for (const auto& child : FChildren) {
    TCfbElement* target = destination.Find(std::u16string_view(child->FName));
    if (target == nullptr || !target->IsStorage() || !child->IsStorage())
      target = &destination.Replace(child->FKind, child->FName);
    target->FClsid = child->FClsid;
    target->FStateBits = child->FStateBits;
    target->FCreationTime = child->FCreationTime;
    target->FModificationTime = child->FModificationTime;
    if (child->IsStream()) {
      target->FBytes = child->FBytes;
      target->FSource = child->FSource;
      target->FSourceSize = child->FSourceSize;
    } else
      child->CopyChildrenTo(*target);
  }
}

// --- The file ------------------------------------------------------------------------------

TCompoundFile::TCompoundFile()
    : FRoot(std::make_unique<TCfbElement>(TCfbKind::Storage, u"Root Entry", nullptr)) {}
TCompoundFile::~TCompoundFile() = default;
TCompoundFile::TCompoundFile(TCompoundFile&&) noexcept = default;
TCompoundFile& TCompoundFile::operator=(TCompoundFile&&) noexcept = default;

bool TCompoundFile::IsCompoundFile(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= sizeof cfb::kSignature &&
         std::memcmp(bytes.data(), cfb::kSignature, sizeof cfb::kSignature) == 0;
}

bool TCompoundFile::IsCompoundFileAt(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::uint8_t head[sizeof cfb::kSignature];
  const std::size_t count = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  return IsCompoundFile(std::span<const std::uint8_t>(head, count));
}

std::vector<std::uint8_t> TCompoundFile::SaveToBytes() const {
  std::vector<std::uint8_t> bytes;
  Save([&](const std::uint8_t* data, std::size_t size) {
    bytes.insert(bytes.end(), data, data + size);
  });
  return bytes;
}

void TCompoundFile::SaveToFile(const std::string& path) const {
  const auto fail = [&](const char* what, int error) {
    throw ECompoundFile(std::string(what) + " \"" + path + "\". " + std::strerror(error));
  };
  // Until it is closed without error, the file is removed again: a failed write leaves no
  // half-written file behind.
  struct TOutput {
    std::FILE* File;
    const std::string& Path;
    ~TOutput() {
      if (File == nullptr) return;
      std::fclose(File);
      std::error_code ignored;
      std::filesystem::remove(Path, ignored);
    }
  } output{std::fopen(path.c_str(), "wb"), path};
  if (output.File == nullptr) fail("Cannot create file", errno);
  Save([&](const std::uint8_t* data, std::size_t size) {
    if (std::fwrite(data, 1, size, output.File) != size) fail("Cannot write file", errno);
  });
  if (std::fflush(output.File) != 0) fail("Cannot write file", errno);
  std::FILE* file = std::exchange(output.File, nullptr);
  if (std::fclose(file) != 0) {
    const int error = errno;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    fail("Cannot write file", error);
  }
}

}  // namespace platform
