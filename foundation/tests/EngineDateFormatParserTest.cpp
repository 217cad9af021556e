#include "foundation/UDateFormatParser.h"

#include "foundation/UDataTypeUtil.h"
#include "foundation/URttiUtil.h"
#include "foundation/tests/TestLocale.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>

namespace foundation {
namespace {

std::unique_ptr<TDateFormatParser> Create(const std::string& engine) {
  return TRttiUtil::CreateAs<TDateFormatParser>(EngineClassName(engine, "DateFormatParser"));
}

TEST(EngineDateFormatParser, AllEightAreCreatedByName) {
  for (const char* engine :
       {"DB2", "Oracle", "Postgres", "Mysql", "MsSql", "Access", "DBF", "Sqlite"}) {
    SCOPED_TRACE(engine);
    const auto parser = Create(engine);
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(parser->FormatChoices().front(), "Auto Detect");
  }
  EXPECT_NE(dynamic_cast<TDateFormatParser*>(Create("SQL Server").get()), nullptr);
}

TEST(EngineDateFormatParser, ToEngineFormat) {
  struct TCase {
    const char* engine;
    const char* format;
    const char* expected;
  };
  const TCase cases[] = {
      {"DB2", "yyyy-mm-dd hh24:mi:ss.fffffffff", "YYYY-MM-DD HH24:MI:SS.FF9"},
      {"DB2", "yyyy-mm-dd hh24:mi:ss.ffffff", "YYYY-MM-DD HH24:MI:SS.FF6"},
      {"DB2", "dd/mon/yyyy:hh24:mi:ss TZR", "DD/MON/YYYY:HH24:MI:SS TZR"},
      {"DB2", "Excel DateTime", "EXCEL DATETIME"},
      {"Oracle", "yyyy-mm-ddThh24:mi:ss.fffZ", "YYYY-MM-DD\"T\"HH24:MI:SS.FF3\"Z\""},
      {"Oracle", "yyyy-mm-dd hh24:mi:ssTZR", "YYYY-MM-DD HH24:MI:SSTZH:TZM"},
      {"Oracle", "Excel Time", "EXCEL TIME"},
      {"Postgres", "yyyy-mm-dd hh24:mi:ss.ff", "YYYY-MM-DD HH24:MI:SS.MS"},
      {"Postgres", "yyyy-mm-dd hh24:mi:ss.ffffff", "YYYY-MM-DD HH24:MI:SS.US"},
      {"Postgres", "yyyy-mm-ddThh24:mi:ssTZR", "YYYY-MM-DD\"T\"HH24:MI:SSTZR"},
      {"Mysql", "hh24:mi:ss AM", "%H:%i:%s %p"},
      {"Mysql", "yyyy-mm-dd hh24:mi:ss.ffffff", "%Y-%m-%d %H:%i:%s.%f"},
      {"Mysql", "mon dd, yyyy", "%M %d, %Y"},
      {"MsSql", "yyyy-mm-dd hh24:mi:ss.fff", "yyyy-mm-dd hh:mi:ss.nnn"},
      {"Access", "yyyy-mm-dd hh24:mi:ss.fff", "yyyy-mm-dd hh:mi:ss.nnn"},
      {"DBF", "dd.mm.yyyy hh24:mi:ss", "dd.mm.yyyy hh:mi:ss"},
      {"Sqlite", "dy, dd mon yyyy hh24:mi:ss TZR", "dy, dd mon yyyy hh24:mi:ss TZR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.engine) + ": " + c.format);
    EXPECT_EQ(Create(c.engine)->ToEngineFormat(c.format), c.expected);
  }
}

TEST(EngineDateFormatParser, ToEngineFormatEx) {
  struct TCase {
    const char* engine;
    const char* format;
    TFieldType type;
    std::string expected;
  };
  const std::string toDate =
      "TO_DATE(to_char(TO_TIMESTAMP(ParamName,'YYYY-MM-DD HH24:MI:SS.FF3'),"
      "'YYYY-MM-DD HH24:MI:SS'),'YYYY-MM-DD HH24:MI:SS')";
  const std::string zoned = "TO_TIMESTAMP_TZ(ParamName,'YYYY-MM-DD HH24:MI:SSTZH:TZM')";
  const TCase cases[] = {
      {"DB2", "DD/MON/YYYY:HH24:MI:SS TZR", TFieldType::ftDateTime, "DD/MON/YYYY:HH24:MI:SS"},
      {"DB2", "EXCEL DATETIME", TFieldType::ftDateTime, "YYYY-MM-DD HH24:MI:SS"},
      {"DB2", "ISODATE", TFieldType::ftDateTime, "YYYY-MM-DD HH24:MI:SS.FF3"},
      {"DB2", "YYYY-MM-DDTHH24:MI:SSZ", TFieldType::ftDateTime, "YYYY-MM-DD HH24:MI:SS"},
      // The T of "UTC" is no date-time separator.
      {"DB2", "YYYY-MM-DD HH24:MI:SS UTC", TFieldType::ftDateTime, "YYYY-MM-DD HH24:MI:SS"},
      {"Oracle", "YYYY-MM-DD HH24:MI:SS.FF3", TFieldType::ftDateTime, toDate},
      {"Oracle", "YYYY-MM-DD HH24:MI:SS.FF3", TFieldType::ftTimeStamp, "YYYY-MM-DD HH24:MI:SS.FF3"},
      {"Oracle", "YYYY-MM-DD HH24:MI:SSTZH:TZM", TFieldType::ftTimeStampOffset,
       "YYYY-MM-DD HH24:MI:SSTZH:TZM"},
      {"Oracle", "YYYY-MM-DD HH24:MI:SSTZH:TZM", TFieldType::ftDateTime,
       "TO_DATE(to_char(" + zoned + ",'YYYY-MM-DD HH24:MI:SS'),'YYYY-MM-DD HH24:MI:SS')"},
      {"Oracle", "EXCEL DATE", TFieldType::ftDate, "YYYY-MM-DD"},
      {"Postgres", "YYYY-MM-DD HH24:MI:SSTZR", TFieldType::ftDateTime, "YYYY-MM-DD HH24:MI:SS"},
      {"Postgres", "EXCEL TIME", TFieldType::ftTime, "HH24:MI:SS"},
      {"Mysql", "yyyy/mm/dd AM hh:mi:ss", TFieldType::ftDateTime, "%Y/%m/%d %h:%i:%s %p"},
      {"Mysql", "dy, dd mon yyyy", TFieldType::ftDate, "%d %M %Y"},
      {"Mysql", "Excel DateTime", TFieldType::ftDateTime, "%Y-%m-%d %H:%i:%s"},
      {"MsSql", "yyyy-mm-dd hh:mi:ss", TFieldType::ftDateTime, "yyyy-mm-dd hh:mi:ss"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.engine) + ": " + c.format);
    const auto parser = Create(c.engine);
    EXPECT_EQ(parser->ToEngineFormatEx(c.format, c.type), c.expected);
  }
}

TEST(EngineDateFormatParser, PrepareValueRewritesWhatTheEngineCannotRead) {
  struct TCase {
    const char* engine;
    const char* format;
    const char* value;
    const char* expected;
  };
  const TCase cases[] = {
      {"DB2", "yyyy-mm-ddThh24:mi:ss.fffZ", "2020-01-05T10:20:30.123Z", "2020-01-05 10:20:30.123"},
      {"DB2", "YYYY-MM-DD HH24:MI:SS UTC", "2020-01-05 10:20:30 UTC", "2020-01-05 10:20:30"},
      {"DB2", "ISODATE", "ISODate(\"2020-01-05T10:20:30.123+02:00\")", "2020-01-05 10:20:30.123"},
      {"DB2", "detect per record", "2020-01-05T10:20:30", "2020-01-05 10:20:30"},
      {"Access", "yyyymmdd", "20200105", "2020-01-05"},
      {"Access", "yyyymmdd", "2020015", "2020015"},
      {"Access", "yyyymm", "202001", "2020-01-01"},
      {"Access", "dd mon yy", "05 Jan 20", "20 jan 05"},  // then the month word in English
      {"Access", "yyyy-mm-ddThh24:mi:ss.fff", "2020-01-05T10:20:30.123", "2020-01-05 10:20:30"},
      {"Access", "dy mon dd hh24:mi:ss TZR yyyy", "Sun Jan 05 10:20:30 +0200 2020",
       "jan 05  2020 10:20:30"},
      {"DBF", "dd.mm.yyyy hh24:mi:ss", "05.01.2020 10:20:30", "2020-01-05 10:20:30"},
      {"DBF", "yyyy-mm-dd-hh24.mi.ss.ffffff", "2020-01-05-10.20.30.123456", "2020-01-05 10.20.30"},
      {"MsSql", "dd/mm/yy", "05/01/20", "01-05-2020"},
      {"MsSql", "yyyy:mm:dd hh24:mi:ss", "2020:01:05 10:20:30", "2020-01-05 10:20:30"},
      {"MsSql", "dd/mm/yyyy", "05/01/2020", "2020-01-05"},
      {"MsSql", "dd/mm/yyyy", "5/1/2020", "2020-1-5"},  // one-digit parts stay whole
      {"MsSql", "dd mon yyyy", "05 Jan 2020", "2020-1-05"},
      {"MsSql", "yyyy-mm-dd-hh24.mi.ss.ffffff", "2020-01-05-10.20.30.123456",
       "2020-01-05 10:20:30.123456"},
      // Day names and zones go in the rewrite; the date and the time arrive whole.
      {"MsSql", "dy, dd mon yyyy", "Sun, 05 Jan 2020", "2020-1-05"},
      {"MsSql", "dy, dd mon yyyy hh24:mi:ss TZR", "Sun, 05 Jan 2020 10:20:30 +0200",
       "2020-1-05 10:20:30 "},
      {"MsSql", "dy mon dd yyyy hh24:mi:ss GMTTZR", "Sun Jan 05 2020 10:20:30 GMT+0200",
       "2020-1-05 10:20:30 "},
      {"MsSql", "dy mon dd hh24:mi:ss TZR yyyy", "Sun Jan 05 10:20:30 +0200 2020",
       "2020-1-05 10:20:30"},
      {"Mysql", "yyyy-mm-dd hh24:mi:ss.fffffff", "2020-01-05 10:20:30.9876543",
       "2020-01-05 10:20:30.987654"},
      {"Mysql", "yyyy/mm/dd AM hh:mi:ss", "2020/01/05 PM 03:04:05", "2020/01/05 03:04:05 PM"},
      {"Mysql", "dy, dd mon yyyy", "Sun, 05 Jan 2020", "05 jan 2020"},
      {"Oracle", "yyyy-mm-dd hh24:mi:ss.fffffff TZR", "2020-01-05 10:20:30.9876543 +02:00",
       "2020-01-05 10:20:30.987654 +02:00"},
      {"Oracle", "yyyy-mm-dd hh24:mi:ss.fffffff", "2020-01-05 10:20:30.9876543",
       "2020-01-05 10:20:30.987654"},
      {"Postgres", "yyyy-mm-dd hh24:mi:ssTZR", "2020-01-05 10:20:30+02:00", "2020-01-05 10:20:30"},
      {"Sqlite", "dd/mm/yyyy", "05/01/2020", "2020-01-05"},
      {"Sqlite", "mm/dd/yyyy", "1/5/2020",
       "2020-01-05"},  // zero-padded: SQLite reads no other form
      {"Sqlite", "hh24:mi:ss", "10:20:30", "10:20:30"},
      {"Sqlite", "mm/dd/yyyy hh:mi:ss AM", "01/05/2020 03:04:05 PM", "2020-01-05 15:04:05"},
      {"Sqlite", "dd mon yyyy hh24:mi:ss:fff", "05 Jan 2020 10:20:30:123",
       "2020-01-05 10:20:30.123"},
      {"Sqlite", "yyyymm", "202001", "202001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.engine) + ": " + c.value + " as " + c.format);
    EXPECT_EQ(Create(c.engine)->PrepareValue(c.value, c.format), c.expected);
  }
}

// Every engine that reads a zone cuts it from the end of the value, and only a zone: the value's
// own seconds, minutes and fraction and a date's day are kept whether a zone follows or not.
TEST(EngineDateFormatParser, PrepareValueCutsTheZoneAndNothingElse) {
  struct TCase {
    const char* format;
    const char* value;
    const char* expected;  // as DB2 prepares it
  };
  constexpr const char* kTzr = "yyyy-mm-dd hh24:mi:ssTZR";
  const TCase cases[] = {
      {kTzr, "2020-01-05 10:20:30", "2020-01-05 10:20:30"},
      {kTzr, "2020-01-05 10:20", "2020-01-05 10:20"},
      {kTzr, "2020-01-05", "2020-01-05"},
      {kTzr, "2020-01-05 10:20:30+02:00", "2020-01-05 10:20:30"},
      {kTzr, "2020-01-05 10:20:30-0530", "2020-01-05 10:20:30"},
      {kTzr, "2020-01-05 10:20:30+02", "2020-01-05 10:20:30"},
      {kTzr, "2020-01-05 10:20:30 -05:00", "2020-01-05 10:20:30 "},
      {kTzr, "2020-01-05 10:20:30 0200", "2020-01-05 10:20:30 "},
      {kTzr, "2020-01-05 10:20:30 UTC+01", "2020-01-05 10:20:30 "},
      {"yyyy-mm-ddThh24:mi:ss.fffTZR", "2020-01-05T10:20:30.123-02:00", "2020-01-05 10:20:30.123"},
      {"yyyy-mm-ddThh24:mi:ss.fffTZR", "2020-01-05T10:20:30.123", "2020-01-05 10:20:30.123"},
      {"yyyy-mm-dd hh24:mi:ss.fffffff TZR", "2020-01-05 10:20:30.1234567",
       "2020-01-05 10:20:30.1234567"},
      {"dd/mon/yyyy:hh24:mi:ss TZR", "05/Jan/2020:10:20:30", "05/jan/2020:10:20:30"},
      {"dd/mon/yyyy:hh24:mi:ss TZR", "05/Jan/2020:10:20:30 +0200", "05/jan/2020:10:20:30 "},
      {"dy, dd mon yyyy hh24:mi:ss TZR", "Sun, 05 Jan 2020 10:20:30 GMT",
       "Sun, 05 jan 2020 10:20:30 "},
      {"ISODATE", "ISODate(\"2020-01-05T10:20:30\")", "2020-01-05 10:20:30"},
      {"ISODATE", "ISODate(\"2020-01-05T10:20:30.123\")", "2020-01-05 10:20:30.123"},
      {"ISODATE", "ISODate(\"2020-01-05T10:20:30.123Z\")", "2020-01-05 10:20:30.123"},
      {"ISODATE", "ISODate(\"2020-01-05T10:20:30-05:00\")", "2020-01-05 10:20:30"},
      {"ISODATE", "ISODate(\"2020-01-05\")", "2020-01-05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.value + "' as " + c.format);
    EXPECT_EQ(Create("DB2")->PrepareValue(c.value, c.format), c.expected);
  }

  // The other engines that cut zones: each keeps its own T, day name or month word.
  struct TOtherCase {
    const char* engine;
    const char* format;
    const char* value;
    const char* expected;
  };
  const TOtherCase others[] = {
      {"Postgres", kTzr, "2020-01-05 10:20:30", "2020-01-05 10:20:30"},
      {"Postgres", kTzr, "2020-01-05 10:20:30-05:00", "2020-01-05 10:20:30"},
      {"Postgres", "ISODATE", "ISODate(\"2020-01-05T10:20:30.123\")", "2020-01-05T10:20:30.123"},
      {"Postgres", "ISODATE", "ISODate(\"2020-01-05\")", "2020-01-05"},
      {"Postgres", "dy mon dd hh24:mi:ss TZR yyyy", "Sun Jan 05 10:20:30 +0200 2020",
       "Sun jan 05 10:20:30 +0200 2020"},
      {"MsSql", kTzr, "2020-01-05 10:20:30", "2020-01-05 10:20:30"},
      {"MsSql", kTzr, "2020-01-05 10:20:30+02:00", "2020-01-05 10:20:30"},
      {"MsSql", "ISODATE", "ISODate(\"2020-01-05T10:20:30\")", "2020-01-05T10:20:30"},
      {"MsSql", "dy, dd mon yyyy hh24:mi:ss TZR", "Sun, 05 Jan 2020 10:20:30",
       "2020-1-05 10:20:30"},
      {"Mysql", kTzr, "2020-01-05 10:20:30", "2020-01-05 10:20:30"},
      {"Mysql", kTzr, "2020-01-05 10:20:30 +02:00", "2020-01-05 10:20:30 "},
      {"Mysql", "ISODATE", "ISODate(\"2020-01-05T10:20:30.123+02:00\")", "2020-01-05T10:20:30.123"},
      // Seven fraction digits: the zone goes, then the seventh digit; the six are all kept.
      {"Mysql", "yyyy-mm-dd hh24:mi:ss.fffffff TZR", "2020-01-05 10:20:30.1234567 +02:00",
       "2020-01-05 10:20:30.123456"},
      {"Mysql", "yyyy-mm-dd hh24:mi:ss.fffffff TZR", "2020-01-05 10:20:30.1234567",
       "2020-01-05 10:20:30.123456"},
      {"Access", kTzr, "2020-01-05 10:20:30", "2020-01-05 10:20:30"},
      {"Access", kTzr, "2020-01-05 10:20:30-0530", "2020-01-05 10:20:30"},
      {"Access", "yyyy:mm:dd hh24:mi:ssTZR", "2020:01:05 10:20:30", "2020-01-05 10:20:30"},
      {"Access", "ISODATE", "ISODate(\"2020-01-05\")", "2020-01-05"},
  };
  for (const auto& c : others) {
    SCOPED_TRACE(std::string(c.engine) + ": '" + c.value + "' as " + c.format);
    EXPECT_EQ(Create(c.engine)->PrepareValue(c.value, c.format), c.expected);
  }
}

// One parser per engine takes the whole list in order, as a writer's column does, and each value
// also goes through a parser of its own: what a value becomes may not depend on the values and
// formats before it. Numeric values are left whole unless the format wraps or zones them.
TEST(EngineDateFormatParser, PrepareValueIsTheSameForEveryValueOfARun) {
  struct TCase {
    const char* engine;
    const char* format;
    const char* value;
    const char* expected;
  };
  const TCase cases[] = {
      {"DB2", "YYYY-MM-DD", "2020-01-05", "2020-01-05"},
      {"DB2", "YYYY-MM-DD", "2020-02-30", "2020-02-30"},  // no real date: the engine says so
      {"DB2", "YYYY-MM-DD", "2020-13-45", "2020-13-45"},
      {"DB2", "YYYY-MM-DD", "", ""},
      {"DB2", "YYYY-MM-DD HH24:MI:SS", "   ", "   "},
      {"DB2", "DD/MM/YY", "05/01/20", "05/01/20"},
      {"DB2", "DD.MM.YYYY", "05.01.2020", "05.01.2020"},
      {"DB2", "YYYY-MM-DD HH24:MI:SS", "2020-01-05 24:00:00", "2020-01-05 24:00:00"},
      {"DB2", "YYYY-MM-DD HH24:MI:SS.FF6", "2020-01-01 10:20:30.123456",
       "2020-01-01 10:20:30.123456"},
      // Digits alone, but the format says a zone ends the value, or that it is wrapped.
      {"DB2", "YYYY-MM-DD HH24:MI:SS TZR", "2020-01-05 10:20:30-02:00", "2020-01-05 10:20:30"},
      {"DB2", "YYYY-MM-DD HH24:MI:SS TZR", "2020-01-05 10:20:30 02", "2020-01-05 10:20:30 "},
      {"DB2", "ISODATE", "2020-01-05", ""},
      {"DB2", "YYYY-MM-DD", "2020-01-05", "2020-01-05"},  // the format before, once more
      {"DB2", "YYYY-MM-DD HH24:MI:SS UTC", "2020-01-05 10:20:30 UTC", "2020-01-05 10:20:30"},
      {"DB2", "yyyy-mm-ddThh24:mi:ss.fffZ", "2020-01-05T10:20:30.123Z", "2020-01-05 10:20:30.123"},
      {"DB2", "YYYY-MM-DD", "2020-01-05T00:00", "2020-01-05 00:00"},
      {"DB2", "DD MON YYYY", "05 Jan 2020", "05 jan 2020"},
      {"DB2", "DD MON YYYY", "05 01 2020", "05 01 2020"},
      {"DB2", "MM/DD/YYYY HH:MI:SS AM", "01/05/2020 03:04:05 PM", "01/05/2020 03:04:05 PM"},
      {"DB2", "MM/DD/YYYY HH:MI:SS AM", "01/05/2020 12:04:05 AM", "01/05/2020 12:04:05 AM"},
      {"DB2", "MM/DD/YYYY HH:MI:SS AM", "01/05/2020 03:04:05", "01/05/2020 03:04:05"},
      {"DB2", "Excel Date", "43831", "2020-01-01"},
      {"DB2", "Excel DateTime", "43831.5", "2020-01-01 12:00:00"},
      {"DB2", "Excel Time", "0.75", "18:00:00"},
      {"DB2", "detect per record", "2020-01-05T10:20:30", "2020-01-05 10:20:30"},
      {"DB2", "detect per record", "05/01/2020", "05/01/2020"},
      {"DB2", "detect per record", "2020-01-05 24:00:00", "2020-01-05 24:00:00"},
      {"DB2", "nonsense", "2020-01-05", "2020-01-05"},
      {"Postgres", "yyyy-mm-dd", "2020-01-05", "2020-01-05"},
      {"Postgres", "dd/mm/yy", "05/01/20", "05/01/20"},
      {"Postgres", "yyyy-mm-dd hh24:mi:ssTZR", "2020-01-05 10:20:30+02:00", "2020-01-05 10:20:30"},
      {"Postgres", "yyyy-mm-dd hh24:mi:ss", "2020-01-05 24:00:00", "2020-01-05 24:00:00"},
      {"Postgres", "dd mon yyyy", "05 Jan 2020", "05 jan 2020"},
      {"Postgres", "detect per record", "2020-01-05T10:20:30", "2020-01-05T10:20:30"},
      {"Postgres", "yyyy-mm-dd", "2020-01-05T10:20:30", "2020-01-05T10:20:30"},
  };
  std::map<std::string, std::unique_ptr<TDateFormatParser>> runs;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.engine) + ": '" + c.value + "' as " + c.format);
    auto& run = runs[c.engine];
    if (!run) run = Create(c.engine);
    EXPECT_EQ(run->PrepareValue(c.value, c.format), c.expected);
    EXPECT_EQ(Create(c.engine)->PrepareValue(c.value, c.format), c.expected);
    // The short way agrees: a value said to come out as it is does.
    if (run->PreparesAsItIs(c.value, c.format)) {
      EXPECT_EQ(std::string(c.value), c.expected);
    }
    // So does its answer from the format's half kept aside.
    EXPECT_EQ(TDateFormatParser::StaysAsItIs(c.value, run->KeepsNumericValues(c.format)),
              run->PreparesAsItIs(c.value, c.format));
  }
  // And it is taken where a run's values are plain, and only there.
  const auto db2 = Create("DB2");
  EXPECT_TRUE(db2->PreparesAsItIs("2020-01-05", "YYYY-MM-DD"));
  EXPECT_TRUE(db2->PreparesAsItIs("2020-01-01 10:20:30.123456", "YYYY-MM-DD HH24:MI:SS.FF6"));
  EXPECT_TRUE(db2->PreparesAsItIs("2020-01-05", ""));
  EXPECT_FALSE(db2->PreparesAsItIs("2020-01-05 10:20:30 02", "YYYY-MM-DD HH24:MI:SS TZR"));
  EXPECT_FALSE(db2->PreparesAsItIs("2020-01-05", "ISODATE"));
  EXPECT_FALSE(db2->PreparesAsItIs("43831", "Excel Date"));
  EXPECT_FALSE(db2->PreparesAsItIs("05/01/2020", "detect per record"));
  EXPECT_FALSE(db2->PreparesAsItIs("2020-01-05T00:00", "YYYY-MM-DD"));
  EXPECT_FALSE(Create("Postgres")->PreparesAsItIs("2020-01-05", "yyyy-mm-dd"));
}

// A value of digits and the separators of numeric layouts stays as it is: every byte of every
// length looked at, in every place (the check reads eight bytes at a time where it can).
TEST(EngineDateFormatParser, OnlyDigitsAndSeparatorsStayAsTheyAre) {
  const std::string taken = "-./0123456789: ";
  for (std::size_t length = 1; length <= 20; ++length) {
    std::string text;
    for (std::size_t at = 0; at < length; ++at) text += taken[(at * 7) % taken.size()];
    ASSERT_TRUE(TDateFormatParser::StaysAsItIs(text, true)) << text;
    EXPECT_FALSE(TDateFormatParser::StaysAsItIs(text, false));
    for (std::size_t at = 0; at < length; ++at) {
      std::string other = text;
      for (int byte = 0; byte < 256; ++byte) {
        other[at] = static_cast<char>(byte);
        const bool expected = taken.find(static_cast<char>(byte)) != std::string::npos;
        ASSERT_EQ(TDateFormatParser::StaysAsItIs(other, true), expected)
            << "length " << length << ", byte " << byte << " at " << at;
      }
    }
  }
  EXPECT_TRUE(TDateFormatParser::StaysAsItIs("", false));
}

TEST(EngineDateFormatParser, UnsupportedFormatLists) {
  EXPECT_EQ(Create("Access")->UnsupportedFormats().size(), 31u);
  EXPECT_EQ(Create("DBF")->UnsupportedFormats().size(), 27u);
  EXPECT_EQ(Create("MsSql")->UnsupportedFormats().size(), 42u);
  EXPECT_EQ(Create("Oracle")->UnsupportedFormats().size(), 2u);
  EXPECT_TRUE(Create("DB2")->UnsupportedFormats().empty());
  EXPECT_TRUE(Create("Postgres")->UnsupportedFormats().empty());
  const auto mysql = Create("Mysql")->UnsupportedFormats();
  EXPECT_EQ(mysql.front(), "dd/mon/yyyy:hh24:mi:ss TZR");
  EXPECT_EQ(mysql.back(), "dy, dd mon yyyy");
  EXPECT_EQ(Create("Sqlite")->UnsupportedFormats().size(),
            84u);  // all but three Excel names and yyyymm
}

TEST(EngineDateFormatParser, DB2ChoicesAreUpperCaseAndMapBackToCanonicalNames) {
  const auto parser = Create("DB2");
  EXPECT_EQ(parser->FormatChoices()[1], "DD/MON/YYYY:HH24:MI:SS TZR");
  EXPECT_EQ(parser->CanonicalFormat("DD.MM.YYYY"), "dd.mm.yyyy");
  EXPECT_EQ(parser->GetDefaultFormat(), "YYYY-MM-DD HH24:MI:SS");
  EXPECT_EQ(parser->DetectColumnFormat({{"05.01.2020"}}, 0), "DD.MM.YYYY");
  EXPECT_EQ(parser->DetectEngineFormat("hello"), "YYYY-MM-DD HH24:MI:SS");
}

TEST(EngineDateFormatParser, OracleSysdateBecomesTheCurrentTimeInTheCallersFormat) {
  const auto parser = Create("Oracle");
  const std::string value = parser->PrepareValue("SYSDATE", "YYYY-MM-DD HH24:MI:SS");
  EXPECT_TRUE(std::regex_match(value, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << value;
  const std::string stamp = parser->PrepareValue("sysdate", "YYYY-MM-DD HH24:MI:SS.FF6");
  EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.000000)")))
      << stamp;
  EXPECT_EQ(parser->PrepareValue("2020-01-05", "yyyy-mm-dd"), "2020-01-05");
}

TEST(EngineDateFormatParser, LocalWordsAreTranslatedBeforeTheEngineReadsThem) {
  const auto locale = testing_locale::BuildLocale("el_GR");
  if (!locale) GTEST_SKIP() << "localedef or el_GR source missing";
  const testing_locale::TScopedUserLocale user(*locale);
  const auto db2 = Create("DB2");
  EXPECT_EQ(db2->PrepareValue("05 Φεβ 2020", "DD MON YYYY"), "05 feb 2020");
  EXPECT_EQ(db2->PrepareValue("01/05/2020 03:04:05 μμ", "MM/DD/YYYY HH:MI:SS AM"),
            "01/05/2020 03:04:05 PM");
  // The format is now one whose values hold local words; one without them stays whole.
  EXPECT_EQ(db2->PrepareValue("01/05/2020 03:04:05", "MM/DD/YYYY HH:MI:SS AM"),
            "01/05/2020 03:04:05");
  EXPECT_EQ(db2->PrepareValue("05 02 2020", "DD MON YYYY"), "05 02 2020");
  const auto mssql = Create("MsSql");
  EXPECT_EQ(mssql->PrepareValue("05 Φεβ 2020", "dd mon yyyy"), "2020-2-05");
  const auto sqlite = Create("Sqlite");
  EXPECT_EQ(sqlite->PrepareValue("05 Φεβ 2020", "dd mon yyyy"), "2020-02-05");
  EXPECT_EQ(sqlite->PrepareValue("05 Φεβ 2020", "detect per record"), "2020-02-05");
}

}  // namespace
}  // namespace foundation
