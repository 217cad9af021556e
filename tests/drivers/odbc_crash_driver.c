/* An ODBC driver for the tests: every call goes to the real driver named by
 * BRANNOCH_TEST_REAL_DRIVER (the test database's psqlODBC), except that a statement whose text
 * holds BRANNOCH_TEST_CRASH_MARK crashes (SIGSEGV) in SQLFetch once it has handed out
 * BRANNOCH_TEST_CRASH_AFTER_ROWS rows, as a driver with a fault of its own does. It stands for
 * a database driver that crashes the process, so that the tests can make one crash at a row
 * they choose. It is registered through an odbcinst.ini of the test's own. */
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

/* Exports the ODBC entry points itself and passes each call on to a second driver loaded with
   dlopen, whose functions are looked up by name on first use. Functions that give a statement its
   text record in gStatements whether that text holds the mark; SQLFetch and SQLFetchScroll then
   check the record, fetch, and add the rows obtained. Freeing a statement handle clears its
   record. The table is shared by all threads under gLock, and a statement must be prepared or
   executed through these functions before its fetches can be counted. The FORWARD lines at the end
   touch no state of this kind. */
static void* RealDriver(void) {
  static void* handle;
  /* The handle is kept for the life of the process and is not closed, because the function
     pointers cached by the callers point into this library. */
  if (handle == NULL) {
    const char* path = getenv("BRANNOCH_TEST_REAL_DRIVER");
    /* The fallback name has no slash, so dlopen looks for it on the loader's search path.
       RTLD_LOCAL keeps the real driver's symbols out of the global scope, where they would share
       their names with the functions exported here. RTLD_NOW makes an unresolved symbol fail at
       this point and not in the middle of a test. */
    handle = dlopen(path != NULL ? path : "psqlodbcw.so", RTLD_NOW | RTLD_LOCAL);
    if (handle == NULL) {
      fprintf(stderr, "odbc_crash_driver: %s\n", dlerror());
      /* Aborting means a caller never gets NULL, and a wrong path ends the run with the loader's
         message. */
      abort();
    }
  }
  return handle;
}

/* Looks the name up through the real driver's own handle, so the search covers that library and
   its dependencies and does not start from the functions of the same name exported here. The
   result is never NULL, which is why callers store it and call it without a test. */
static void* RealFunction(const char* name) {
  void* function = dlsym(RealDriver(), name);
  if (function == NULL) {
    fprintf(stderr, "odbc_crash_driver: the real driver has no %s\n", name);
    abort();
  }
  return function;
}

/* Defines one exported function that resolves its namesake on the first call and keeps the pointer
   in a static of its own. params and args come with their parentheses, so that their commas do not
   split the macro's arguments: FORWARD(SQLCancel, (SQLHSTMT a), (a)) ends in "return real (a);".
   The parameter list must match the ODBC prototype, since the looked-up pointer is cast to that
   same list and a mismatch with the real driver would go unnoticed. */
