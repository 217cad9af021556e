/*
 * Checks how a link's target text becomes a kind, a stored address and a location, and tests the
 * text helpers for that work. Text set by a caller is escaped, while stored text is kept as it is.
 * Both ways sort the target by its form and by the sheet names of the model that the links are
 * built on.
 */
#include "spreadsheet/core/api/XLSHyperlinks5.h"

#include "spreadsheet/runtime/XLSFormulaModel.h"

#include <gtest/gtest.h>

namespace sscore {
namespace {

struct TLinkCase {
  const char* address;
  int kind;
  const char* stored;  // the address the writers get
  const char* location;
};

class Hyperlinks : public ::testing::Test {
 protected:
  // The sheet names decide between kinds 4 and 2: Sheet1!B2 names a sheet, Nowhere!A1 does not and
  // counts as a file.
  Hyperlinks() : FLinks(&FModel) { FModel.Sheets = {"Sheet1", "Sales Q1"}; }
  ssruntime::TXLSFormulaSheets FModel;
  TXLSHyperlinks FLinks;
};

TEST_F(Hyperlinks, AddressesSetByACallerAreClassifiedAndEscaped) {
  // With a query, the path before "?" keeps its blank and the parameters are escaped one by one,
  // so "&" and "=" survive. A "%" that already starts an escape stays: "100%25 50%" gives
  // "100%25%2050%25".
  const TLinkCase cases[] = {
      {"http://example.com/a b", 1, "http://example.com/a%20b", ""},
      {"HTTPS://x/a#b", 1, "HTTPS://x/a%23b", ""},
      {"https://x/p q?q=a b&flag it&x=1=2&", 1, "https://x/p q?q=a%20b&flag%20it&x=1=2&", ""},
      {"www.example.com/x y", 1, "www.example.com/x%20y", ""},
      {"C:\\dir\\a b.xlsx", 2, "file:///C:\\dir\\a%20b.xlsx", ""},
      {"file:///tmp/a b", 2, "file:///tmp/a b", ""},
      {"\\\\server\\share\\x y", 3, "file:///\\\\server\\share\\x%20y", ""},
      {"mailto:a b@c.d", 1, "mailto:a b@c.d", ""},
      {"Sheet1!B2", 4, "Sheet1!B2", "#Sheet1!B2"},
      {"'Sales Q1'!A1:B2", 4, "'Sales Q1'!A1:B2", "#'Sales Q1'!A1:B2"},
      {"report 1.xlsx", 2, "report%201.xlsx", ""},
      {"Nowhere!A1", 2, "Nowhere!A1", ""},
      {"100%25 50% x%", 2, "100%25%2050%25%20x%25", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    TXc12Hyperlink& link = FLinks.AddHyperlink();
    link.SetAddress(c.address);
    EXPECT_EQ(link.Kind(), c.kind);
    EXPECT_EQ(link.LinkKind(), c.kind);
    EXPECT_EQ(link.Address(), c.stored);
    EXPECT_EQ(link.Location(), c.location);
  }
  // Testing whether a target is a reference must leave no error behind in the model, nor its
  // errors switched off.
  EXPECT_EQ(FModel.Errors().ErrorCount(), 0);
  EXPECT_FALSE(FModel.Errors().ErrorsOff());
}

// A target read from a file is written back as it was: escaping it again would change it.
TEST_F(Hyperlinks, StoredAddressesKeepTheirText) {
  const TLinkCase cases[] = {
      {"https://x/doc#sec", 1, "https://x/doc#sec", ""},
      {"https://x/find?q=a+b&lang=en", 1, "https://x/find?q=a+b&lang=en", ""},
      {"file:///C:/a%20b.xlsx", 2, "file:///C:/a%20b.xlsx", ""},
      {"Sheet1!A1", 4, "Sheet1!A1", "#Sheet1!A1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    TXc12Hyperlink& link = FLinks.AddHyperlink();
    link.SetStoredAddress(c.address);
    EXPECT_EQ(link.Kind(), c.kind);
    EXPECT_EQ(link.Address(), c.stored);
    EXPECT_EQ(link.Location(), c.location);
  }
}

TEST(HyperlinkText, SplitsAndSchemes) {
  EXPECT_TRUE(HasUrlScheme("ftp://a"));
  EXPECT_TRUE(HasUrlScheme("://a"));
  EXPECT_FALSE(HasUrlScheme("c:/a"));
  EXPECT_FALSE(HasUrlScheme("h1tp://a"));
  EXPECT_TRUE(StartsWithText("www.", "WWW.x"));
  std::string text = "a&b&c", head;
  // Both splits shorten text in place and drop the separator, so SplitLast below starts from
  // "b&c".
  SplitFirst(text, '&', head);
  EXPECT_EQ(head, "a");
  EXPECT_EQ(text, "b&c");
  std::string tail;
  SplitLast(text, '&', tail);
  EXPECT_EQ(tail, "c");
  EXPECT_EQ(text, "b");
  EXPECT_EQ(ReverseStr("abc"), "cba");
  EXPECT_EQ(TXLSHyperlink::EscapeUrl("$&+,;=@[]^`{}~\x7F"),
            "%24%26%2B%2C%3B%3D%40%5B%5D%5E%60%7B%7D%7E%7F");
  // A "%" cut short by the end of the text is kept; one followed by other than hex digits is
  // escaped.
  EXPECT_EQ(TXLSHyperlink::EscapeUrl("%4"), "%4");
  EXPECT_EQ(TXLSHyperlink::EscapeUrl("%zz"), "%25zz");
}

}  // namespace
}  // namespace sscore
