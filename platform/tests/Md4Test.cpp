#include "platform/Md4.h"

#include "platform/EPlatform.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(Md4, MatchesTheRfcTestSuiteInOneUpdateAndInPieces) {
  struct TCase {
    const char* input;
    const char* digest;
  };
  const TCase cases[] = {
      {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
      {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
      {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
      {"message digest", "d9130a8164549fe818874806e1c7014b"},
      {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "043f8582f241db351ce627e153e7f0e4"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "e33b4ddc9c38f2199c3e7b164fcc0536"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string input = c.input;
    EXPECT_EQ(Md4Hex(Md4(input.data(), input.size())), c.digest);
    TMD4Hash hash;
    hash.Initialize();
    for (const char byte : input) hash.Update(&byte, 1);
    EXPECT_EQ(Md4Hex(hash.Finish()), c.digest);
  }
}

TEST(Md4, RefusesUseBeforeInitialisationAndAfterFinish) {
  TMD4Hash hash;
  EXPECT_THROW(
      {
        try {
          hash.Update("a", 1);
        } catch (const EPlatform& error) {
          EXPECT_STREQ(error.what(), "Hash not initialized");
          throw;
        }
      },
      EPlatform);
  EXPECT_THROW(hash.Finish(), EPlatform);
  hash.Initialize();
  hash.Update("abc", 3);
  EXPECT_EQ(Md4Hex(hash.Finish()), "a448017aaf21d8525fc10ae87aa6729d");
  EXPECT_THROW(hash.Update("a", 1), EPlatform);
}

}  // namespace
}  // namespace platform