#define FORWARD(name, params, args)                                           \
  SQLRETURN SQL_API name params {                                             \
    static SQLRETURN(SQL_API* real) params;                                   \
    if (real == NULL) real = (SQLRETURN(SQL_API*) params)RealFunction(#name); \
    return real args;                                                         \
  }

/* The statements that carry the mark, and the rows each has handed out. */
#define kWatchedStatements 64
/* Static storage starts zeroed, and a NULL Handle means the slot is free. While a mark is set, a
   statement without it takes a slot too; Marked tells the two apart. When all 64 slots are taken,
   a further statement is not recorded, so it runs normally and does not crash. */
static struct {
  SQLHSTMT Handle;
  int Marked;
  unsigned long Rows;
} gStatements[kWatchedStatements];
/* Guards gStatements. It is held only around table accesses, never during a call into the real
   driver, so a slow query on one thread does not hold up the others. */
static pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;

/* Returns the slot of handle, or -1. With add set, a handle not yet known takes the first free
   slot. The caller must hold gLock, both for the search and for as long as it uses the index. */
static int Find(SQLHSTMT handle, int add) {
  int unused = -1;
  for (int at = 0; at < kWatchedStatements; ++at) {
    if (gStatements[at].Handle == handle) return at;
    /* A free slot is only remembered and the search goes on, because freeing leaves gaps. With
       slot 0 free and the handle in slot 1, stopping at the gap would give the same statement a
       second record. */
    if (unused < 0 && gStatements[at].Handle == NULL) unused = at;
  }
  if (!add || unused < 0) return -1;
  /* Only Handle is set here; the caller fills in Marked and Rows before it releases the lock. */
  gStatements[unused].Handle = handle;
  return unused;
}

/* A statement's text as narrow characters: wide ones keep their low byte, enough to find the
 * mark. */
static void NoteStatement(SQLHSTMT handle, const char* narrow, const SQLWCHAR* wide,
                          SQLINTEGER length) {
  /* Read on each call, so a change of the environment applies from the next statement text on. */
  const char* mark = getenv("BRANNOCH_TEST_CRASH_MARK");
  /* strstr finds an empty mark in every text, so an empty one is treated like an unset one;
     otherwise each statement would be marked. */
  if (mark == NULL || *mark == '\0') return;
  size_t count = 0;
  /* SQL_NTS says that the text ends in a null character and has to be measured. Exactly one of
     narrow and wide is meant to be given, and a NULL narrow selects the wide text. */
  if (length == SQL_NTS) {
    if (narrow != NULL)
      count = strlen(narrow);
    else
      while (wide[count] != 0) ++count;
  } else {
    /* An explicit length counts characters, not bytes, for the wide functions, so it serves as the
       index limit for both kinds of text. */
    count = (size_t)length;
  }
  /* strstr needs a terminated string, and a text passed with an explicit length need not have a
     terminator; the extra byte is for it. */
  char* text = malloc(count + 1);
  for (size_t at = 0; at < count; ++at) text[at] = narrow != NULL ? narrow[at] : (char)wide[at];
  text[count] = '\0';
  /* Taken only now, so that measuring and copying a long text happen outside the lock. */
  pthread_mutex_lock(&gLock);
  const int at = Find(handle, 1);
  if (at >= 0) {
    /* Set afresh for each text, so a handle reused for a statement without the mark stops being
       due to crash. */
    gStatements[at].Marked = strstr(text, mark) != NULL;
    /* The count restarts with a new text, not with a new execution. With a limit of 5, a prepared
       statement that yields 3 rows and is executed twice, fetched row by row, crashes at the third
       fetch of its second run, when 3 + 2 rows have been counted. */
    gStatements[at].Rows = 0;
  }
  pthread_mutex_unlock(&gLock);
  free(text);
}

/* Before a fetch: crashes when the statement has handed out its rows. */
static void CrashWhenDue(SQLHSTMT handle) {
  const char* after = getenv("BRANNOCH_TEST_CRASH_AFTER_ROWS");
  /* Without a limit no statement crashes, even a marked one. */
  if (after == NULL) return;
  pthread_mutex_lock(&gLock);
  /* Looks without adding: a statement whose text was never noted, such as one opened by a catalog
     call, gets no slot and is not due. */
  const int at = Find(handle, 0);
  /* With a limit of 3 and single-row fetches, the checks see 0, 1 and 2 and pass, and the fourth
     fetch sees 3 and crashes. A limit of 0 crashes the first fetch, as does text that is no
     number, which strtoul turns into 0. The test is >= because block fetches can step over the
     limit: blocks of 10 against a limit of 15 crash at the third fetch, after 20 rows. */
  const int due =
      at >= 0 && gStatements[at].Marked && gStatements[at].Rows >= strtoul(after, NULL, 10);
  /* Released before the crash, so that a signal handler does not run with gLock held by this
     thread. */
  pthread_mutex_unlock(&gLock);
  if (due) {
    /* volatile keeps the compiler from dropping the store, which has no other visible effect. */
    volatile int* nowhere = NULL;
    *nowhere = 1;
  }
}

/* Adds the rows of the fetch just made to the statement's count; it must run after the real fetch,
   which is what writes the number read here. */
static void CountRows(SQLHSTMT handle, SQLRETURN result) {
  /* SQL_NO_DATA and errors hand out no rows and leave the count alone. */
  if (!SQL_SUCCEEDED(result)) return;
  static SQLRETURN(SQL_API * getAttr)(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER*);
  /* Taken from the real driver directly, because handle belongs to it, and a plain call to
     SQLGetStmtAttr could be bound by the loader to another library's function of that name. */
  if (getAttr == NULL) getAttr = RealFunction("SQLGetStmtAttr");
  SQLULEN* fetched = NULL;
  /* This attribute is itself a pointer: the address the application gave for the driver to store
     the row count of each fetch. It stays NULL if none was given. */
  getAttr(handle, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0, NULL);
  pthread_mutex_lock(&gLock);
  const int at = Find(handle, 0);
  /* A last block of 4 rows in a rowset of 10 adds 4. Without a row-count pointer a successful
     fetch counts as one row. */
  if (at >= 0) gStatements[at].Rows += fetched != NULL ? *fetched : 1;
  pthread_mutex_unlock(&gLock);
}

/* The text is noted before the real call, so the count is at zero before any row can be fetched,
   and it is noted whether or not the execution succeeds. The mark stays in the text sent to the
   database, so it has to be something the SQL tolerates, such as a comment. */
SQLRETURN SQL_API SQLExecDirect(SQLHSTMT a, SQLCHAR* b, SQLINTEGER c) {
  static SQLRETURN(SQL_API * real)(SQLHSTMT, SQLCHAR*, SQLINTEGER);
  if (real == NULL) real = RealFunction("SQLExecDirect");
  NoteStatement(a, (const char*)b, NULL, c);
  return real(a, b, c);
}

/* Noted like the narrow form, since an application or driver manager may use either one; the NULL
   narrow argument makes NoteStatement read the wide text. */
SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT a, SQLWCHAR* b, SQLINTEGER c) {
  static SQLRETURN(SQL_API * real)(SQLHSTMT, SQLWCHAR*, SQLINTEGER);
  if (real == NULL) real = RealFunction("SQLExecDirectW");
  NoteStatement(a, NULL, b, c);
  return real(a, b, c);
}

