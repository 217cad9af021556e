/* The peer of the database writer benchmarks: the INSERT loop a user writes against ODBC. One
 * prepared INSERT of ten markers, every value bound as SQL_C_CHAR text, autocommit off. With
 * "array": column-wise parameter arrays of 1000 rows, a commit after each array; with "single":
 * one execution per row, a commit every 1000 rows. The rows are made on the fly as the writer
 * benchmark makes them (conversion/bench/DBWriteBench.cpp), the same values in the same forms
 * (the ratio column as 17 significant digits, which reads back as the same double). With
 * COLUMNS ("(a,b,...)") the INSERT names its columns as the writer's does: the driver reads the
 * statement's text for every row, so a longer statement costs it more per row.
 *   plain_insert CONNECTION-STRING TABLE ROWS array|single [COLUMNS] */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "plain_odbc.h"

enum { kColumns = 10, kArray = 1000, kWidth = 64 };

/* Row n into slot `slot` of the column buffers. */
static void make_row(long long n, char* values, SQLLEN* lengths, size_t slots, size_t slot) {
  char* at[kColumns];
  for (int column = 0; column < kColumns; ++column)
    at[column] = values + ((size_t)column * slots + slot) * kWidth;
  int length[kColumns];
  length[0] = snprintf(at[0], kWidth, "%lld", n);
  length[1] = snprintf(at[1], kWidth, "%lld", n % 1000);
  length[2] = snprintf(at[2], kWidth, "%lld.%02lld", n * 125 / 100, n * 125 % 100);
  length[3] = snprintf(at[3], kWidth, "name %lld", n);
  length[4] =
      snprintf(at[4], kWidth, "%016llx%016llx", (unsigned long long)n * 0x9E3779B97F4A7C15ULL,
               (unsigned long long)n * 0xC2B2AE3D27D4EB4FULL);
  length[5] = snprintf(at[5], kWidth, "20%02lld-%02lld-%02lld", n % 30, n % 12 + 1, n % 28 + 1);
  length[6] = snprintf(at[6], kWidth, "2020-01-01 %02lld:%02lld:%02lld.%06lld", n / 3600 % 24,
                       n / 60 % 60, n % 60, n % 1000000);
  length[7] = snprintf(at[7], kWidth, "%.17g", (double)n / 7.0);
  length[8] = snprintf(at[8], kWidth, "C%lld", n % 10);
  length[9] = snprintf(at[9], kWidth, "%lld", n % 100);
  for (int column = 0; column < kColumns; ++column)
    lengths[(size_t)column * slots + slot] = length[column];
}

int main(int argc, char** argv) {
  if (argc < 5 || argc > 6 || (strcmp(argv[4], "array") != 0 && strcmp(argv[4], "single") != 0)) {
    fprintf(stderr, "usage: plain_insert CONNECTION-STRING TABLE ROWS array|single [COLUMNS]\n");
    return 2;
  }
  const long long count = atoll(argv[3]);
  const int arrays = strcmp(argv[4], "array") == 0;
  const size_t slots = arrays ? kArray : 1;
  SQLHENV env;
  SQLHDBC dbc;
  SQLHSTMT stmt;
  if (plain_connect("plain_insert", argv[1], &env, &dbc) != 0) return 1;
  SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, SQL_IS_UINTEGER);
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  char sql[1024];
  snprintf(sql, sizeof sql, "insert into %s %s values (?,?,?,?,?,?,?,?,?,?)", argv[2],
           argc == 6 ? argv[5] : "");
  if (!SQL_SUCCEEDED(SQLPrepare(stmt, (SQLCHAR*)sql, SQL_NTS)))
    return plain_fail("plain_insert", SQL_HANDLE_STMT, stmt, "SQLPrepare");
  char* values = malloc((size_t)kColumns * slots * kWidth);
  SQLLEN* lengths = malloc(sizeof(SQLLEN) * kColumns * slots);
  if (arrays)
    SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE, (SQLPOINTER)SQL_PARAM_BIND_BY_COLUMN, 0);
  for (int column = 0; column < kColumns; ++column)
    SQLBindParameter(stmt, (SQLUSMALLINT)(column + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                     kWidth, 0, values + (size_t)column * slots * kWidth, kWidth,
                     lengths + (size_t)column * slots);
  size_t filled = 0;
  for (long long n = 1; n <= count; ++n) {
    make_row(n, values, lengths, slots, filled);
    if (++filled < slots && n < count) continue;
    if (arrays) SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)(SQLULEN)filled, 0);
    if (!SQL_SUCCEEDED(SQLExecute(stmt)))
      return plain_fail("plain_insert", SQL_HANDLE_STMT, stmt, "SQLExecute");
    filled = 0;
    if (arrays || n % kArray == 0 || n == count)
      if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT)))
        return plain_fail("plain_insert", SQL_HANDLE_DBC, dbc, "SQLEndTran");
  }
  printf("%lld\n", count);
  free(values);
  free(lengths);
  plain_close(env, dbc, stmt);
  return 0;
}
