// The XML writer: both layouts byte for byte, declarations by encoding, escaping, CDATA for
// large objects, names made valid, and characters XML cannot hold.
#include "exporters/UXmlWriter.h"

#include "exporters/EExporters.h"

#include "platform/Utf16.h"

#include "WriterTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace exporters {
namespace {

using foundation::TFieldType;
using ::testing::ElementsAre;
using testing::RunWriter;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using testing::TRunSetup;
using testing::TTempFolder;

const std::vector<testing::TColumnSpec> kColumns = {
    {"ID", TFieldType::ftInteger}, {"NAME", TFieldType::ftString}, {"NOTE", TFieldType::ftMemo}};

std::string RunXml(TXmlWriter& writer, TRunSetup setup) {
  const TTempFolder folder;
  return RunWriter(writer, folder, setup);
}

TEST(XmlWriter, ChildElementsWithDefaultNamesAndCData) {
  TXmlWriter writer;
  TRunSetup setup{kColumns, {{"1", "a<b&c", "x"}, {"", "", ""}}};
  setup.Encoding = "UTF-8 + BOM";
  EXPECT_EQ(RunXml(writer, setup),
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<DataSet>\r\n"
            "  <ORDERS>\r\n"
            "    <ID>1</ID>\r\n"
            "    <NAME>a&lt;b&amp;c</NAME>\r\n"
            "    <NOTE>\r\n<![CDATA[\r\nx\r\n]]>\r\n    </NOTE>\r\n"
            "  </ORDERS>\r\n"
            "  <ORDERS>\r\n"
            "    <ID></ID>\r\n"
            "    <NAME></NAME>\r\n"
            "    <NOTE></NOTE>\r\n"  // an empty large object has no CDATA block
            "  </ORDERS>\r\n"
            "</DataSet>");
  // The next run derives the record name again.
  EXPECT_EQ(writer.RecordName(), "");
}

TEST(XmlWriter, AttributesWithConfiguredNames) {
  TXmlWriter writer;
  writer.SetFieldNodeType("Attribute");
  writer.SetRootName("Orders");
  writer.SetRecordName("Order");
  TRunSetup setup{kColumns, {{"1", "it's \"q\"", "x]]>y"}, {"", "", ""}}};
  EXPECT_EQ(RunXml(writer, setup),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<Orders>\r\n"
            "  <Order ID=\"1\" NAME=\"it&apos;s &quot;q&quot;\" NOTE=\"x]]&gt;y\" />\r\n"
            "  <Order ID=\"\" NAME=\"\" NOTE=\"\" />\r\n"
            "</Orders>");
}

TEST(XmlWriter, RecordNameFallsBackToRecordWithoutTable) {
  TXmlWriter writer;
  TRunSetup setup{{{"A", TFieldType::ftString}}, {}};
  setup.TableName = "";
  EXPECT_EQ(RunXml(writer, setup),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DataSet>\r\n</DataSet>");
  EXPECT_EQ(writer.RecordName(), "");
}

// "ANSI" files hold Windows-1252 bytes (the euro sign is 0x80), which ISO-8859-1 would misname.
TEST(XmlWriter, DeclarationNamesTheEncodingOfTheBytes) {
  const std::string declarationStart = "<?xml version=\"1.0\" encoding=\"";
  struct TCase {
    const char* Encoding;
    std::string Expected;
  };
  const std::string utf16Text = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<DataSet>\r\n";
  std::string unicode = "\xFF\xFE";
  for (const char16_t unit : platform::Utf8ToUtf16(utf16Text)) {
    unicode += static_cast<char>(unit & 0xFF);
    unicode += static_cast<char>(unit >> 8);
  }
  const TCase cases[] = {
      {"ANSI", declarationStart + "windows-1252\"?>\r\n<DataSet>\r\n  <ORDERS A=\"\x80\" />"},
      {"UTF-8", declarationStart + "UTF-8\"?>\r\n<DataSet>\r\n  <ORDERS A=\"\xE2\x82\xAC\" />"},
      {"Unicode", unicode},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Encoding);
    TXmlWriter writer;
    writer.SetFieldNodeType("Attribute");
    TRunSetup setup{{{"A", TFieldType::ftString}}, {{"\xE2\x82\xAC"}}};
    setup.Encoding = c.Encoding;
    EXPECT_EQ(RunXml(writer, setup).substr(0, c.Expected.size()), c.Expected);
  }
}

TEST(XmlWriter, EscapesForElementsAndAttributes) {
  struct TCase {
    const char* Name;
    std::string Text;
    const char* Element;
    const char* Attribute;
    bool Replaced;
  };
  const TCase cases[] = {
      {"plain", "abc", "abc", "abc", false},
      {"five entities", "&<>'\"", "&amp;&lt;&gt;&apos;&quot;", "&amp;&lt;&gt;&apos;&quot;", false},
      // A parser folds a raw CR LF into LF and turns LF and tab in attributes into blanks.
      {"line breaks", "a\r\nb\tc", "a&#13;\nb\tc", "a&#13;&#10;b&#9;c", false},
      {"controls", std::string("a\x01", 2) + std::string(1, '\0') + "\x1F" + "b",
       "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
       "b",
       "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
       "b",
       true},
      {"U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD",
       "\xEF\xBF\xBD\xEF\xBF\xBD", true},
      {"other non-ASCII", "\xC3\xBC\xEF\xBF\xBD\xF0\x9F\x98\x80",
       "\xC3\xBC\xEF\xBF\xBD\xF0\x9F\x98\x80", "\xC3\xBC\xEF\xBF\xBD\xF0\x9F\x98\x80", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string element;
    std::string attribute;
    EXPECT_EQ(TXmlWriter::AppendEscaped(element, c.Text, false), c.Replaced);
    EXPECT_EQ(TXmlWriter::AppendEscaped(attribute, c.Text, true), c.Replaced);
    EXPECT_EQ(element, c.Element);
    EXPECT_EQ(attribute, c.Attribute);
  }
}

// "]]>" inside a value used to end the section early and leave a malformed file.
TEST(XmlWriter, CDataSplitsAtItsEndMarkerAndKeepsCarriageReturns) {
  std::string out;
  EXPECT_FALSE(TXmlWriter::AppendCData(out, "a]]>b\r\nc]]"));
  EXPECT_EQ(out, "\r\n<![CDATA[\r\na]]]]><![CDATA[>b]]>&#13;<![CDATA[\nc]]\r\n]]>\r\n    ");
  out.clear();
  EXPECT_TRUE(TXmlWriter::AppendCData(out, std::string("x\x02", 2)));
  EXPECT_EQ(out, "\r\n<![CDATA[\r\nx\xEF\xBF\xBD\r\n]]>\r\n    ");
  out.clear();
  // Tabs, line feeds and other characters stay; U+FFFF is no XML character.
  EXPECT_TRUE(TXmlWriter::AppendCData(out, "a\tb\nc\xC3\xA9\xEF\xBF\xBF]d\xEF\xBB\xBF"));
  EXPECT_EQ(out, "\r\n<![CDATA[\r\na\tb\nc\xC3\xA9\xEF\xBF\xBD]d\xEF\xBB\xBF\r\n]]>\r\n    ");
  out.clear();
  EXPECT_FALSE(TXmlWriter::AppendCData(out, ""));
  EXPECT_EQ(out, "");
}

// Column names with blanks or other characters names cannot hold used to make the file
// malformed; valid names stay exactly as they are.
TEST(XmlWriter, NamesAreMadeValid) {
  struct TCase {
    const char* Name;
    const char* Expected;
  };
  const TCase cases[] = {
      {"ORDER_DATE", "ORDER_DATE"},
      {"a.b-c9", "a.b-c9"},
      {"Gr\xC3\xB6\xC3\x9F"
       "e",
       "Gr\xC3\xB6\xC3\x9F"
       "e"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"A B", "A_B"},
      {"IT'S", "IT_S"},
      {"1st", "_1st"},
      {"-x", "_-x"},
      {" x", "_x"},
      {"a:b", "a_b"},
      {"a<b>", "a_b_"},
      {"", "_"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(TXmlWriter::ValidXmlName(c.Name), c.Expected);
  }
}

TEST(XmlWriter, InvalidNamesInTheFileAndRepeatedAttributes) {
  TXmlWriter writer;
  writer.SetFieldNodeType("Attribute");
  TRunSetup setup{
      {{"A B", TFieldType::ftString}, {"A_B", TFieldType::ftString}, {"1", TFieldType::ftString}},
      {{"x", "y", "z"}}};
  setup.TableName = "MY TABLE";
  // A repeated attribute name is as malformed as an invalid one.
  EXPECT_EQ(RunXml(writer, setup),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DataSet>\r\n"
            "  <MY_TABLE A_B=\"x\" A_B_2=\"y\" _1=\"z\" />\r\n</DataSet>");

  TXmlWriter children;
  children.SetRootName("My Root");
  setup.Rows = {{"x", "y", "z"}};
  EXPECT_EQ(RunXml(children, setup),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<My_Root>\r\n  <MY_TABLE>\r\n"
            "    <A_B>x</A_B>\r\n    <A_B>y</A_B>\r\n    <_1>z</_1>\r\n  </MY_TABLE>\r\n"
            "</My_Root>");
}

TEST(XmlWriter, CharactersXmlCannotHoldWarnOncePerColumn) {
  const testing::TCmdLineLogCapture log;
  TXmlWriter writer;
  TRunSetup setup{kColumns,
                  {{"1", std::string("a\x01", 2), std::string("b\x02", 2)},
                   {"2", std::string("\x0B", 1), "c"}}};
  const std::string file = RunXml(writer, setup);
  EXPECT_NE(file.find("<NAME>a\xEF\xBF\xBD</NAME>"), std::string::npos);
  EXPECT_NE(file.find("<NAME>\xEF\xBF\xBD</NAME>"), std::string::npos);
  EXPECT_NE(file.find("b\xEF\xBF\xBD\r\n]]>"), std::string::npos);
  EXPECT_THAT(log.Lines(),
              ElementsAre("[warn]\tColumn NAME: characters that XML 1.0 cannot hold were "
                          "written as U+FFFD",
                          "[warn]\tColumn NOTE: characters that XML 1.0 cannot hold were "
                          "written as U+FFFD"));
}

TEST(XmlWriter, ColumnBeyondTheDestinationColumnsIsARowError) {
  TXmlWriter writer;
  TRunSetup setup{{{"A", TFieldType::ftString}}, {{"x", "y"}}};
  EXPECT_THAT([&] { RunXml(writer, setup); },
              ThrowsMessage<EExporters>(
                  StrEq("XML writer: column index 1 is beyond the 1 destination columns")));
}

}  // namespace
}  // namespace exporters
