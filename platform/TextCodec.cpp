#include "platform/TextCodec.h"

#include "platform/EPlatform.h"
#include "platform/Utf16.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

constexpr const char* kAnsiCodeName = "WINDOWS-1252";

// An iconv descriptor that is closed on every path.
class TIconv {
 public:
  TIconv(const char* to, const char* from) : FHandle(iconv_open(to, from)) {
    if (FHandle == reinterpret_cast<iconv_t>(-1)) {
      throw EPlatform(std::string("Cannot convert from ") + from + " to " + to + ": " +
                      std::strerror(errno));
    }
  }
  ~TIconv() { iconv_close(FHandle); }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;
  iconv_t Handle() const { return FHandle; }

 private:
  iconv_t FHandle;
};

// Runs the converter over input, appending to out. onInvalid is called with the remaining input
// when a sequence cannot be converted; it appends its own replacement and returns how many input
// bytes to skip.
template <typename TOnInvalid>
void Convert(iconv_t handle, std::string_view input, std::string& out, TOnInvalid onInvalid) {
  iconv(handle, nullptr, nullptr, nullptr, nullptr);
  char buffer[4096];
  char* inPtr = const_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  while (inLeft > 0) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t result = iconv(handle, &inPtr, &inLeft, &outPtr, &outLeft);
    const int error = errno;
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    if (result != static_cast<std::size_t>(-1)) continue;
    if (error == E2BIG) continue;
    // EILSEQ, or EINVAL for an incomplete sequence at the end: replace and go on.
    const std::size_t skip = onInvalid(std::string_view(inPtr, inLeft), out);
    inPtr += skip;
    inLeft -= skip;
  }
  // A converter may hold back the last character (code page 1258 waits for a combining mark
  // that could follow it): the end of the input gives it out.
  char* outPtr = buffer;
  std::size_t outLeft = sizeof buffer;
  if (iconv(handle, nullptr, nullptr, &outPtr, &outLeft) != static_cast<std::size_t>(-1))
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
}

}  // namespace

struct TWindows1252Encoder::THandles {
  TIconv Converter{kAnsiCodeName, "UTF-8"};
};

TWindows1252Encoder::TWindows1252Encoder() : FHandles(std::make_unique<THandles>()) {}
TWindows1252Encoder::~TWindows1252Encoder() = default;

std::size_t TWindows1252Encoder::Append(std::string_view text, std::string& out) {
  std::size_t replaced = 0;
  Convert(FHandles->Converter.Handle(), text, out,
          [&replaced](std::string_view rest, std::string& target) {
            std::size_t pos = 0;
            DecodeUtf8(rest, pos);  // one whole character, or one bad byte
            target += '?';
            ++replaced;
            return pos;
          });
  return replaced;
}

std::string Utf8ToWindows1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  TWindows1252Encoder().Append(text, out);
  return out;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  const TIconv converter("UTF-8", kAnsiCodeName);
  Convert(converter.Handle(), bytes, out, [](std::string_view rest, std::string& target) {
    AppendUtf8(target, static_cast<unsigned char>(rest[0]));
    return std::size_t{1};
  });
  return out;
}

std::string CodePageToUtf8(int codePage, std::string_view bytes) {
  std::string name;
  if (codePage == 10000 || codePage == 32768)
    name = "MACINTOSH";
  else if (codePage > 0 && codePage != 1200 && codePage != 1252 && codePage != 367 &&
           codePage != 32769)
    name = "CP" + std::to_string(codePage);
  if (name.empty()) return Windows1252ToUtf8(bytes);
  const iconv_t handle = iconv_open("UTF-8", name.c_str());
  if (handle == reinterpret_cast<iconv_t>(-1)) return Windows1252ToUtf8(bytes);
  const std::unique_ptr<void, int (*)(iconv_t)> closer(handle, iconv_close);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  Convert(handle, bytes, out, [](std::string_view, std::string& target) {
    target += "\xEF\xBF\xBD";
    return std::size_t{1};
  });
  return out;
}

bool Utf8ToCodePage(int codePage, std::string_view text, std::string& out) {
  std::string name = kAnsiCodeName;
  if (codePage == 10000 || codePage == 32768)
    name = "MACINTOSH";
  else if (codePage > 0 && codePage != 1200 && codePage != 1252 && codePage != 367 &&
           codePage != 32769)
    name = "CP" + std::to_string(codePage);
  iconv_t handle = iconv_open(name.c_str(), "UTF-8");
  if (handle == reinterpret_cast<iconv_t>(-1)) {
    name = kAnsiCodeName;  // as the reader falls back
    handle = iconv_open(name.c_str(), "UTF-8");
    if (handle == reinterpret_cast<iconv_t>(-1))
      throw EPlatform(std::string("Cannot convert to ") + name + ": " + std::strerror(errno));
  }
  const std::unique_ptr<void, int (*)(iconv_t)> closer(handle, iconv_close);
  const bool ansi = name == kAnsiCodeName;
  bool whole = true;
  Convert(handle, text, out, [&](std::string_view rest, std::string& target) {
    std::size_t pos = 0;
    const char32_t code = DecodeUtf8(rest, pos);
    // The five bytes Windows-1252 leaves undefined read as the control characters of their
    // number (Windows1252ToUtf8): they go back as those bytes.
    if (ansi && (code == 0x81 || code == 0x8D || code == 0x8F || code == 0x90 || code == 0x9D)) {
      target += static_cast<char>(code);
      return pos;
    }
    whole = false;
    return rest.size();
  });
  return whole;
}

namespace {

bool IsValidUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    if (DecodeUtf8(text, pos) == 0xFFFD && text.substr(start, 3) != "\xEF\xBF\xBD") return false;
  }
  return true;
}

std::string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    units += static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  }
  std::string text = Utf16ToUtf8(units);
  if (bytes.size() % 2 != 0) AppendUtf8(text, 0xFFFD);  // a cut last unit is not dropped silently
  return text;
}

}  // namespace

std::string DecodeTextFile(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return SanitizeUtf8(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) return DecodeUtf16(bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return DecodeUtf16(bytes.substr(2), true);
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Windows1252ToUtf8(bytes);
}

}  // namespace platform
