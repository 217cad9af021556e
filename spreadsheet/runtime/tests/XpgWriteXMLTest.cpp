/*
 * Pins the bytes the XML writer puts on a stream and checks that the reader gets the same values
 * back. A typical test begins a writer on a memory stream, sets attributes or pending text, and
 * then calls the element method that consumes them, so the order of calls decides which element
 * they land on. Several expectations compare the whole stream, because a single stray blank or
 * line end counts as a change. The failure cases cover a stack popped when empty and a target that
 * stops accepting bytes.
 */
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/xpgPXML.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace ssruntime {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// The writer ends its lines with a lone CR; a \n in the expected documents below comes from the
// raw attributes, which bring their own line ends.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r";

std::string Escaped(std::string_view text, bool inAttribute) {
  std::string out;
  XpgAppendEscaped(out, text, inAttribute);
  return out;
}

// Attributes are held until the next element and used up by it: x lands on b, not on the open a or
// on c. An attribute list leaves a blank before the closing bracket, and empty text still gives a
// start and an end tag, unlike EmptyTag.
TEST(XpgWriteXML, WritesTheExactByteForm) {
  TMemoryStream stream;
  TXpgWriteXML writer;
  writer.BeginWrite(stream);
  writer.BeginElement("a");
  writer.AddAttribute("x", "1");
  writer.EmptyElement("b");
  writer.SimpleTextElement("c", "hi");
  writer.AddAttribute("p", "1");
  writer.AddAttribute("q", "2");
  writer.SimpleTextElement("d", "");
  writer.EmptyTag("e");
  writer.EndElement();
  EXPECT_EQ(stream.ToString(),
            kDeclaration + "<a>\r<b x=\"1\" />\r<c>hi</c>\r<d p=\"1\" q=\"2\" ></d>\r<e/>\r</a>\r");
}

TEST(XpgWriteXML, PendingTextAndRawAttributes) {
  TMemoryStream stream;
  TXpgWriteXML writer;
  writer.BeginWrite(stream);
  writer.AddRawAttributes("xmlns=\"urn:x\"\r\n");
  writer.BeginElement("r");
  // Pending text turns the next empty element into <t>once</t> and is then gone, so u stays empty.
  // When no element follows, EndElement writes it before the closing tag.
  writer.SetPendingText("once");
  writer.EmptyElement("t");
  EXPECT_EQ(writer.PendingText(), "");
  writer.EmptyElement("u");
  writer.SetPendingText("after children");
  writer.EndElement();
  EXPECT_EQ(stream.ToString(),
            kDeclaration + "<r xmlns=\"urn:x\"\r\n>\r<t>once</t>\r<u/>\r" + "after children</r>\r");
  EXPECT_THAT([&] { writer.EndElement(); }, ThrowsMessage<EXpgError>(StrEq("Empty stack")));
}

// In the Strict form a declaration of a transitional namespace names its twin, whether the
// root's kept list or a kept element declares it; other namespaces, other attributes naming
// such a namespace (a graphic's uri) and a writer begun outside the guard stay as they are.
TEST(XpgWriteXML, StrictFormRenamesTransitionalDeclarationsOnly) {
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string relationships =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const auto write = [&](TXpgWriteXML& writer, TMemoryStream& stream) {
    writer.BeginWrite(stream);
    // The kept list mixes double and single quotes; the renaming has to find the value within
    // either and leave the quotes as they are.
    writer.AddRawAttributes("xmlns=\"" + main + "\"\r\nxmlns:r='" + relationships +
                            "'\r\nxmlns:mc=\"http://schemas.openxmlformats.org/markup-"
                            "compatibility/2006\"\r\nmc:Ignorable=\"x14ac\"\r\n");
    writer.BeginElement("worksheet");
    writer.AddAttribute("xmlns:c", "http://schemas.openxmlformats.org/drawingml/2006/chart");
    writer.AddAttribute("uri", "http://schemas.openxmlformats.org/drawingml/2006/chart");
    writer.AddAttribute("xmlns:x14",
                        "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main");
    writer.EmptyElement("c:chart");
    writer.EndElement();
    return stream.ToString();
  };
  // Constructed before the guard and begun after it has ended, so its output must name the
  // transitional namespaces.
  TXpgWriteXML outside;
  TMemoryStream before;
  std::string strict;
  {
    const TXpgStrictForm form(true);
    TXpgWriteXML writer;
    TMemoryStream stream;
    strict = write(writer, stream);
    // An inner guard overrides the outer one while it lives, here switching the form off.
    const TXpgStrictForm nested(false);
    EXPECT_FALSE(TXpgStrictForm::Active());
  }
  EXPECT_FALSE(TXpgStrictForm::Active());
  EXPECT_EQ(strict, kDeclaration +
                        "<worksheet xmlns=\"http://purl.oclc.org/ooxml/spreadsheetml/main\"\r\n"
                        "xmlns:r='http://purl.oclc.org/ooxml/officeDocument/relationships'\r\n"
                        "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
                        "\r\nmc:Ignorable=\"x14ac\"\r\n>\r<c:chart xmlns:c=\"http://purl.oclc.org/"
                        "ooxml/drawingml/chart\" uri=\"http://schemas.openxmlformats.org/drawingml/"
                        "2006/chart\" xmlns:x14=\"http://schemas.microsoft.com/office/"
                        "spreadsheetml/2009/9/main\" />\r</worksheet>\r");
  const std::string transitional = write(outside, before);
  EXPECT_EQ(transitional.find("purl.oclc.org"), std::string::npos) << transitional;
}

// The start tag is held back until something arrives inside the element. If EndElement comes
// first, neither tag is written; pending text that EndElement itself writes counts as content too.
TEST(XpgWriteXML, DeferredElementOnlyWithSomethingInside) {
  TMemoryStream stream;
  TXpgWriteXML writer;
  writer.BeginWrite(stream);
  writer.BeginElement("r");
  writer.BeginElementDeferred("none");  // nothing inside: left out
  writer.EndElement();
  writer.BeginElementDeferred("one");
  writer.EmptyElement("i");
  writer.EndElement();
  writer.BeginElementDeferred("nested");  // an inner element that came and went counts
  writer.BeginElement("j");
  writer.EndElement();
  writer.EndElement();
  writer.BeginElementDeferred("text");
  writer.SetPendingText("t");
  writer.EndElement();
  writer.EndElement();
  EXPECT_EQ(stream.ToString(), kDeclaration +
                                   "<r>\r<one>\r<i/>\r</one>\r<nested>\r<j>\r</j>\r</nested>\r"
                                   "<text>\rt</text>\r</r>\r");
}

// CR is escaped in text as well, since an XML parser would turn it into LF; LF and tab need it
// only in attributes, where they would be read as blanks. Each byte that is not valid UTF-8
// becomes one U+FFFD, so the three bytes of a surrogate give three.
TEST(XpgWriteXML, EscapesWhatXmlCannotCarryAsIs) {
  struct TCase {
    const char* text;
    bool inAttribute;
    const char* written;
  };
  const TCase cases[] = {
      {"\"'&<>", true, "&quot;&apos;&amp;&lt;&gt;"},
      {"a\r\nb\tc", true, "a&#13;&#10;b&#9;c"},
      {"a\r\nb\tc", false, "a&#13;\nb\tc"},
      {"\x01\x1F", false, "_x0001__x001F_"},
      {"_x0041_ and _x12_", false, "_x0041_ and _x12_"},  // passes as it is
      {"#_x0000_t202", true, "#_x0000_t202"},
      {"bad \xFF\xC3", false, "bad \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // an encoded lone surrogate
      {"\xEF\xBF\xBF", false, "_xFFFF_"},
      {"\xC3\xA9\xF0\x9F\x98\x80", false, "\xC3\xA9\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Escaped(c.text, c.inAttribute), c.written);
  }
}

// The reader gives back exactly what the writer was given; characters XML cannot carry come
// back in their _xHHHH_ form (the workbook model decodes the texts it owns).
class TTextCollector : public TXpgReadXML {
 public:
  std::vector<std::string> Texts;
  // Attribute values go in before the text of the same tag; the expected list below relies on that
  // order.
  void BeginTag() override {
    for (int i = 0; i < Attributes().Count(); ++i) Texts.push_back(Attributes().GetValues(i));
    if (HasText()) Texts.push_back(GetText());
  }
};

// Each value travels once as an attribute and once as text, because the two are escaped by
// different rules. The long value ends in an ampersand, so an escape follows 100,000 plain bytes.
TEST(XpgWriteXML, ReaderReadsItsOwnOutputBackUnchanged) {
  const std::string values[] = {
      "plain",
      "a\r\nb",
      "\t lead",
      "<&>\"'",
      "_x0041_",
      "#_x0000_t202",
      "\x01\x0B",
      "\xC3\xA9\xF0\x9F\x98\x80",
      std::string(100000, 'y') + "&",
  };
  TMemoryStream stream;
  TXpgWriteXML writer;
  writer.BeginWrite(stream);
  writer.BeginElement("r");
  for (const auto& value : values) {
    writer.AddAttribute("v", value);
    writer.SimpleTextElement("t", value);
  }
  writer.EndElement();
  stream.SetPosition(0);
  TTextCollector reader;
  (void)reader.Parse(stream);
  std::vector<std::string> expected;
  for (const auto& value : values) {
    // Control characters: written as their escapes, read back as that text.
    const std::string back = value == "\x01\x0B" ? "_x0001__x000B_" : value;
    // One entry for the attribute and one for the text.
    expected.push_back(back);
    expected.push_back(back);
  }
  ASSERT_EQ(reader.Texts.size(), expected.size() + 1);
  EXPECT_EQ(reader.Texts.front(), "\n");  // the CR after <r>, a line end as XML reads it
  EXPECT_EQ(std::vector<std::string>(reader.Texts.begin() + 1, reader.Texts.end()), expected);
}

TEST(XpgWriteXML, TextAndAttributesOfAnySizeAreWrittenWhole) {
  // Texts past 32,767 UTF-8 bytes and attribute sets past that size are written in full.
  TMemoryStream stream;
  TXpgWriteXML writer;
  writer.BeginWrite(stream);
  const std::string big(40000, 'z');
  for (int i = 0; i < 3; ++i) writer.AddAttribute("a" + std::to_string(i), big);
  writer.SimpleTextElement("t", big + "\xC3\xA9");
  const std::string out = stream.ToString();
  // The template holds everything but the long runs, including the two bytes of the accented
  // letter. Three attribute values and one text add 4 * 40,000 bytes.
  EXPECT_EQ(out.size(), kDeclaration.size() +
                            std::string("<t a0=\"\" a1=\"\" a2=\"\" >\xC3\xA9</t>\r").size() +
                            4 * big.size());
  EXPECT_NE(out.find(big + "\xC3\xA9</t>"), std::string::npos);
}

// A target that fails after a number of bytes, as a full disk does.
class TFailingStream : public TMemoryStream {
 public:
  explicit TFailingStream(std::size_t limit) : FLimit(limit) {}
  // Passes on what still fits: with a limit of 100 and 90 bytes held, a write of 20 becomes one of
  // 10. The inner min keeps the unsigned subtraction from wrapping once the limit is reached.
  std::size_t Write(const void* buffer, std::size_t count) override {
    const std::size_t allowed =
        std::min(count, FLimit - std::min(FLimit, static_cast<std::size_t>(Size())));
    return TMemoryStream::Write(buffer, allowed);
  }

 private:
  std::size_t FLimit;
};

TEST(XpgWriteXML, FailingTargetRaisesInsteadOfReportingSuccess) {
  TFailingStream stream(100);
  TXpgWriteXML writer;
  writer.BeginWrite(stream);
  writer.BeginElement("r");
  // Each element takes 18 bytes, 180 in all against a limit of 100. These calls are not expected
  // to throw; the error must come up at the latest when the root is closed.
  for (int i = 0; i < 10; ++i) writer.SimpleTextElement("t", "0123456789");
  EXPECT_THROW(writer.EndElement(), ESpreadsheet);
}

// The last name pushed comes out first, and popping an empty stack throws instead of giving an
// empty name.
TEST(XpgStrStack, PushPop) {
  TXpgStrStack stack;
  stack.Push("a");
  stack.Push("b");
  EXPECT_EQ(stack.Pop(), "b");
  EXPECT_EQ(stack.Pop(), "a");
  EXPECT_THAT([&] { (void)stack.Pop(); }, ThrowsMessage<EXpgError>(StrEq("Empty stack")));
}

}  // namespace
}  // namespace ssruntime