/* Preparing is the only moment a prepared statement's text is seen. SQLExecute carries no text, so
   it can be forwarded plainly. */
SQLRETURN SQL_API SQLPrepare(SQLHSTMT a, SQLCHAR* b, SQLINTEGER c) {
  static SQLRETURN(SQL_API * real)(SQLHSTMT, SQLCHAR*, SQLINTEGER);
  if (real == NULL) real = RealFunction("SQLPrepare");
  NoteStatement(a, (const char*)b, NULL, c);
  return real(a, b, c);
}

SQLRETURN SQL_API SQLPrepareW(SQLHSTMT a, SQLWCHAR* b, SQLINTEGER c) {
  static SQLRETURN(SQL_API * real)(SQLHSTMT, SQLWCHAR*, SQLINTEGER);
  if (real == NULL) real = RealFunction("SQLPrepareW");
  NoteStatement(a, NULL, b, c);
  return real(a, b, c);
}

/* The order matters: the check comes first and sees only rows already handed out, so the crash
   falls between two fetches and the rows before it have reached the caller intact. */
SQLRETURN SQL_API SQLFetch(SQLHSTMT a) {
  static SQLRETURN(SQL_API * real)(SQLHSTMT);
  if (real == NULL) real = RealFunction("SQLFetch");
  CrashWhenDue(a);
  const SQLRETURN result = real(a);
  CountRows(a, result);
  return result;
}

/* Shares the count with SQLFetch, so a statement may mix the two. The direction is not looked at:
   a row fetched again counts again. */
SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT a, SQLSMALLINT b, SQLLEN c) {
  static SQLRETURN(SQL_API * real)(SQLHSTMT, SQLSMALLINT, SQLLEN);
  if (real == NULL) real = RealFunction("SQLFetchScroll");
  CrashWhenDue(a);
  const SQLRETURN result = real(a, b, c);
  CountRows(a, result);
  return result;
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT a, SQLHANDLE b) {
  static SQLRETURN(SQL_API * real)(SQLSMALLINT, SQLHANDLE);
  if (real == NULL) real = RealFunction("SQLFreeHandle");
  /* Environment, connection and descriptor handles have no record here. */
  if (a == SQL_HANDLE_STMT) {
    pthread_mutex_lock(&gLock);
    const int at = Find(b, 0);
    /* Cleared before the real call, because the driver may give the same address to a new
       statement once it is freed. Clearing afterwards could wipe a record another thread has just
       made for that new statement, and not clearing at all would let it inherit the old mark and
       count. Zeroing Handle also frees the slot. */
    if (at >= 0) memset(&gStatements[at], 0, sizeof gStatements[at]);
    pthread_mutex_unlock(&gLock);
  }
  return real(a, b);
}

