// The generated classes of the relationships and content-types parts, read and written whole.
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/tests/XpgTestSupport.h"
#include "spreadsheet/runtime/xpgParseContentType.h"
#include "spreadsheet/runtime/xpgParseOPC.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ssruntime {
namespace {

using xpgParseContentType::TXPGDocContentType;
using xpgParseOPC::TXPGDocOPC;

constexpr const char* kDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r";
constexpr const char* kRelsNamespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";

// Every message the document's error sink receives.
class TErrorLog {
 public:
  explicit TErrorLog(TXpgPErrors& errors) {
    errors.SetOnError([this](TXpgPErrors& sender) { Messages.push_back(sender.LastMessage()); });
  }
  std::vector<std::string> Messages;
};

TEST(XpgParseOPC, ReadsAndWritesRelationshipsInAttributeOrder) {
  TXPGDocOPC doc;
  XpgLoadDoc(doc, std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"") +
                      kRelsNamespace +
                      "\"><Relationship Id=\"rId1\" Type=\"t1\" Target=\"xl/workbook.xml\"/>"
                      "<Relationship Id=\"rId2\" Type=\"t2\" Target=\"http://x/?a&amp;b\" "
                      "TargetMode=\"External\"/><Relationship TargetMode=\"Internal\" Id=\"rId3\" "
                      "Type=\"t3\" Target=\"a.xml\"/></Relationships>");
  auto& items = doc.GetRelationships().Relationship();
  ASSERT_EQ(items.Count(), 3);
  EXPECT_EQ(items.GetItems(0).Id(), "rId1");
  EXPECT_EQ(items.GetItems(0).TargetMode(), 255);
  EXPECT_EQ(items.GetItems(1).Target(), "http://x/?a&b");
  EXPECT_EQ(items.GetItems(1).TargetMode(), xpgParseOPC::kST_TargetMode_External);
  EXPECT_EQ(items.GetItems(2).TargetMode(), xpgParseOPC::kST_TargetMode_Internal);
  EXPECT_EQ(XpgSaveDoc(doc),
            std::string(kDeclaration) + "<Relationships xmlns=\"" + kRelsNamespace +
                "\"\r\n>\r"
                "<Relationship Target=\"xl/workbook.xml\" Type=\"t1\" Id=\"rId1\" />\r"
                "<Relationship TargetMode=\"External\" Target=\"http://x/?a&amp;b\" "
                "Type=\"t2\" Id=\"rId2\" />\r"
                "<Relationship TargetMode=\"Internal\" Target=\"a.xml\" Type=\"t3\" "
                "Id=\"rId3\" />\r"
                "</Relationships>\r");
  EXPECT_EQ(doc.Errors().LastMessage(), "");
}

TEST(XpgParseOPC, TextAfterEveryTagIsKeptAndWrittenBack) {
  TXPGDocOPC doc;
  XpgLoadDoc(doc,
             "<Relationships>\r<Relationship Id=\"rId1\" Type=\"t\" Target=\"a\">&#13;"
             "</Relationship>\r</Relationships>\r");
  auto& items = doc.GetRelationships().Relationship();
  ASSERT_EQ(items.Count(), 1);
  EXPECT_EQ(items.GetItems(0).Text(), "\r");
  const std::string saved = XpgSaveDoc(doc);
  EXPECT_NE(saved.find("<Relationship Target=\"a\" Type=\"t\" Id=\"rId1\" >&#13;</Relationship>"),
            std::string::npos)
      << saved;

  // Our own output reads back to the same tree.
  TXPGDocOPC again;
  XpgLoadDoc(again, saved);
  EXPECT_EQ(again.GetRelationships().Relationship().GetItems(0).Text(), "\r");
  EXPECT_EQ(XpgSaveDoc(again), saved);
}

TEST(XpgParseOPC, EnumerationTextsIgnoreCaseAndUnknownOnesAreReported) {
  struct TCase {
    const char* Text;
    int Ordinal;
    const char* Report;
  };
  // An unknown literal keeps the unset value (no TargetMode written back), never a guess.
  constexpr TCase kCases[] = {{"Internal", 1, ""},
                              {"internal", 1, ""},
                              {"EXTERNAL", 0, ""},
                              {"Bogus", 255, "Row 0: Can not find enum \"sttmBogus\""}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Text);
    TXPGDocOPC doc;
    XpgLoadDoc(doc, std::string("<Relationships><Relationship TargetMode=\"") + c.Text +
                        "\" Id=\"r\" Type=\"t\" Target=\"a\"/></Relationships>");
    EXPECT_EQ(doc.GetRelationships().Relationship().GetItems(0).TargetMode(), c.Ordinal);
    EXPECT_EQ(doc.Errors().LastMessage(), c.Report);
  }
}

TEST(XpgParseOPC, UnknownAttributeIsReportedAndTheOthersRead) {
  TXPGDocOPC doc;
  TErrorLog log(doc.Errors());
  XpgLoadDoc(doc,
             "<Relationships><Relationship Foo=\"1\" Id=\"rId7\" Type=\"t\" Target=\"a\"/>"
             "</Relationships>");
  EXPECT_EQ(log.Messages, std::vector<std::string>{"Row 0: Unknown Attribute \"Foo\""});
  EXPECT_EQ(doc.GetRelationships().Relationship().GetItems(0).Id(), "rId7");
}

