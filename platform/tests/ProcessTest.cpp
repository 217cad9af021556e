#include "platform/EPlatform.h"
#include "platform/Process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace platform {
namespace {

using testing::StartsWith;

TEST(Process, KeepsOutputAndErrorsApartAndReportsTheStatus) {
  const TProgramResult result = RunProgram({"sh", "-c", "printf out; printf err >&2; exit 7"}, "");
  EXPECT_EQ(result.Output, "out");
  EXPECT_EQ(result.Errors, "err");
  EXPECT_EQ(result.ExitStatus, 7);
}

TEST(Process, LargeInputAndOutputAtOnceDoNotBlock) {
  // cat writes while it reads: with more than a pipe's buffer both ways, a runner that first
  // writes everything and only then reads would wait for ever.
  const std::string input(4 << 20, 'x');
  const TProgramResult result = RunProgram({"cat"}, input);
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(result.Output.size(), input.size());
  EXPECT_EQ(result.Output, input);
}

TEST(Process, AProgramThatReadsNothingNeitherBlocksNorKillsUs) {
  const TProgramResult result = RunProgram({"true"}, std::string(1 << 20, 'x'));
  EXPECT_EQ(result.ExitStatus, 0);
}

TEST(Process, AMissingProgramIsAnErrorNamingIt) {
  EXPECT_THAT(
      [] { RunProgram({"brannoch-no-such-program"}, ""); },
      testing::ThrowsMessage<EPlatform>(StartsWith("Cannot run brannoch-no-such-program. ")));
}

}  // namespace
}  // namespace platform