/* Every other call of the real driver's, as it is. */
FORWARD(SQLAllocHandle, (SQLSMALLINT a, SQLHANDLE b, SQLHANDLE* c), (a, b, c))
FORWARD(SQLBindCol, (SQLHSTMT a, SQLUSMALLINT b, SQLSMALLINT c, SQLPOINTER d, SQLLEN e, SQLLEN* f),
        (a, b, c, d, e, f))
FORWARD(SQLBindParam,
        (SQLHSTMT a, SQLUSMALLINT b, SQLSMALLINT c, SQLSMALLINT d, SQLULEN e, SQLSMALLINT f,
         SQLPOINTER g, SQLLEN* h),
        (a, b, c, d, e, f, g, h))
FORWARD(SQLBindParameter,
        (SQLHSTMT a, SQLUSMALLINT b, SQLSMALLINT c, SQLSMALLINT d, SQLSMALLINT e, SQLULEN f,
         SQLSMALLINT g, SQLPOINTER h, SQLLEN i, SQLLEN* j),
        (a, b, c, d, e, f, g, h, i, j))
FORWARD(SQLBrowseConnect,
        (SQLHDBC a, SQLCHAR* b, SQLSMALLINT c, SQLCHAR* d, SQLSMALLINT e, SQLSMALLINT* f),
        (a, b, c, d, e, f))
FORWARD(SQLBrowseConnectW,
        (SQLHDBC a, SQLWCHAR* b, SQLSMALLINT c, SQLWCHAR* d, SQLSMALLINT e, SQLSMALLINT* f),
        (a, b, c, d, e, f))
FORWARD(SQLBulkOperations, (SQLHSTMT a, SQLSMALLINT b), (a, b))
FORWARD(SQLCancel, (SQLHSTMT a), (a))
FORWARD(SQLCloseCursor, (SQLHSTMT a), (a))
FORWARD(SQLColAttribute,
        (SQLHSTMT a, SQLUSMALLINT b, SQLUSMALLINT c, SQLPOINTER d, SQLSMALLINT e, SQLSMALLINT* f,
         SQLLEN* g),
        (a, b, c, d, e, f, g))
FORWARD(SQLColAttributeW,
        (SQLHSTMT a, SQLUSMALLINT b, SQLUSMALLINT c, SQLPOINTER d, SQLSMALLINT e, SQLSMALLINT* f,
         SQLLEN* g),
        (a, b, c, d, e, f, g))
FORWARD(SQLColumnPrivileges,
        (SQLHSTMT a, SQLCHAR* b, SQLSMALLINT c, SQLCHAR* d, SQLSMALLINT e, SQLCHAR* f,
         SQLSMALLINT g, SQLCHAR* h, SQLSMALLINT i),
        (a, b, c, d, e, f, g, h, i))
FORWARD(SQLColumnPrivilegesW,
        (SQLHSTMT a, SQLWCHAR* b, SQLSMALLINT c, SQLWCHAR* d, SQLSMALLINT e, SQLWCHAR* f,
         SQLSMALLINT g, SQLWCHAR* h, SQLSMALLINT i),
        (a, b, c, d, e, f, g, h, i))
FORWARD(SQLColumns,
        (SQLHSTMT a, SQLCHAR* b, SQLSMALLINT c, SQLCHAR* d, SQLSMALLINT e, SQLCHAR* f,
         SQLSMALLINT g, SQLCHAR* h, SQLSMALLINT i),
        (a, b, c, d, e, f, g, h, i))
FORWARD(SQLColumnsW,
        (SQLHSTMT a, SQLWCHAR* b, SQLSMALLINT c, SQLWCHAR* d, SQLSMALLINT e, SQLWCHAR* f,
         SQLSMALLINT g, SQLWCHAR* h, SQLSMALLINT i),
        (a, b, c, d, e, f, g, h, i))
FORWARD(SQLConnect,
        (SQLHDBC a, SQLCHAR* b, SQLSMALLINT c, SQLCHAR* d, SQLSMALLINT e, SQLCHAR* f,
         SQLSMALLINT g),
        (a, b, c, d, e, f, g))
