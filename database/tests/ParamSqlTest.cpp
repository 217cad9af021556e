/*
 * Checks the rewriting of SQL with named parameters into SQL whose markers are bound by position.
 * Names lists one entry per marker in the order of the markers, repeats included, so the caller
 * can bind values by walking it.
 */
#include "database/UParamSql.h"

#include <gtest/gtest.h>

namespace database {
namespace {

TEST(PositionalParams, NamedParametersBecomeMarkersOutsideLiteralsAndQuotedNames) {
  struct TCase {
    const char* Sql;
    const char* Expected;
    std::vector<std::string> Names;
  };
  // The character after the colon decides: :1, ": x" and the cast a::text hold no parameter. An
  // unclosed literal runs to the end, so the :p in it stays text.
  const TCase cases[] = {
      {"insert into t (a,b) values (:p_a_0,:p_b_0)",
       "insert into t (a,b) values (?,?)",
       {"p_a_0", "p_b_0"}},
      // A name used twice is bound twice (an upsert uses its key in two places).
      {"update t set b=:b where a=:a; insert into t select :a,:b",
       "update t set b=? where a=?; "
       "insert into t select ?,?",
       {"b", "a", "a", "b"}},
      {"select ':x', 'it''s :y', \":z\", `:w`, [:v] from t where c=:c",
       "select ':x', 'it''s :y', \":z\", `:w`, [:v] from t where c=?",
       {"c"}},
      {"select a::text, :p from t -- :comment\n/* :block */ where :q=1",
       "select a::text, ? from t -- :comment\n/* :block */ where ?=1",
       {"p", "q"}},
      {"TIMESTAMP_FORMAT(:p_day_0,'YYYY-MM-DD HH24:MI:SS')",
       "TIMESTAMP_FORMAT(?,'YYYY-MM-DD HH24:MI:SS')",
       {"p_day_0"}},
      {"values (:1, : x, :)", "values (:1, : x, :)", {}},
      {"'unclosed :p", "'unclosed :p", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    const TParamSql result = ToPositionalParams(c.Sql);
    EXPECT_EQ(result.Sql, c.Expected);
    EXPECT_EQ(result.Names, c.Names);
  }
}

}  // namespace
}  // namespace database
