#include "foundation/EFoundation.h"
#include "foundation/UDebugHelper.h"
#include "foundation/UFileLogAppender.h"
#include "foundation/ULog.h"
#include "foundation/UMemoryLogAppender.h"

#include "platform/Utf16.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <unistd.h>

namespace foundation {
namespace {

namespace fs = std::filesystem;

class TRecordingAppender : public TLogAppender {
 public:
  void Append(const std::string& line) override { Lines.push_back(line); }
  std::vector<std::string> Lines;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

fs::path TempDir(const std::string& name) {
  const fs::path dir =
      fs::temp_directory_path() / ("brannoch_log_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(Logger, LevelsFilterPerAppenderAndPrefixWithTab) {
  TLogger logger;
  std::vector<std::shared_ptr<TRecordingAppender>> appenders;
  for (std::uint8_t level = 0; level <= 3; ++level) {
    appenders.push_back(std::make_shared<TRecordingAppender>());
    appenders.back()->SetLevel(level);
    logger.AddAppender(appenders.back());
  }
  logger.Log(kLogWarn, "w");
  EXPECT_EQ(appenders[0]->Lines, std::vector<std::string>{"[warn]\tw"});
  EXPECT_EQ(appenders[2]->Lines.size(), 1u);
  EXPECT_TRUE(appenders[3]->Lines.empty());  // an error-level appender skips a warning

  struct TCase {
    std::uint8_t level;
    const char* line;
  };
  const TCase cases[] = {{0, "[debug]\tx"}, {1, "[info]\tx"},  {2, "[warn]\tx"},
                         {3, "[error]\tx"}, {4, "[fatal]\tx"}, {9, "[debug]\tx"}};
  for (const auto& c : cases) EXPECT_EQ(TLogger::FormatLine(c.level, "x"), c.line);
}

TEST(Logger, SameAppenderTwiceGetsEachLineTwiceAndRemoveDetachesAll) {
  TLogger logger;
  logger.Info("nobody listens");  // no appenders: accepted, nothing happens
  auto appender = std::make_shared<TRecordingAppender>();
  logger.AddAppender(appender);
  logger.AddAppender(appender);
  logger.Info("a");
  EXPECT_EQ(appender->Lines.size(), 2u);
  logger.RemoveAppender(appender.get());
  logger.Info("b");
  EXPECT_EQ(appender->Lines.size(), 2u);
}

TEST(Logger, AppenderReleasedByItsCreatorIsNotCalledAfterFree) {
  // The logger shares the appender: dropping the creator's reference must not leave the logger
  // calling freed memory (ASan reports it if it did).
  TLogger logger;
  auto appender = std::make_shared<TRecordingAppender>();
  const TRecordingAppender* raw = appender.get();
  logger.AddAppender(appender);
  appender.reset();
  logger.Info("still safe");
  EXPECT_EQ(raw->Lines.size(), 1u);
}

TEST(Log, RegistryIgnoresCaseAndGlobalFeedsTheDebugLog) {
  EXPECT_EQ(&TLog::GetLogger("GLOBAL"), &TLog::Global());
  EXPECT_NE(&TLog::GetLogger("cmdline"), &TLog::Global());
  TLog::Global().Debug("marker-line-for-debug-log");
  EXPECT_THAT(TDebugHelper::GetLog(),
              testing::HasSubstr("\t[debug]\tmarker-line-for-debug-log\r\n"));
  EXPECT_EQ(TDebugHelper::DebugLog()->MaxLength(), 524'288);
}

TEST(FileLogAppender, AppendsTimeStampedCrLfLinesWithoutTruncating) {
  const fs::path dir = TempDir("file");
  const fs::path file = dir / "run.log";
  auto appender = std::make_shared<TFileLogAppender>(file.string());
  TLogger logger;
  logger.AddAppender(appender);
  logger.Info("first");
  logger.Error("second\r\nwrapped");
  const std::string text = ReadFile(file);
  const std::regex pattern(
      "\\[\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}:\\d{3}\\] \\[info\\]\tfirst\r\n"
      "\\[\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}:\\d{3}\\] \\[error\\]\tsecond\r\nwrapped\r\n");
  EXPECT_TRUE(std::regex_match(text, pattern)) << text;
  fs::remove_all(dir);
}

TEST(FileLogAppender, FailingWriteDoesNotRaiseIntoTheCaller) {
  const std::string path = "/nonexistent-dir/sub/failing-write.log";
  auto appender = std::make_shared<TFileLogAppender>(path);
  auto sameFile = std::make_shared<TFileLogAppender>(path);
  auto after = std::make_shared<TRecordingAppender>();
  TLogger logger;
  logger.AddAppender(appender);
  logger.AddAppender(sameFile);
  logger.AddAppender(after);
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(logger.Error("one"));
  EXPECT_NO_THROW(logger.Error("two"));
  // Told once per process and file, as a command-line failure line, however many appenders
  // write to it; the appender after the failing ones still gets both lines.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "brannoch: Cannot open log file \"" + path + "\": No such file or directory\n");
  EXPECT_EQ(after->Lines.size(), 2u);
}

TEST(FileLogAppender, EmptyFileNameDropsLinesAndAppendLogLineThrowsOnBadPath) {
  TFileLogAppender appender("");
  EXPECT_NO_THROW(appender.Append("dropped"));
  EXPECT_NO_THROW(AppendLogLine("", "dropped"));
  EXPECT_THROW(AppendLogLine("/nonexistent-dir/x.log", "x"), EFoundation);
}

TEST(MemoryLogAppender, TrimsOnlyOnEvery1001stAppendToExactlyTheCap) {
  TMemoryLogAppender log;
  log.SetMaxLength(2000);
  const std::string line(100, 'x');
  for (int i = 0; i < 1000; ++i) log.Append(line);
  EXPECT_EQ(log.Lines().size(), 1000u);  // 1,000 appends: never cut, however long
  log.Append(line);                      // the 1,001st append runs the test
  const std::string text = log.GetText();
  EXPECT_EQ(text.size(), 2000u);
  EXPECT_EQ(log.Lines().front().substr(0, 6), "......");
  EXPECT_EQ(log.AppendCount(), 0);
}

TEST(MemoryLogAppender, ClearKeepsTheTrimCounterAndZeroCapGrowsFreely) {
  TMemoryLogAppender capped;
  capped.SetMaxLength(10);
  for (int i = 0; i < 500; ++i) capped.Append("a");
  capped.Clear();
  EXPECT_EQ(capped.AppendCount(), 500);
  TMemoryLogAppender unlimited;
  for (int i = 0; i < 2000; ++i) unlimited.Append("a");
  EXPECT_EQ(unlimited.Lines().size(), 2000u);
  EXPECT_EQ(unlimited.AppendCount(), 0);
}

TEST(MemoryLogAppender, CapCountsCharactersNotBytes) {
  TMemoryLogAppender log;
  log.SetMaxLength(1000);
  for (int i = 0; i < 1001; ++i) log.Append("\xC3\xA9\xC3\xA9\xC3\xA9");  // "ééé"
  const std::string text = log.GetText();
  EXPECT_EQ(platform::Utf16Length(text), 1000u);
}

}  // namespace
}  // namespace foundation
