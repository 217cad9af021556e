// Qt's platform plugins and fontconfig keep process-wide caches until exit; they are not ours. The
// test database's ODBC driver keeps a block of a statement that failed to prepare.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libQt6\nleak:libglib\nleak:libdbus\nleak:psqlodbcw\n";
}
