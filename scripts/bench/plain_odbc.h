/* What the plain ODBC peers of the benchmarks share: the failure line and the connection.
 * Each peer is one C file built with cc beside this header (scripts/bench-common.sh). */
#ifndef PLAIN_ODBC_H
#define PLAIN_ODBC_H

#include <sql.h>
#include <sqlext.h>
#include <stdio.h>

/* Prints "PROGRAM: CALL failed: STATE MESSAGE" with the handle's first diagnostic; returns 1. */
static int plain_fail(const char* program, SQLSMALLINT type, SQLHANDLE handle, const char* call) {
  SQLCHAR state[6] = "", message[1024] = "";
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
  fprintf(stderr, "%s: %s failed: %s %s\n", program, call, state, message);
  return 1;
}

/* An ODBC 3 environment and a connection by the connection string; 0 when connected. */
static int plain_connect(const char* program, const char* connection, SQLHENV* env, SQLHDBC* dbc) {
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, env);
  SQLSetEnvAttr(*env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  SQLAllocHandle(SQL_HANDLE_DBC, *env, dbc);
  if (!SQL_SUCCEEDED(SQLDriverConnect(*dbc, NULL, (SQLCHAR*)connection, SQL_NTS, NULL, 0, NULL,
                                      SQL_DRIVER_NOPROMPT)))
    return plain_fail(program, SQL_HANDLE_DBC, *dbc, "SQLDriverConnect");
  return 0;
}

/* Frees the statement, closes the connection and frees it and the environment. */
static void plain_close(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt) {
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
}

#endif