FORWARD(SQLConnectW,
        (SQLHDBC a, SQLWCHAR* b, SQLSMALLINT c, SQLWCHAR* d, SQLSMALLINT e, SQLWCHAR* f,
         SQLSMALLINT g),
        (a, b, c, d, e, f, g))
FORWARD(SQLCopyDesc, (SQLHDESC a, SQLHDESC b), (a, b))
FORWARD(SQLDataSources,
        (SQLHENV a, SQLUSMALLINT b, SQLCHAR* c, SQLSMALLINT d, SQLSMALLINT* e, SQLCHAR* f,
         SQLSMALLINT g, SQLSMALLINT* h),
        (a, b, c, d, e, f, g, h))
FORWARD(SQLDataSourcesW,
        (SQLHENV a, SQLUSMALLINT b, SQLWCHAR* c, SQLSMALLINT d, SQLSMALLINT* e, SQLWCHAR* f,
         SQLSMALLINT g, SQLSMALLINT* h),
        (a, b, c, d, e, f, g, h))
FORWARD(SQLDescribeCol,
        (SQLHSTMT a, SQLUSMALLINT b, SQLCHAR* c, SQLSMALLINT d, SQLSMALLINT* e, SQLSMALLINT* f,
         SQLULEN* g, SQLSMALLINT* h, SQLSMALLINT* i),
        (a, b, c, d, e, f, g, h, i))
FORWARD(SQLDescribeColW,
        (SQLHSTMT a, SQLUSMALLINT b, SQLWCHAR* c, SQLSMALLINT d, SQLSMALLINT* e, SQLSMALLINT* f,
         SQLULEN* g, SQLSMALLINT* h, SQLSMALLINT* i),
        (a, b, c, d, e, f, g, h, i))
FORWARD(SQLDescribeParam,
        (SQLHSTMT a, SQLUSMALLINT b, SQLSMALLINT* c, SQLULEN* d, SQLSMALLINT* e, SQLSMALLINT* f),
        (a, b, c, d, e, f))
FORWARD(SQLDisconnect, (SQLHDBC a), (a))
FORWARD(SQLDriverConnect,
        (SQLHDBC a, SQLHWND b, SQLCHAR* c, SQLSMALLINT d, SQLCHAR* e, SQLSMALLINT f, SQLSMALLINT* g,
         SQLUSMALLINT h),
        (a, b, c, d, e, f, g, h))
FORWARD(SQLDriverConnectW,
        (SQLHDBC a, SQLHWND b, SQLWCHAR* c, SQLSMALLINT d, SQLWCHAR* e, SQLSMALLINT f,
         SQLSMALLINT* g, SQLUSMALLINT h),
        (a, b, c, d, e, f, g, h))
FORWARD(SQLEndTran, (SQLSMALLINT a, SQLHANDLE b, SQLSMALLINT c), (a, b, c))
FORWARD(SQLExecute, (SQLHSTMT a), (a))
FORWARD(SQLExtendedFetch, (SQLHSTMT a, SQLUSMALLINT b, SQLLEN c, SQLULEN* d, SQLUSMALLINT* e),
        (a, b, c, d, e))
FORWARD(SQLForeignKeys,
        (SQLHSTMT a, SQLCHAR* b, SQLSMALLINT c, SQLCHAR* d, SQLSMALLINT e, SQLCHAR* f,
         SQLSMALLINT g, SQLCHAR* h, SQLSMALLINT i, SQLCHAR* j, SQLSMALLINT k, SQLCHAR* l,
         SQLSMALLINT m),
        (a, b, c, d, e, f, g, h, i, j, k, l, m))
FORWARD(SQLForeignKeysW,
        (SQLHSTMT a, SQLWCHAR* b, SQLSMALLINT c, SQLWCHAR* d, SQLSMALLINT e, SQLWCHAR* f,
         SQLSMALLINT g, SQLWCHAR* h, SQLSMALLINT i, SQLWCHAR* j, SQLSMALLINT k, SQLWCHAR* l,
         SQLSMALLINT m),
        (a, b, c, d, e, f, g, h, i, j, k, l, m))
FORWARD(SQLFreeStmt, (SQLHSTMT a, SQLUSMALLINT b), (a, b))
FORWARD(SQLGetConnectAttr, (SQLHDBC a, SQLINTEGER b, SQLPOINTER c, SQLINTEGER d, SQLINTEGER* e),
        (a, b, c, d, e))
