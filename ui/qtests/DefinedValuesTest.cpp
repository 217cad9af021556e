// The DEFINE parser, its word functions and the macro scanner, as tables of texts.
#include "UiTests.h"

#include "ui/UDefinedValuesParser.h"

#include <QTest>

#include <string>

namespace {

// An empty list and a list holding one empty string both join to an empty text. With more parts,
// an empty one still shows by its bar.
QString Joined(const std::vector<std::string>& parts) {
  QStringList list;
  for (const std::string& part : parts) list << QString::fromStdString(part);
  return list.join('|');
}

}  // namespace

// The count column is the index of the last word, not the number of words: "DEFINE a=1 b=2" has
// three words and a count of 2. One word and blank text both give 0, so the count alone cannot
// tell them apart.
void TDefinedValuesTest::words_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("count");
  QTest::addColumn<QString>("words");  // GetWord 0 .. count, joined by "|"
  QTest::newRow("blanks and tabs") << "  DEFINE\ta=1   b=2 " << 2 << "DEFINE|a=1|b=2";
  QTest::newRow("quoted part keeps its blanks")
      << "DEFINE s=\"a b\" t=1" << 2 << "DEFINE|s=a b|t=1";
  // Neither pair of quotes takes an index, so x=1 is word 1 directly after DEFINE.
  QTest::newRow("empty quote pairs are skipped") << "\"\" DEFINE \"\" x=1" << 1 << "DEFINE|x=1";
  // The hex escape ends before y, which is no hex digit: the text holds character 1 followed by
  // y=2.
  QTest::newRow("control characters separate") << "DEFINE\x01y=2\r\n" << 1 << "DEFINE|y=2";
  QTest::newRow("one word") << "DEFINE" << 0 << "DEFINE";
  QTest::newRow("nothing") << "   " << 0 << "";
}

// WordCount is used as the highest valid index, so the loop includes it. Reading one index further
// must give an empty string rather than fail.
void TDefinedValuesTest::words() {
  QFETCH(QString, text);
  QFETCH(int, count);
  QFETCH(QString, words);
  const std::string source = text.toStdString();
  QCOMPARE(static_cast<int>(ui::WordCount(source)), count);
  std::vector<std::string> found;
  for (int index = 0; index <= count; ++index) found.push_back(ui::GetWord(source, index));
  if (words.isEmpty()) found.clear();
  QCOMPARE(Joined(found), words);
  QCOMPARE(QString::fromStdString(ui::GetWord(source, count + 1)), QString());
}

// The same text supplies the definitions and is then rewritten. The expected text therefore also
// shows that a DEFINE line goes away together with its line break.
void TDefinedValuesTest::definesAndReferences_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("expected");  // the text that runs
  QTest::newRow("blanks around the equals sign") << "DEFINE x = 5\nselect &&x from t"
                                                 << "select 5 from t";
  QTest::newRow("lower-case define is SQL and defines nothing") << "define x=5\nselect &&x"
                                                                << "define x=5\nselect &&x";
  // With a=1 and ab=2, &&ab must become 2 and not 1 followed by b. &&abc has no definition and
  // stays as written.
  QTest::newRow("each reference takes its whole name") << "DEFINE a=1 ab=2\nselect &&a, &&ab, &&abc"
                                                       << "select 1, 2, &&abc";
  QTest::newRow("names ignore case, the value keeps its own")
      << "DEFINE Who=Smith\r\nselect '&&WHO', '&&who'\r\n"
      << "select 'Smith', 'Smith'\r\n";
  QTest::newRow("a quoted value arrives without its quotes") << "DEFINE s=\"a b\"\nselect '&&s'"
                                                             << "select 'a b'";
  QTest::newRow("a later definition wins") << "DEFINE n=1\nDEFINE n=2\n&&n"
                                           << "2";
  // The last DEFINE line has no line break of its own, so the break before it remains at the end
  // of the result.
  QTest::newRow("indented DEFINE lines are commands too")
      << "  DEFINE t=T1\nselect * from &&t;\n  DEFINE u=1"
      << "select * from T1;\n";
  QTest::newRow("no DEFINE: references stay") << "select '&&y' from t"
                                              << "select '&&y' from t";
  // Replacement is a single pass: &&a becomes the text &&b and is left at that, while the &&b
  // already in the text becomes 2.
  QTest::newRow("a value holding a reference is not read again") << "DEFINE a=&&b b=2\n&&a &&b"
                                                                 << "&&b 2";
  QTest::newRow("words without a value define nothing") << "DEFINE just words =\nselect &&just"
                                                        << "select &&just";
}

// The parser keeps the definitions between the two calls, so they must be collected before
// anything is replaced. A new parser for each row keeps definitions from carrying over.
void TDefinedValuesTest::definesAndReferences() {
  QFETCH(QString, text);
  QFETCH(QString, expected);
  ui::TDefinedValuesParser parser;
  parser.CollectDefines(text.toStdString());
  QCOMPARE(QString::fromStdString(parser.ReplaceVariables(text.toStdString())), expected);
}

void TDefinedValuesTest::macrosOutsideQuotesAndComments_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("macros");    // in text order, joined by "|"
  QTest::addColumn<QString>("replaced");  // each macro by "<name>"
  // &B is the same macro as &b: it adds no second name, and its value is found under the first
  // spelling.
  QTest::newRow("asked once in text order, case ignored") << "select &b, &a from t where x = &B"
                                                          << "b|a"
                                                          << "select <b>, <a> from t where x = <b>";
  QTest::newRow("quoted texts and names hold none") << "select '&a', \"&b\" from t where c = &c"
                                                    << "c"
                                                    << "select '&a', \"&b\" from t where c = <c>";
  QTest::newRow("comments hold none") << "select 1 -- &a\n/* &b */ from &t"
                                      << "t"
                                      << "select 1 -- &a\n/* &b */ from <t>";
  QTest::newRow("a DEFINE reference is never one") << "select &&x, &y"
                                                   << "y"
                                                   << "select &&x, <y>";
  // No name follows the ampersand directly, so the list of values is empty and the text must come
  // back unchanged.
  QTest::newRow("a lone ampersand is none") << "select a & b"
                                            << ""
                                            << "select a & b";
}

// The values are built from the names FindMacros returned, so the two functions must agree on what
// a macro is. Wrapping each name in angle brackets makes the result show which macro was replaced
// where.
void TDefinedValuesTest::macrosOutsideQuotesAndComments() {
  QFETCH(QString, text);
  QFETCH(QString, macros);
  QFETCH(QString, replaced);
  const std::string source = text.toStdString();
  const std::vector<std::string> names = ui::FindMacros(source);
  QCOMPARE(Joined(names), macros);
  std::vector<std::pair<std::string, std::string>> values;
  for (const std::string& name : names) values.emplace_back(name, "<" + name + ">");
  QCOMPARE(QString::fromStdString(ui::ReplaceMacros(source, values)), replaced);
}
