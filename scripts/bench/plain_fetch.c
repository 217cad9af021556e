/* The peer of the database export benchmarks: the block-fetch loop a user writes against ODBC.
 * Every column bound as SQL_C_CHAR text of up to 255 bytes, a 256-row rowset set before the
 * statement runs, the rows counted and their bytes summed. Prints "ROWS BYTES".
 *   plain_fetch CONNECTION-STRING QUERY */
#include <stdio.h>
#include <stdlib.h>

#include "plain_odbc.h"

enum { kRows = 256, kWidth = 256, kMaxColumns = 256 };

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: plain_fetch CONNECTION-STRING QUERY\n");
    return 2;
  }
  SQLHENV env;
  SQLHDBC dbc;
  SQLHSTMT stmt;
  if (plain_connect("plain_fetch", argv[1], &env, &dbc) != 0) return 1;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  SQLULEN fetched = 0;
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(SQLULEN)kRows, 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
  if (!SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)argv[2], SQL_NTS)))
    return plain_fail("plain_fetch", SQL_HANDLE_STMT, stmt, "SQLExecDirect");
  SQLSMALLINT columns = 0;
  SQLNumResultCols(stmt, &columns);
  if (columns < 1 || columns > kMaxColumns) {
    fprintf(stderr, "plain_fetch: %d columns\n", columns);
    return 1;
  }
  char* values = malloc((size_t)columns * kRows * kWidth);
  SQLLEN* lengths = malloc(sizeof(SQLLEN) * (size_t)columns * kRows);
  for (SQLSMALLINT column = 0; column < columns; ++column)
    SQLBindCol(stmt, (SQLUSMALLINT)(column + 1), SQL_C_CHAR,
               values + (size_t)column * kRows * kWidth, kWidth, lengths + (size_t)column * kRows);
  long long rows = 0, bytes = 0;
  SQLRETURN rc;
  while (SQL_SUCCEEDED(rc = SQLFetch(stmt))) {
    for (SQLULEN row = 0; row < fetched; ++row)
      for (SQLSMALLINT column = 0; column < columns; ++column) {
        const SQLLEN length = lengths[(size_t)column * kRows + row];
        if (length > 0) bytes += length;
      }
    rows += (long long)fetched;
  }
  if (rc != SQL_NO_DATA) return plain_fail("plain_fetch", SQL_HANDLE_STMT, stmt, "SQLFetch");
  printf("%lld %lld\n", rows, bytes);
  free(values);
  free(lengths);
  plain_close(env, dbc, stmt);
  return 0;
}