FORWARD(SQLGetConnectAttrW, (SQLHDBC a, SQLINTEGER b, SQLPOINTER c, SQLINTEGER d, SQLINTEGER* e),
        (a, b, c, d, e))
FORWARD(SQLGetCursorName, (SQLHSTMT a, SQLCHAR* b, SQLSMALLINT c, SQLSMALLINT* d), (a, b, c, d))
FORWARD(SQLGetCursorNameW, (SQLHSTMT a, SQLWCHAR* b, SQLSMALLINT c, SQLSMALLINT* d), (a, b, c, d))
FORWARD(SQLGetData, (SQLHSTMT a, SQLUSMALLINT b, SQLSMALLINT c, SQLPOINTER d, SQLLEN e, SQLLEN* f),
        (a, b, c, d, e, f))
FORWARD(SQLGetDescFieldW,
        (SQLHDESC a, SQLSMALLINT b, SQLSMALLINT c, SQLPOINTER d, SQLINTEGER e, SQLINTEGER* f),
        (a, b, c, d, e, f))
FORWARD(SQLGetDescRec,
        (SQLHDESC a, SQLSMALLINT b, SQLCHAR* c, SQLSMALLINT d, SQLSMALLINT* e, SQLSMALLINT* f,
         SQLSMALLINT* g, SQLLEN* h, SQLSMALLINT* i, SQLSMALLINT* j, SQLSMALLINT* k),
        (a, b, c, d, e, f, g, h, i, j, k))
FORWARD(SQLGetDescRecW,
        (SQLHDESC a, SQLSMALLINT b, SQLWCHAR* c, SQLSMALLINT d, SQLSMALLINT* e, SQLSMALLINT* f,
         SQLSMALLINT* g, SQLLEN* h, SQLSMALLINT* i, SQLSMALLINT* j, SQLSMALLINT* k),
        (a, b, c, d, e, f, g, h, i, j, k))
FORWARD(SQLGetDiagField,
        (SQLSMALLINT a, SQLHANDLE b, SQLSMALLINT c, SQLSMALLINT d, SQLPOINTER e, SQLSMALLINT f,
         SQLSMALLINT* g),
        (a, b, c, d, e, f, g))
FORWARD(SQLGetDiagFieldW,
        (SQLSMALLINT a, SQLHANDLE b, SQLSMALLINT c, SQLSMALLINT d, SQLPOINTER e, SQLSMALLINT f,
         SQLSMALLINT* g),
        (a, b, c, d, e, f, g))
FORWARD(SQLGetDiagRec,
        (SQLSMALLINT a, SQLHANDLE b, SQLSMALLINT c, SQLCHAR* d, SQLINTEGER* e, SQLCHAR* f,
         SQLSMALLINT g, SQLSMALLINT* h),
        (a, b, c, d, e, f, g, h))
FORWARD(SQLGetDiagRecW,
        (SQLSMALLINT a, SQLHANDLE b, SQLSMALLINT c, SQLWCHAR* d, SQLINTEGER* e, SQLWCHAR* f,
         SQLSMALLINT g, SQLSMALLINT* h),
        (a, b, c, d, e, f, g, h))
FORWARD(SQLGetEnvAttr, (SQLHENV a, SQLINTEGER b, SQLPOINTER c, SQLINTEGER d, SQLINTEGER* e),
        (a, b, c, d, e))
FORWARD(SQLGetFunctions, (SQLHDBC a, SQLUSMALLINT b, SQLUSMALLINT* c), (a, b, c))
FORWARD(SQLGetInfo, (SQLHDBC a, SQLUSMALLINT b, SQLPOINTER c, SQLSMALLINT d, SQLSMALLINT* e),
        (a, b, c, d, e))
FORWARD(SQLGetInfoW, (SQLHDBC a, SQLUSMALLINT b, SQLPOINTER c, SQLSMALLINT d, SQLSMALLINT* e),
        (a, b, c, d, e))
FORWARD(SQLGetStmtAttr, (SQLHSTMT a, SQLINTEGER b, SQLPOINTER c, SQLINTEGER d, SQLINTEGER* e),
        (a, b, c, d, e))