TEST(XpgParseOPC, NameWithTheSameByteSumIsNotTakenForAKnownChild) {
  // "Relationshpi" and "Relationship" add up to the same byte sum (1266).
  TXPGDocOPC doc;
  TErrorLog log(doc.Errors());
  XpgLoadDoc(doc,
             "<Relationships><Relationshpi Id=\"rId1\" Type=\"t\" Target=\"a\"/>"
             "<Relationship Id=\"rId2\" Type=\"t\" Target=\"b\"/></Relationships>");
  EXPECT_EQ(log.Messages, std::vector<std::string>{"Row 0: Unknown Element \"Relationshpi\""});
  auto& items = doc.GetRelationships().Relationship();
  ASSERT_EQ(items.Count(), 1);
  EXPECT_EQ(items.GetItems(0).Id(), "rId2");

  TXPGDocOPC root;
  TErrorLog rootLog(root.Errors());
  XpgLoadDoc(root, "<Relationshipt Id=\"x\"/>");  // as long as "Relationships", same byte sum
  EXPECT_EQ(rootLog.Messages, std::vector<std::string>{"Row 0: Unknown Element \"Relationshipt\""});
  EXPECT_FALSE(root.Root().Relationships().Available());
}

TEST(XpgParseOPC, DeclarationsOfEveryLoadAreKept) {
  TXPGDocOPC doc;
  XpgLoadDoc(doc, "<Relationships xmlns=\"a\"/>");
  XpgLoadDoc(doc,
             "<Relationships xmlns:r=\"b\"><Relationship Id=\"i\" Type=\"t\" Target=\"x\"/>"
             "</Relationships>");
  EXPECT_EQ(doc.Root().Namespaces().GetText(), "xmlns=\"a\"\r\nxmlns:r=\"b\"\r\n");
  // An empty Relationship member of the root is never written.
  EXPECT_EQ(XpgSaveDoc(doc),
            std::string(kDeclaration) +
                "<Relationships xmlns=\"a\"\r\nxmlns:r=\"b\"\r\n>\r"
                "<Relationship Target=\"x\" Type=\"t\" Id=\"i\" />\r</Relationships>\r");
}

TEST(XpgParseContentType, DefaultsAreWrittenBeforeOverridesWhateverTheReadOrder) {
  TXPGDocContentType doc;
  XpgLoadDoc(
      doc,
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Override "
      "PartName=\"/xl/workbook.xml\" ContentType=\"w\"/>"
      "<Default Extension=\"xml\" ContentType=\"x\"/>"
      "<Default ContentType=\"r\" Extension=\"rels\"/></Types>");
  EXPECT_EQ(
      XpgSaveDoc(doc),
      std::string(kDeclaration) +
          "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"\r\n>\r"
          "<Default Extension=\"xml\" ContentType=\"x\" />\r"
          "<Default Extension=\"rels\" ContentType=\"r\" />\r"
          "<Override ContentType=\"w\" PartName=\"/xl/workbook.xml\" />\r"
          "</Types>\r");
}

TEST(XpgParseContentType, UnknownElementIsReportedAndItsKnownChildrenStillRead) {
  TXPGDocContentType doc;
  TErrorLog log(doc.Errors());
  XpgLoadDoc(doc,
             "<Types><Foo Extension=\"no\"><Default Extension=\"png\" ContentType=\"p\"/></Foo>"
             "</Types>");
  EXPECT_EQ(log.Messages, std::vector<std::string>{"Row 0: Unknown Element \"Foo\""});
  ASSERT_EQ(doc.GetTypes().Default().Count(), 1);
  EXPECT_EQ(doc.GetTypes().Default().GetItems(0).Extension(), "png");
}

TEST(XpgParseContentType, AttributesOfAnAbsorbedElementDoNotReachItsParent) {
  // Default has no children: it absorbs the unknown child, but the child's Extension must not
  // overwrite its own.
  TXPGDocContentType doc;
  XpgLoadDoc(doc,
             "<Types><Default Extension=\"png\" ContentType=\"p\"><Bar Extension=\"evil\"/>"
             "</Default></Types>");
  ASSERT_EQ(doc.GetTypes().Default().Count(), 1);
  EXPECT_EQ(doc.GetTypes().Default().GetItems(0).Extension(), "png");
}

TEST(XpgParseContentType, EmptyListItemIsWrittenAsAnEmptyTag) {
  TXPGDocContentType doc;
  auto& png = doc.GetTypes().Default().Add();
  png.SetExtension("png");
  png.SetContentType("image/png");
  doc.GetTypes().Override().Add();
  const std::string expected = std::string(kDeclaration) +
                               "<Types>\r<Default Extension=\"png\" ContentType=\"image/png\" />\r"
                               "<Override/>\r</Types>\r";
  EXPECT_EQ(XpgSaveDoc(doc), expected);
  // Saved twice, the same output: the assigned bits are recomputed each time.
  EXPECT_EQ(XpgSaveDoc(doc), expected);
}

TEST(XpgParseContentType, ElementHoldingOnlyInitialValuesIsNotWritten) {
  TXPGDocContentType doc;
  XpgLoadDoc(doc, "<Types><Default/></Types>");
  EXPECT_TRUE(doc.GetTypes().Available());
  // The empty document element: no reader takes a part without one.
  EXPECT_EQ(XpgSaveDoc(doc), std::string(kDeclaration) + "<Types/>\r");
  EXPECT_FALSE(doc.GetTypes().Available());
}

}  // namespace
}  // namespace ssruntime
