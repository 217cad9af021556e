#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/xpgPSimpleDOM.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ssruntime {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r";

std::string Saved(TXpgSimpleDOM& dom) {
  TMemoryStream stream;
  dom.SaveToStream(stream);
  return stream.ToString();
}

TEST(XpgSimpleDOM, BuildsTheTreeAndWritesItBack) {
  TXpgSimpleDOM dom;
  dom.LoadFromString(
      "<?xml version=\"1.0\"?>\r\n<a>\r\n  <b>  x \r\n</b>\r\n  <c k=\"1\"/>\r\n</a>");
  auto& root = dom.Root();
  EXPECT_EQ(root.Name(), "__ROOT__");
  ASSERT_EQ(root.Count(), 1);
  auto& a = root.GetItems(0);
  EXPECT_EQ(a.Name(), "a");
  EXPECT_EQ(a.Parent(), &root);
  ASSERT_EQ(a.Count(), 2);
  EXPECT_EQ(a.GetItems(0).Text(), "x");
  EXPECT_EQ(a.GetItems(1).Attributes().GetValue("k"), "1");
  EXPECT_EQ(Saved(dom), kDeclaration + "<a>\r<b>x</b>\r<c k=\"1\" />\r</a>\r");
}

TEST(XpgSimpleDOM, NormalizesAttributeLineBreaks) {
  TXpgSimpleDOM dom;
  dom.LoadFromString("<a v=\"one\r\ntwo\tthree\"/>");
  // The reader gives CR LF and tab as blanks, as every XML reader does.
  EXPECT_EQ(dom.Root().GetItems(0).Attributes().GetValue("v"), "one two three");
}

TEST(XpgSimpleDOM, FindNodeByPath) {
  TXpgSimpleDOM dom;
  dom.LoadFromString("<cp:core><dc:creator>me</dc:creator><x><y n='1'/><y n='2'/></x></cp:core>");
  auto& root = dom.Root();
  ASSERT_NE(root.FindNode("cp:core/dc:creator", true), nullptr);
  EXPECT_EQ(root.FindNode("cp:core/dc:creator", true)->Text(), "me");
  EXPECT_EQ(root.FindNode("cp:core/x/y", false)->Attributes().GetValue("n"), "1");
  EXPECT_EQ(root.FindNode("cp:core/b", false), nullptr);
  EXPECT_EQ(root.FindNode("core", false), nullptr);  // the prefix is part of the name
  EXPECT_THAT([&] { root.FindNode("cp:core/b", true); },
              ThrowsMessage<EXpgError>(StrEq("XML error: Can not find expected node \"b\"")));
}

TEST(XpgSimpleDOM, AttributesIntegerAccess) {
  TXpgDOMAttributes attributes;
  attributes.Add("n", "abc");
  EXPECT_EQ(attributes.GetIntDef("missing", 7), 7);
  EXPECT_EQ(attributes.GetIntDef("n", 7), 0);
  attributes.SetInt("n", 12);
  attributes.SetInt("m", -3);
  EXPECT_EQ(attributes.Count(), 2);
  EXPECT_EQ(attributes.GetIntDef("n", 0), 12);
  EXPECT_EQ(attributes.GetValue("m"), "-3");
  EXPECT_EQ(attributes.Find("x"), nullptr);
}

TEST(XpgSimpleDOM, CloneIsIndependentAndExtractHandsOver) {
  TXpgSimpleDOM dom;
  dom.LoadFromString("<a><b t='1'><c>deep</c></b><d/></a>");
  std::unique_ptr<TXpgDOMNode> copy = dom.Root().GetItems(0).Clone();
  EXPECT_EQ(copy->Parent(), nullptr);
  dom.Clear();  // frees the source tree
  EXPECT_TRUE(dom.IsEmpty());
  ASSERT_EQ(copy->Count(), 2);
  auto& b = copy->GetItems(0);
  EXPECT_EQ(b.Parent(), copy.get());
  EXPECT_EQ(b.GetItems(0).Parent(), &b);
  EXPECT_EQ(b.GetItems(0).Text(), "deep");
  EXPECT_EQ(b.Attributes().GetValue("t"), "1");

  std::unique_ptr<TXpgDOMNode> extracted = copy->Extract(0);
  EXPECT_EQ(extracted->Parent(), nullptr);
  EXPECT_EQ(copy->Count(), 1);
  dom.Root().AddNode(std::move(extracted));
  EXPECT_EQ(dom.Root().GetItems(0).Parent(), &dom.Root());
  EXPECT_EQ(Saved(dom), kDeclaration + "<b t=\"1\" >\r<c>deep</c>\r</b>\r");
}

TEST(XpgSimpleDOM, EmptyDomWritesTheDeclarationOnly) {
  TXpgSimpleDOM dom;
  EXPECT_TRUE(dom.IsEmpty());
  EXPECT_EQ(Saved(dom), kDeclaration);
}

TEST(XpgSimpleDOM, ParseErrorsPropagateAndKeepWhatWasRead) {
  TXpgSimpleDOM dom;
  EXPECT_THROW(dom.LoadFromString("<a><b/><c"), EXpgError);
  ASSERT_EQ(dom.Root().Count(), 1);
  EXPECT_EQ(dom.Root().GetItems(0).Count(), 1);
  dom.LoadFromString("<z/>");  // a new parse starts from an empty tree
  EXPECT_EQ(dom.Root().GetItems(0).Name(), "z");
  EXPECT_EQ(dom.Root().Count(), 1);
}

TEST(XpgSimpleDOM, HostileNestingDepthIsRefused) {
  std::string xml;
  for (int i = 0; i < 20000; ++i) xml += "<a>";
  TXpgSimpleDOM dom;
  EXPECT_THAT(
      [&] { dom.LoadFromString(xml); },
      ThrowsMessage<EXpgError>(StrEq("XML error: elements nested deeper than 10000 levels")));
}

// The reader takes any bytes up to a blank, '/' or '>' for a name; the DOM once kept such names
// and wrote them back as XML no reader accepts.
TEST(XpgSimpleDOM, NamesThatAreNoXmlNamesAreRefused) {
  struct TCase {
    const char* xml;
    const char* message;
  };
  const TCase cases[] = {
      {"<a><b'c/></a>", "XML error: \"b'c\" is not a valid element name"},
      {"<x\"y/>", "XML error: \"x\"y\" is not a valid element name"},
      {"<a><b<c/></a>", "XML error: \"b<c\" is not a valid element name"},
      {"<1a/>", "XML error: \"1a\" is not a valid element name"},
      {"<a:b:c/>", "XML error: \"a:b:c\" is not a valid element name"},
      {"<a \xFF=\"1\"/>", "XML error: \"\xFF\" is not a valid attribute name in element \"a\""},
      {"<a k<=\"1\"/>", "XML error: \"k<\" is not a valid attribute name in element \"a\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    TXpgSimpleDOM dom;
    EXPECT_THAT([&] { dom.LoadFromString(c.xml); }, ThrowsMessage<EXpgError>(StrEq(c.message)));
  }
  TXpgSimpleDOM dom;
  dom.LoadFromString("<x:a xmlns:x=\"u\" b.c-d=\"1\"><\xC3\xA9t\xC3\xA9_1/></x:a>");
  EXPECT_EQ(Saved(dom),
            kDeclaration + "<x:a xmlns:x=\"u\" b.c-d=\"1\" >\r<\xC3\xA9t\xC3\xA9_1/>\r</x:a>\r");
}

}  // namespace
}  // namespace ssruntime
