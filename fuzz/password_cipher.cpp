// The decoder of stored passwords (the "Password" of a saved logon or a session's [SourceDB]):
// any text read as the hexadecimal cipher decodes, or is refused with the library's message;
// any bytes decode as cipher bytes under any key. Whatever password the encoder takes (the
// characters up to U+00FF, not ending in U+0000), the decoder gives back.
#include "FuzzSupport.h"

#include "database/DESUnit.h"
#include "database/EDatabase.h"
#include "database/UCryptUtil.h"

#include "platform/Utf16.h"

#include <string>
#include <string_view>

namespace {

// A password made of the input's bytes, each the character of that code; U+0000 becomes U+0001.
std::string PasswordOf(std::string_view bytes) {
  std::string plain;
  for (const char byte : bytes) {
    const auto code = static_cast<unsigned char>(byte);
    platform::AppendUtf8(plain, code == 0 ? 1 : code);
  }
  return plain;
}

void CheckRoundTrip(const std::string& plain, const std::string& key) {
  const std::string hex = database::DesEncryptToHex(plain, key);
  if (hex.size() % 16 != 0) fuzzing::Fail("the cipher is no whole 8-byte blocks", hex);
  const std::string back = database::DesDecryptFromHex(hex, key);
  if (back != plain) fuzzing::Fail("a password does not decode to itself", plain, back);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(fuzzing::AsText(data, size));
  try {
    (void)database::DecryptPassword(text);
  } catch (const database::EDatabase& error) {
    if (std::string_view(error.what()) != "Error: not a Hex String")
      fuzzing::Fail("a cipher text is refused with another message", error.what());
  }
  try {
    (void)database::HexToInt(text);
  } catch (const database::EDatabase&) {
    // not a hexadecimal text
  }
  const std::string key = text.substr(0, 8);
  (void)database::DesDecryptText(text, key);

  const std::string plain = PasswordOf(text);
  CheckRoundTrip(plain, key);
  const std::string stored = database::EncryptPassword(plain);
  if (database::DecryptPassword(stored) != plain)
    fuzzing::Fail("a stored password does not decode to itself", plain);
  return 0;
}