FORWARD(SQLGetStmtAttrW, (SQLHSTMT a, SQLINTEGER b, SQLPOINTER c, SQLINTEGER d, SQLINTEGER* e),
        (a, b, c, d, e))
FORWARD(SQLGetTypeInfo, (SQLHSTMT a, SQLSMALLINT b), (a, b))
FORWARD(SQLGetTypeInfoW, (SQLHSTMT a, SQLSMALLINT b), (a, b))
FORWARD(SQLMoreResults, (SQLHSTMT a), (a))
FORWARD(SQLNativeSql,
        (SQLHDBC a, SQLCHAR* b, SQLINTEGER c, SQLCHAR* d, SQLINTEGER e, SQLINTEGER* f),
        (a, b, c, d, e, f))
FORWARD(SQLNativeSqlW,
        (SQLHDBC a, SQLWCHAR* b, SQLINTEGER c, SQLWCHAR* d, SQLINTEGER e, SQLINTEGER* f),
        (a, b, c, d, e, f))
FORWARD(SQLNumParams, (SQLHSTMT a, SQLSMALLINT* b), (a, b))
FORWARD(SQLNumResultCols, (SQLHSTMT a, SQLSMALLINT* b), (a, b))
FORWARD(SQLParamData, (SQLHSTMT a, SQLPOINTER* b), (a, b))
FORWARD(SQLPrimaryKeys,
        (SQLHSTMT a, SQLCHAR* b, SQLSMALLINT c, SQLCHAR* d, SQLSMALLINT e, SQLCHAR* f,
         SQLSMALLINT g),
        (a, b, c, d, e, f, g))
FORWARD(SQLPrimaryKeysW,
        (SQLHSTMT a, SQLWCHAR* b, SQLSMALLINT c, SQLWCHAR* d, SQLSMALLINT e, SQLWCHAR* f,
         SQLSMALLINT g),
        (a, b, c, d, e, f, g))
FORWARD(SQLProcedureColumns,
        (SQLHSTMT a, SQLCHAR* b, SQLSMALLINT c, SQLCHAR* d, SQLSMALLINT e, SQLCHAR* f,
         SQLSMALLINT g, SQLCHAR* h, SQLSMALLINT i),
        (a, b, c, d, e, f, g, h, i))
FORWARD(SQLProcedureColumnsW,
        (SQLHSTMT a, SQLWCHAR* b, SQLSMALLINT c, SQLWCHAR* d, SQLSMALLINT e, SQLWCHAR* f,
         SQLSMALLINT g, SQLWCHAR* h, SQLSMALLINT i),
        (a, b, c, d, e, f, g, h, i))
FORWARD(SQLProcedures,
        (SQLHSTMT a, SQLCHAR* b, SQLSMALLINT c, SQLCHAR* d, SQLSMALLINT e, SQLCHAR* f,
         SQLSMALLINT g),
        (a, b, c, d, e, f, g))
FORWARD(SQLProceduresW,
        (SQLHSTMT a, SQLWCHAR* b, SQLSMALLINT c, SQLWCHAR* d, SQLSMALLINT e, SQLWCHAR* f,
         SQLSMALLINT g),
        (a, b, c, d, e, f, g))
FORWARD(SQLPutData, (SQLHSTMT a, SQLPOINTER b, SQLLEN c), (a, b, c))
FORWARD(SQLRowCount, (SQLHSTMT a, SQLLEN* b), (a, b))
FORWARD(SQLSetConnectAttr, (SQLHDBC a, SQLINTEGER b, SQLPOINTER c, SQLINTEGER d), (a, b, c, d))
FORWARD(SQLSetConnectAttrW, (SQLHDBC a, SQLINTEGER b, SQLPOINTER c, SQLINTEGER d), (a, b, c, d))
FORWARD(SQLSetCursorName, (SQLHSTMT a, SQLCHAR* b, SQLSMALLINT c), (a, b, c))
FORWARD(SQLSetCursorNameW, (SQLHSTMT a, SQLWCHAR* b, SQLSMALLINT c), (a, b, c))
FORWARD(SQLSetDescField, (SQLHDESC a, SQLSMALLINT b, SQLSMALLINT c, SQLPOINTER d, SQLINTEGER e),
        (a, b, c, d, e))
