// Which statements of a query would outlive the read's rollback: transaction control in its
// PostgreSQL and DB2 spellings, and what no rollback takes back; and what only looks like them.
#include "database/ULastingStatement.h"
#include "database/UScript.h"

#include <gtest/gtest.h>

namespace database {
namespace {

// Allowed means that nothing is found. The other two are both refusals and differ only in the
// ControlsTransaction flag of the result.
enum class TVerdict { Allowed, Control, NotUndone };

struct TCase {
  const char* script;
  TVerdict verdict;
  const char* statement;  // the statement named, when refused
};

// Each script is split first and its statements are then searched, so the statement named in a
// refusal is the splitter's text: without its terminator, but with its case and any leading
// comments kept.
TEST(LastingStatement, RefusesTransactionControlAndWhatNoRollbackUndoes) {
  // The first word alone does not decide. A set is refused only when it concerns the transaction,
  // its session defaults or autocommit, while search_path and the current schema pass. A begin on
  // its own opens a transaction, but begin atomic opens a compound statement, whose closing end is
  // harmless. With @ as terminator the inner semicolons do not split, so a commit has to be found
  // inside the one statement, which is then named whole. In "on commit preserve rows" the word
  // belongs to a clause and starts no statement.
  const TCase cases[] = {
      {"select 1", TVerdict::Allowed, ""},
      {"insert into t values (1); select 1", TVerdict::Allowed, ""},
      {"create table t (x int); select * from t", TVerdict::Allowed, ""},
      {"select nextval('s'); select 1", TVerdict::Allowed, ""},
      {"set search_path to s; select 1", TVerdict::Allowed, ""},
      {"set current schema s; select 1", TVerdict::Allowed, ""},
      {"insert into t values (1); commit; select 1", TVerdict::Control, "commit"},
      {"COMMIT WORK; select 1", TVerdict::Control, "COMMIT WORK"},
      {"select 1; rollback", TVerdict::Control, "rollback"},
      {"savepoint a; select 1", TVerdict::Control, "savepoint a"},
      {"rollback to savepoint a; select 1", TVerdict::Control, "rollback to savepoint a"},
      {"release savepoint a; select 1", TVerdict::Control, "release savepoint a"},
      {"end; select 1", TVerdict::Control, "end"},
      {"abort; select 1", TVerdict::Control, "abort"},
      {"begin; select 1", TVerdict::Control, "begin"},
      {"Begin Work; select 1", TVerdict::Control, "Begin Work"},
      {"begin isolation level serializable; select 1", TVerdict::Control,
       "begin isolation level serializable"},
      {"start transaction; select 1", TVerdict::Control, "start transaction"},
      {"set transaction read write; select 1", TVerdict::Control, "set transaction read write"},
      {"set session characteristics as transaction read write; select 1", TVerdict::Control,
       "set session characteristics as transaction read write"},
      {"set autocommit = on; select 1", TVerdict::Control, "set autocommit = on"},
      {"prepare transaction 'x'; select 1", TVerdict::Control, "prepare transaction 'x'"},
      {"commit prepared 'x'; select 1", TVerdict::Control, "commit prepared 'x'"},
      {"-- a comment first\n/* and another */ commit; select 1", TVerdict::Control,
       "-- a comment first\n/* and another */ commit"},
      {"truncate table t immediate; select 1", TVerdict::NotUndone, "truncate table t immediate"},
      {"alter table t activate not logged initially; select 1", TVerdict::NotUndone,
       "alter table t activate not logged initially"},
      // Compound statements: control where a statement starts inside them.
      {"--#SET TERMINATOR @\nbegin atomic insert into t values (1); commit; end@\nselect 1@",
       TVerdict::Control, "begin atomic insert into t values (1); commit; end"},
      // Split at its ";" (the splitter knows no dollar quotes): the COMMIT stands alone.
      {"do $$begin insert into t values (1); commit; end$$; select 1", TVerdict::Control, "commit"},
      {"--#SET TERMINATOR @\ndo $$begin insert into t values (1); commit; end$$@\nselect 1@",
       TVerdict::Control, "do $$begin insert into t values (1); commit; end$$"},
      {"--#SET TERMINATOR @\nbegin not atomic declare x int; set x = 1; end@\nselect 1@",
       TVerdict::Allowed, ""},
      // The words alone are no statements: in texts, names, comments and clauses.
      {"select 'commit; rollback' as \"COMMIT\" from t -- rollback", TVerdict::Allowed, ""},
      {"declare global temporary table t (x int) on commit preserve rows not logged "
       "on rollback preserve rows; select * from session.t",
       TVerdict::Allowed, ""},
      {"--#SET TERMINATOR @\nbegin atomic declare global temporary table t (x int) on rollback "
       "delete rows; end@\nselect 1@",
       TVerdict::Allowed, ""},
      {"select endpoint, committed, rollbacks from stats", TVerdict::Allowed, ""},
      {"create table t (x int) not logged initially; select * from t", TVerdict::Allowed, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.script);
    const auto found = FindLastingStatement(SplitScript(c.script));
    if (c.verdict == TVerdict::Allowed) {
      // The message is evaluated only when the check fails, that is when a statement was found, so
      // an empty result is never dereferenced.
      EXPECT_FALSE(found.has_value()) << found->Statement;
      continue;
    }
    // This has to stop the test, because the next lines dereference the result. The cases after a
    // failing one are then not run.
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->Statement, c.statement);
    // A refusal that is not transaction control must leave the flag false, which tells truncate
    // ... immediate apart from commit.
    EXPECT_EQ(found->ControlsTransaction, c.verdict == TVerdict::Control);
  }
}

}  // namespace
}  // namespace database
