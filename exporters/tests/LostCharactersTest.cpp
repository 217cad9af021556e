// Characters an "ANSI" (Windows-1252) text output cannot hold become "?": every writer of text
// says so in the run's log, once per column, with the number of values written so.
#include "exporters/UHtmlExportOptions.h"
#include "exporters/UJsonExportOptions.h"
#include "exporters/USqlExportOptions.h"
#include "exporters/UTxtExportOptions.h"
#include "exporters/UXmlExportOptions.h"

#include "WriterTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace exporters {
namespace {

using ::testing::ElementsAre;
using testing::TCmdLineLogCapture;
using testing::TTempFolder;

const std::string kJapanese = "\xE6\x97\xA5\xE6\x9C\xAC";  // two characters Windows-1252 lacks
const std::string kEmoji = "\xF0\x9F\x98\x80";
const std::string kLatin = "M\xC3\xBCller \xE2\x82\xAC";  // ü and the euro sign: both fit

std::unique_ptr<conversion::TFileExportOptions> TextOptions() {
  auto options = std::make_unique<TTxtExportOptions>();
  options->SetDelimiter(",");
  return options;
}

struct TKind {
  const char* Name;
  std::function<std::unique_ptr<conversion::TFileExportOptions>()> Make;
};

std::unique_ptr<conversion::TFileExportOptions> SqlOptions() {
  auto options = std::make_unique<TSqlExportOptions>();
  options->SetDBType("PostgreSQL");
  options->SetDestTable("T");
  return options;
}

// Runs the writer of the options in the encoding over ID, NAME and NOTE: row 1 and row 3 are
// written, row 2 is begun and given up (as a row error does) after its NAME.
std::string RunWithLosses(conversion::TFileExportOptions& options, const TTempFolder& folder,
                          const std::string& encoding) {
  options.CreateWriter();
  conversion::TFileWriter& writer = *options.Writer();
  writer.SetFileName(folder.File("out"));
  writer.SetEncoding(encoding);
  options.SetColumnLists({"ID", "NAME", "NOTE"}, {}, {}, {});
  options.ConfigureWriter();
  conversion::TTableStruct source;
  source.SetFieldNames({"ID", "NAME", "NOTE"});
  source.SetTableName("T");
  writer.InitBySourceTableStruct(source);
  writer.BeforeWork();
  writer.BeginRecord();
  for (const auto& [column, value] :
       std::vector<std::pair<int, std::string>>{{0, "1"}, {1, kJapanese}, {2, kEmoji}}) {
    writer.SetValue(column, value);
  }
  writer.Write();
  writer.BeginRecord();
  writer.SetValue(0, "2");
  writer.SetValue(1, kEmoji);
  writer.BeginRecord();
  for (const auto& [column, value] :
       std::vector<std::pair<int, std::string>>{{0, "3"}, {1, "a" + kJapanese}, {2, kLatin}}) {
    writer.SetValue(column, value);
  }
  writer.Write();
  writer.AfterWork();
  return TTempFolder::Read(folder.File("out"));
}

TEST(LostCharacters, EveryTextWriterLogsEachColumnOnceWithItsCount) {
  const TKind kinds[] = {
      {"text", TextOptions},
      {"JSON", [] { return std::make_unique<TJsonExportOptions>(); }},
      {"XML", [] { return std::make_unique<TXmlExportOptions>(); }},
      {"HTML", [] { return std::make_unique<THtmlExportOptions>(); }},
      {"SQL", SqlOptions},
  };
  for (const TKind& kind : kinds) {
    SCOPED_TRACE(kind.Name);
    const TTempFolder folder;
    const TCmdLineLogCapture log;
    const auto options = kind.Make();
    const std::string file = RunWithLosses(*options, folder, "ANSI");
    EXPECT_NE(file.find("M\xFCller \x80"), std::string::npos) << file;
    EXPECT_NE(file.find("a??"), std::string::npos) << file;
    EXPECT_THAT(log.Lines(),
                ElementsAre("[warn]\tColumn NAME: characters that ANSI (Windows-1252) cannot "
                            "hold were written as \"?\" in 2 values",
                            "[warn]\tColumn NOTE: characters that ANSI (Windows-1252) cannot "
                            "hold were written as \"?\" in 1 value"));
  }
}

TEST(LostCharacters, EncodingsThatHoldEveryCharacterLogNothing) {
  for (const char* encoding : {"UTF-8", "UTF-8 + BOM", "Unicode", "Unicode Big Endian"}) {
    SCOPED_TRACE(encoding);
    const TTempFolder folder;
    const TCmdLineLogCapture log;
    RunWithLosses(*TextOptions(), folder, encoding);
    EXPECT_TRUE(log.Lines().empty());
  }
}

}  // namespace
}  // namespace exporters
