/*
 * Checks text handling that needs no server: cutting a script into statements, quoting values for
 * a connection string, and unquoting names in metadata restrictions. Each check feeds a fixed text
 * to a function and compares the whole result, so blanks and quotes count.
 */
#include "database/UMetadata.h"
#include "database/UScript.h"
#include "database/UUniProvider.h"

#include <gtest/gtest.h>

namespace database {
namespace {

struct TSplitCase {
  const char* name;
  const char* script;
  std::vector<std::string> statements;
};

TEST(SplitScript, EndsStatementsOnlyOutsideQuotesAndComments) {
  // The terminator line takes effect from there on and is not returned itself, so "begin atomic x;
  // y; end" stays whole until @ ends it. A comment stays in the text of its statement, but alone
  // it makes none.
  const TSplitCase cases[] = {
      {"two statements",
       "create table t (a int);\ninsert into t values (1);",
       {"create table t (a int)", "insert into t values (1)"}},
      {"last without terminator", "select 1;select 2", {"select 1", "select 2"}},
      {"semicolon in literal", "insert into t values ('a;b');", {"insert into t values ('a;b')"}},
      {"doubled quote in literal", "select 'it''s; fine' from x;", {"select 'it''s; fine' from x"}},
      {"semicolon in quoted name", "select \"a;b\" from x;", {"select \"a;b\" from x"}},
      {"line comment", "select 1 -- not; here\n;", {"select 1 -- not; here"}},
      {"block comment", "select /* ; */ 2;", {"select /* ; */ 2"}},
      {"comment-only and empty statements dropped", ";; -- only a comment\n;\n", {}},
      {"terminator switch for compound statements",
       "select 1;\n--#SET TERMINATOR @\nbegin atomic x; y; end@\n--#SET TERMINATOR ;\nselect 2;",
       {"select 1", "begin atomic x; y; end", "select 2"}},
      {"unterminated literal runs to the end", "select 'abc;", {"select 'abc;"}},
      // Once an empty statement, which the server was then asked to run.
      {"control characters alone are no statement", "select 1;\x01\x02 ;\x03\n", {"select 1"}},
  };
  for (const TSplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitScript(c.script), c.statements);
  }
}

TEST(UniProvider, BracesValuesThatWouldBreakTheConnectionString) {
  struct TCase {
    const char* value;
    const char* expected;
  };
  // A semicolon, an equals sign, a closing brace or a blank at either end calls for braces, and a
  // closing brace inside is doubled. An inner blank or an empty value needs none.
  const TCase cases[] = {
      {"plain", "plain"},   {"a;b", "{a;b}"},       {"x=y", "{x=y}"}, {"br}ace", "{br}}ace}"},
      {" lead", "{ lead}"}, {"trail ", "{trail }"}, {"", ""},         {"in side", "in side"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(TUniProvider::QuoteValue(c.value), c.expected);
  }
  EXPECT_EQ(TUniProvider::ClassNameFor("DB2"), "DB2UniProvider.TDB2UniProvider");
}

TEST(Metadata, UnquotesQuotedRestrictionsOnly) {
  EXPECT_EQ(TMetadata::Unquote("\"SALES\""), "SALES");
  EXPECT_EQ(TMetadata::Unquote("\"A\"\"B\""), "A\"B");
  EXPECT_EQ(TMetadata::Unquote("sales"), "sales");
  // A single quote mark is no pair, so it stays.
  EXPECT_EQ(TMetadata::Unquote("\""), "\"");
  EXPECT_EQ(TMetadata::Unquote("\"\""), "");
}

}  // namespace
}  // namespace database
