#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/xpgPXML.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace ssruntime {
namespace {

using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Records the reader's events as short lines: "<a x=1>" with "|text" appended when the tag has
// text, "</a>", "?xml", "!comment".
class TRecorder : public TXpgReadXML {
 public:
  std::vector<std::string> Events;

  void BeginTag() override {
    std::string line = "<" + std::string(GetQName());
    for (int i = 0; i < Attributes().Count(); ++i)
      line += " " + Attributes().GetAttributes(i) + "=" + Attributes().GetValues(i);
    line += ">";
    if (HasText()) line += "|" + GetText();
    Events.push_back(line);
  }
  void EndTag() override { Events.push_back("</" + std::string(GetQName()) + ">"); }
  void ProcessingInstruction() override {
    TXpgReadXML::ProcessingInstruction();
    Events.push_back("?" + std::string(GetLocalName()));
  }
  void Comment() override { Events.push_back("!" + GetComment()); }
};

std::vector<std::string> Events(const std::string& xml, bool general = false,
                                std::size_t chunk = 0) {
  TMemoryStream stream;
  stream.WriteBuffer(xml.data(), xml.size());
  stream.SetPosition(0);
  TRecorder reader;
  if (chunk) reader.SetChunkSize(chunk);
  if (general) {
    (void)reader.ParseGeneral(stream);
  } else {
    (void)reader.Parse(stream);
  }
  return reader.Events;
}

TEST(XpgReadXML, DeliversTagsAttributesAndText) {
  EXPECT_THAT(Events("<a x='1' y=\"2\"/>"), ElementsAre("<a x=1 y=2>", "</a>"));
  EXPECT_THAT(Events("<r><v>1.5</v><x:v>2</x:v></r>"),
              ElementsAre("<r>", "<v>|1.5", "</v>", "<x:v>|2", "</x:v>", "</r>"));
  // An empty-element tag has no text, even when text follows it.
  EXPECT_THAT(Events("<r><e/>\r<f a='1' />tail</r>"),
              ElementsAre("<r>", "<e>", "</e>", "<f a=1>", "</f>", "</r>"));
  // Text after an end tag belongs to no tag and is dropped.
  EXPECT_THAT(Events("<r><a>x</a>lost<b/></r>\r\n  "),
              ElementsAre("<r>", "<a>|x", "</a>", "<b>", "</b>", "</r>"));
}

TEST(XpgReadXML, PrefixesAndHashes) {
  struct TSeen {
    std::string Prefix, Local;
    bool HasPrefix = false;
    std::uint32_t HashA = 0, HashB = 0;
    bool IsC = false, IsV = false;
  };
  class TProbe : public TXpgReadXML {
   public:
    std::vector<TSeen> Seen;
    void BeginTag() override {
      Seen.push_back({std::string(GetPrefix()), std::string(GetLocalName()), HasPrefix(),
                      GetQNameHashA(), GetQNameHashB(), IsTagC(), IsTagV()});
    }
  } probe;
  TMemoryStream stream;
  const std::string xml = "<a:xfrm><c r=\"A1\"><v>1</v></c><x:cv/></a:xfrm>";
  stream.WriteBuffer(xml.data(), xml.size());
  stream.SetPosition(0);
  (void)probe.Parse(stream);
  ASSERT_EQ(probe.Seen.size(), 4u);
  EXPECT_EQ(probe.Seen[0].Prefix, "a");
  EXPECT_EQ(probe.Seen[0].Local, "xfrm");
  EXPECT_EQ(probe.Seen[0].HashA, 600u);
  EXPECT_EQ(probe.Seen[0].HashB, XmlNameHashB("a:xfrm"));
  EXPECT_TRUE(probe.Seen[1].IsC);
  EXPECT_FALSE(probe.Seen[1].HasPrefix);
  EXPECT_TRUE(probe.Seen[2].IsV);
  EXPECT_TRUE(probe.Seen[3].IsC);  // only the first byte of the local name is looked at
  EXPECT_EQ(probe.Seen[3].Prefix, "x");
}

TEST(XpgReadXML, AttributeSyntaxOfBothParses) {
  EXPECT_THAT(Events("<a x = '1'>"), ElementsAre("<a>"));
  EXPECT_THAT(Events("<a x = '1'>", true), ElementsAre("<a x=1>"));
  EXPECT_THAT(Events("<a x=1>"), ElementsAre("<a>"));
  EXPECT_THAT(Events("<a x=1>", true), ElementsAre("<a x=1>"));
  EXPECT_THAT(Events("<a x=1/>", true), ElementsAre("<a x=1>", "</a>"));
  EXPECT_THAT(Events("<a\tx='1'>"), ElementsAre("<a x=1>"));
  EXPECT_THAT(Events("<a r:id='rId1' v='a>b/c'>"), ElementsAre("<a r:id=rId1 v=a>b/c>"));
}

TEST(XpgReadXML, TextRulesOfBothParses) {
  EXPECT_THAT(Events("<row>\r<c/></row>"), ElementsAre("<row>|\n", "<c>", "</c>", "</row>"));
  EXPECT_THAT(Events("<row>\r<c/></row>", true), ElementsAre("<row>", "<c>", "</c>", "</row>"));
  EXPECT_THAT(Events("<t>\r\n x</t>", true), ElementsAre("<t>| x", "</t>"));
}

// Line ends as every XML reader takes them: CR LF and a lone CR are a line feed in text (a CR
// LF was once kept and written back as a real CR); in an attribute value CR, LF and tab are
// blanks. A character reference keeps its character.
TEST(XpgReadXML, LineEndsAsXmlReadsThem) {
  struct TCase {
    const char* xml;
    const char* event;
  };
  const TCase cases[] = {
      {"<t>a\r\nb\rc\nd</t>", "<t>|a\nb\nc\nd"},
      {"<t>\r\n\r\n</t>", "<t>|\n\n"},
      {"<t>a&#13;&#10;b&#13;\r\nc</t>", "<t>|a\r\nb\r\nc"},
      {"<t>caf\xC3\xA9\r\n</t>", "<t>|caf\xC3\xA9\n"},
      {"<t><![CDATA[a\r\nb]]></t>", "<t>|a\nb"},
      {"<t v='a\r\nb\tc\nd\re'/>", "<t v=a b c d e>"},
      {"<t v='a&#13;&#10;&#9;b'/>", "<t v=a\r\n\tb>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(Events(c.xml).front(), c.event);
  }
}

TEST(XpgReadXML, DecodesReferencesByName) {
  struct TCase {
    const char* xml;
    const char* event;
  };
  const TCase cases[] = {
      {"<t>a &amp; b &#169; c &copy; d</t>", "<t>|a & b \xC2\xA9 c  d"},
      {"<t>&nbsp;</t>", "<t>|"},  // an undeclared entity is dropped, never taken for another
      {"<t>&lt;&gt;&apos;&quot;</t>", "<t>|<>'\""},
      {"<t>&#x1F600;&#65;</t>",
       "<t>|\xF0\x9F\x98\x80"
       "A"},
      {"<t>a & b; c</t>", "<t>|a & b; c"},  // no reference: the ampersand stays
      {"<t>&#0;&#xD800;</t>", "<t>|\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"<t>bad \xFF byte</t>", "<t>|bad \xEF\xBF\xBD byte"},
      {"<t>_x0001_ and _x005F_x0041_</t>", "<t>|_x0001_ and _x005F_x0041_"},  // as written
      {"<v:shape type='#_x0000_t202'/>", "<v:shape type=#_x0000_t202>"},
      {"<t v='&quot;&#10;'/>", "<t v=\"\n>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(Events(c.xml).front(), c.event);
  }
}

TEST(XpgReadXML, CDataCommentsAndDeclarations) {
  EXPECT_THAT(Events("<t>a<![CDATA[<b>&amp;]]>c</t>"), ElementsAre("<t>|a<b>&amp;c", "</t>"));
  EXPECT_THAT(Events("<!DOCTYPE r [<!ENTITY e 'x>'>]><r/>"), ElementsAre("<r>", "</r>"));
  EXPECT_THAT(Events("<r><!-- a > b --><![CDATA[x]]></r>"), ElementsAre("<r>", "! a > b ", "</r>"));
  EXPECT_THAT(Events("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<r/>"),
              ElementsAre("?xml", "<r>", "</r>"));
  EXPECT_THAT(Events("<?xml version='1.0'?><r/>"), ElementsAre("?xml", "<r>", "</r>"));
  EXPECT_THAT(Events("<?pi a>b?><r/>"), ElementsAre("?pi", "<r>", "</r>"));
}

TEST(XpgReadXML, ErrorsCarryTheirMessages) {
  EXPECT_THAT([] { Events("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r/>"); },
              ThrowsMessage<EXpgError>(
                  StrEq("Unsupported encoding of xml: \"ISO-8859-1\". Must be utf-8")));
  EXPECT_THAT([] { Events("plain text"); },
              ThrowsMessage<EXpgError>(StrEq("Syntax error in XML: can not find \"<\"")));
  for (const char* truncated : {"<r><c a='1", "<r><!-- x", "<r><![CDATA[x", "<r></r", "<r><"}) {
    SCOPED_TRACE(truncated);
    EXPECT_THAT([&] { Events(truncated); },
                ThrowsMessage<EXpgError>(StrEq("Unexcpected end of file in XML")));
  }
  EXPECT_TRUE(Events("").empty());
  EXPECT_TRUE(Events(" \r\n").empty());
}

TEST(XpgReadXML, StopEndsTheParseBeforeTheNextTag) {
  class TStopper : public TRecorder {
   public:
    void BeginTag() override {
      TRecorder::BeginTag();
      if (GetLocalName() == "b") Stop();
    }
  } reader;
  TMemoryStream stream;
  const std::string xml = "<a><b/><c/></a>";
  stream.WriteBuffer(xml.data(), xml.size());
  stream.SetPosition(0);
  (void)reader.Parse(stream);
  EXPECT_THAT(reader.Events, ElementsAre("<a>", "<b>", "</b>"));
  stream.SetPosition(0);
  (void)reader.Parse(stream);  // still stopped until cleared
  EXPECT_EQ(reader.Events.size(), 3u);
}

std::string SheetXml(int rows) {
  std::string xml = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
  xml += "<worksheet xmlns=\"urn:x\" xmlns:r=\"urn:r\"><!-- rows --><sheetData>";
  for (int r = 1; r <= rows; ++r) {
    xml += "<row r=\"" + std::to_string(r) + "\" spans=\"1:3\">\r\n";
    xml += "<c r=\"A" + std::to_string(r) + "\" t=\"s\"><v>" + std::to_string(r * 7) + "</v></c>";
    xml += "<c r=\"B" + std::to_string(r) + "\"><f>SUM(A1:A2)&amp;&quot;x&quot;</f><v>1.5</v></c>";
    xml += "<c r = 'C" + std::to_string(r) +
           "' t='inlineStr'><is><t xml:space=\"preserve\"> a <![CDATA[<&>]]> "
           "\xC3\xA9&#x20AC;</t></is></c><x:e a='1'/>\r\n";
    xml += "</row>\r\n";
  }
  xml += "</sheetData><long>" + std::string(70000, 'L') + "</long></worksheet>\r\n";
  return xml;
}

TEST(XpgReadXML, SameEventsWhateverTheChunkSize) {
  const std::string xml = SheetXml(60);
  for (bool general : {false, true}) {
    SCOPED_TRACE(general ? "ParseGeneral" : "Parse");
    const auto whole = Events(xml, general, xml.size() + 1);
    ASSERT_GT(whole.size(), 600u);
    for (std::size_t chunk : {1, 2, 3, 5, 7, 13, 64, 1000, 4096, 32768}) {
      SCOPED_TRACE(chunk);
      ASSERT_EQ(Events(xml, general, chunk), whole);
    }
  }
}

// A stream that hands out a random number of bytes per read, as inflating streams do.
class TDribbleStream : public TMemoryStream {
 public:
  std::size_t Read(void* buffer, std::size_t count) override {
    const std::size_t limited = std::min<std::size_t>(count, 1 + FRandom() % 17);
    return TMemoryStream::Read(buffer, limited);
  }

 private:
  std::mt19937 FRandom{7};
};

TEST(XpgReadXML, ShortReadsDoNotChangeTheEvents) {
  const std::string xml = SheetXml(20);
  TDribbleStream stream;
  stream.WriteBuffer(xml.data(), xml.size());
  stream.SetPosition(0);
  TRecorder reader;
  EXPECT_EQ(reader.Parse(stream), static_cast<std::int64_t>(xml.size()));
  EXPECT_EQ(reader.Events, Events(xml));
}

TEST(XpgReadXML, LongTextIsDeliveredWhole) {
  const std::string text(200000, 'x');
  const auto events = Events("<a><t>" + text + "</t></a>");
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[1], "<t>|" + text);
}

TEST(XpgAttributeList, AccessorsAndCopies) {
  TXpgXMLAttributeList list;
  list.Add("r:id", "rId1");
  list.Add("Target", "a&b");
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetAttributeText(1), "Target=\"a&amp;b\"");
  EXPECT_EQ(list.GetHashA(1), 615u);
  EXPECT_EQ(list.GetHashB(0), XmlNameHashB("r:id"));
  TXpgXMLAttributeList copy;
  copy.Add("first", "1");
  TXpgXmlAttributeArray array(2);
  array[0].Name = "x", array[0].Value = "1";
  array[1].Name = "y", array[1].Value = "2";
  copy.AddArray(array, 2);
  EXPECT_EQ(copy.Count(), 3);
  EXPECT_EQ(copy.GetValues(2), "2");
  copy.Clear();
  EXPECT_EQ(copy.Count(), 0);
}

}  // namespace
}  // namespace ssruntime