FORWARD(SQLSetDescFieldW, (SQLHDESC a, SQLSMALLINT b, SQLSMALLINT c, SQLPOINTER d, SQLINTEGER e),
        (a, b, c, d, e))
FORWARD(SQLSetDescRec,
        (SQLHDESC a, SQLSMALLINT b, SQLSMALLINT c, SQLSMALLINT d, SQLLEN e, SQLSMALLINT f,
         SQLSMALLINT g, SQLPOINTER h, SQLLEN* i, SQLLEN* j),
        (a, b, c, d, e, f, g, h, i, j))
FORWARD(SQLSetEnvAttr, (SQLHENV a, SQLINTEGER b, SQLPOINTER c, SQLINTEGER d), (a, b, c, d))
FORWARD(SQLSetParam,
        (SQLHSTMT a, SQLUSMALLINT b, SQLSMALLINT c, SQLSMALLINT d, SQLULEN e, SQLSMALLINT f,
         SQLPOINTER g, SQLLEN* h),
        (a, b, c, d, e, f, g, h))
FORWARD(SQLSetPos, (SQLHSTMT a, SQLSETPOSIROW b, SQLUSMALLINT c, SQLUSMALLINT d), (a, b, c, d))
FORWARD(SQLSetStmtAttr, (SQLHSTMT a, SQLINTEGER b, SQLPOINTER c, SQLINTEGER d), (a, b, c, d))
FORWARD(SQLSetStmtAttrW, (SQLHSTMT a, SQLINTEGER b, SQLPOINTER c, SQLINTEGER d), (a, b, c, d))
FORWARD(SQLSpecialColumns,
        (SQLHSTMT a, SQLUSMALLINT b, SQLCHAR* c, SQLSMALLINT d, SQLCHAR* e, SQLSMALLINT f,
         SQLCHAR* g, SQLSMALLINT h, SQLUSMALLINT i, SQLUSMALLINT j),
        (a, b, c, d, e, f, g, h, i, j))
FORWARD(SQLSpecialColumnsW,
        (SQLHSTMT a, SQLUSMALLINT b, SQLWCHAR* c, SQLSMALLINT d, SQLWCHAR* e, SQLSMALLINT f,
         SQLWCHAR* g, SQLSMALLINT h, SQLUSMALLINT i, SQLUSMALLINT j),
        (a, b, c, d, e, f, g, h, i, j))
FORWARD(SQLStatistics,
        (SQLHSTMT a, SQLCHAR* b, SQLSMALLINT c, SQLCHAR* d, SQLSMALLINT e, SQLCHAR* f,
         SQLSMALLINT g, SQLUSMALLINT h, SQLUSMALLINT i),
        (a, b, c, d, e, f, g, h, i))
FORWARD(SQLStatisticsW,
        (SQLHSTMT a, SQLWCHAR* b, SQLSMALLINT c, SQLWCHAR* d, SQLSMALLINT e, SQLWCHAR* f,
         SQLSMALLINT g, SQLUSMALLINT h, SQLUSMALLINT i),
        (a, b, c, d, e, f, g, h, i))
FORWARD(SQLTablePrivileges,
        (SQLHSTMT a, SQLCHAR* b, SQLSMALLINT c, SQLCHAR* d, SQLSMALLINT e, SQLCHAR* f,
         SQLSMALLINT g),
        (a, b, c, d, e, f, g))
FORWARD(SQLTablePrivilegesW,
        (SQLHSTMT a, SQLWCHAR* b, SQLSMALLINT c, SQLWCHAR* d, SQLSMALLINT e, SQLWCHAR* f,
         SQLSMALLINT g),
        (a, b, c, d, e, f, g))
FORWARD(SQLTables,
        (SQLHSTMT a, SQLCHAR* b, SQLSMALLINT c, SQLCHAR* d, SQLSMALLINT e, SQLCHAR* f,
         SQLSMALLINT g, SQLCHAR* h, SQLSMALLINT i),
        (a, b, c, d, e, f, g, h, i))
FORWARD(SQLTablesW,
        (SQLHSTMT a, SQLWCHAR* b, SQLSMALLINT c, SQLWCHAR* d, SQLSMALLINT e, SQLWCHAR* f,
         SQLSMALLINT g, SQLWCHAR* h, SQLSMALLINT i),
        (a, b, c, d, e, f, g, h, i))
