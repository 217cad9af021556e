#include "platform/Md4.h"

#include "platform/EPlatform.h"

#include <nettle/md4.h>

namespace platform {

struct TMD4Hash::TState {
  md4_ctx Context;
};

TMd4Digest Md4(const void* data, std::size_t size) {
  TMD4Hash hash;
  hash.Initialize();
  hash.Update(data, size);
  return hash.Finish();
}

std::string Md4Hex(const TMd4Digest& digest) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * digest.size());
  for (const std::uint8_t byte : digest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

TMD4Hash::TMD4Hash() = default;
TMD4Hash::~TMD4Hash() = default;

void TMD4Hash::Initialize() {
  FState = std::make_unique<TState>();
  md4_init(&FState->Context);
}

void TMD4Hash::Update(const void* data, std::size_t size) {
  if (!FState) throw EPlatform("Hash not initialized");
  md4_update(&FState->Context, size, static_cast<const std::uint8_t*>(data));
}

TMd4Digest TMD4Hash::Finish() {
  if (!FState) throw EPlatform("Hash not initialized");
  TMd4Digest digest{};
  md4_digest(&FState->Context, digest.size(), digest.data());
  FState.reset();
  return digest;
}

}  // namespace platform
