/*
 * Checks how part names become relative targets and how a part's relationships travel from one
 * package to another. The second test builds a source package in memory, collects the chart's
 * relationships from it and writes them under a differently named chart. It then reopens the
 * result to compare ids, names and bytes. Each package is closed before its stream is rewound and
 * opened again.
 */
#include "spreadsheet/drawingml/xpgDrawingParts.h"

#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSOPC5.h"
#include "spreadsheet/runtime/XLSZip5.h"

#include <gtest/gtest.h>

#include <string>

namespace drawingml {
namespace {

using ssruntime::TMemoryStream;
using ssruntime::TOPCContainer;
using ssruntime::TOPCItem;

constexpr std::string_view kType = "urn:test:part";
constexpr std::string_view kLink = "urn:test:link";
constexpr std::string_view kSkipped = "urn:test:skipped";

void Write(TOPCContainer& package, TOPCItem& item, const std::string& text) {
  TMemoryStream data;
  data.WriteBuffer(text.data(), text.size());
  data.SetPosition(0);
  package.WriteItem(item, data);
}

std::string Read(TOPCContainer& package, TOPCItem& item) {
  TMemoryStream data;
  // A count of 0 takes the whole item, as the checks below get the full text back.
  data.CopyFrom(*package.OpenItemStream(item), 0);
  return data.ToString();
}

TEST(DrawingPartsTest, RelativeTargets) {
  struct TCase {
    const char* Dir;
    const char* Name;
    const char* Target;
  };
  // From "xl/a/b" to "xl/c.bin" only "xl" is shared, so two steps up give "../../c.bin". An empty
  // directory leaves the name whole, and the file "xl/xl" shows that a file name equal to the
  // directory's is not taken for a shared directory.
  for (const TCase& c :
       {TCase{"xl/charts", "xl/charts/style1.xml", "style1.xml"},
        TCase{"xl/charts", "xl/drawings/d.xml", "../drawings/d.xml"},
        TCase{"xl/drawings", "xl/media/a.png", "../media/a.png"},
        TCase{"xl/a/b", "xl/c.bin", "../../c.bin"}, TCase{"", "xl/media/a.png", "xl/media/a.png"},
        TCase{"xl", "xl/xl", "xl"}}) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(RelativeTarget(c.Dir, c.Name), c.Target);
  }
}

// A part's relationships are carried under their ids: an external one as external, internal
// ones with their bytes, content types and own relationships, a part reached twice written
// once, new names beside the old ones with the prefix (an earlier prefix replaced), nothing of
// what the caller skips; every part read is flagged read.
TEST(DrawingPartsTest, CarriedPartsKeepIdsBytesAndNesting) {
  TMemoryStream file;
  {
    TOPCContainer package;
    package.OpenWrite(file, false);
    TOPCItem& owner = package.CreateItem(package.Root(), kType, "", "xl/charts/chart1.xml");
    Write(package, owner, "<chart/>");
    package.CreateExternalItemWithId(owner, kLink, "https://example.com/a?b=1", "rId5");
    // Targets are relative to the owner's directory: from xl/charts this one is xl/drawings/d.xml.
    TOPCItem& shapes =
        package.CreateItemWithId(owner, kType, "text/x-shapes", "../drawings/d.xml", "rId3");
    Write(package, shapes, "<shapes/>");
    // The name already starts with "chart1_", which lets the test see an earlier prefix replaced
    // instead of a second one put before it.
    TOPCItem& picture =
        package.CreateItemWithId(shapes, kType, "", "../media/chart1_p.png", "rId1");
    Write(package, picture, "PNG");
    package.CloseItem(picture);
    package.CloseItem(shapes);
    // Resolves to the same xl/media/chart1_p.png as the picture under the shapes, so it gets no
    // bytes of its own.
    TOPCItem& again = package.CreateItemWithId(owner, kType, "", "../media/chart1_p.png", "rId4");
    package.CloseItem(again);
    TOPCItem& skipped = package.CreateItemWithId(owner, kSkipped, "", "style1.xml", "rId9");
    Write(package, skipped, "<style/>");
    package.CloseItem(skipped);
    package.CloseItem(owner);
    package.Close();
  }

  file.SetPosition(0);
  TOPCContainer in;
  in.SetFlagOpenedAsRead(true);
  in.Open(file, false);
  TOPCItem& owner = *in.Root().FindById("rId1");
  TXPGCarriedParts carried;
  carried.Read(in, owner.Part(), [](const TOPCItem& r) { return r.RelType() == kSkipped; });
  EXPECT_TRUE(owner.Part().FindById("rId3")->Part().ReadFlag());
  EXPECT_FALSE(owner.Part().FindById("rId9")->Part().ReadFlag());

  TMemoryStream copy;
  {
    TOPCContainer out;
    out.OpenWrite(copy, false);
    TOPCItem& chart = out.CreateItem(out.Root(), kType, "", "xl/charts/chart7.xml");
    Write(out, chart, "<chart/>");
    carried.Write(out, chart, "chart7_");
    out.CloseItem(chart);
    out.Close();
  }

  copy.SetPosition(0);
  TOPCContainer back;
  back.Open(copy, false);
  TOPCItem& chart = back.Root().FindById("rId1")->Part();
  // The three are rId3, rId4 and rId5.
  EXPECT_EQ(chart.Count(), 3);  // the skipped relationship stays behind
  const TOPCItem* link = chart.FindById("rId5");
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(link->IsExternal());
  EXPECT_EQ(link->GetTarget(), "https://example.com/a?b=1");
  TOPCItem& shapes = chart.FindById("rId3")->Part();
  EXPECT_EQ(shapes.GetFullName(), "xl/drawings/chart7_d.xml");
  EXPECT_EQ(Read(back, shapes), "<shapes/>");
  const int type = back.ContentTypes().FindOverride("/xl/drawings/chart7_d.xml");
  // Stops the test here when no override is found, because the index is used on the next line.
  ASSERT_GE(type, 0);
  EXPECT_EQ(back.ContentTypes().GetItems(type).ContentType(), "text/x-shapes");
  TOPCItem& picture = shapes.FindById("rId1")->Part();
  EXPECT_EQ(picture.GetFullName(), "xl/media/chart7_p.png");
  EXPECT_EQ(Read(back, picture), "PNG");
  EXPECT_EQ(chart.FindById("rId4")->Part().GetFullName(), "xl/media/chart7_p.png");
  // The archive's entries are counted directly, since finding the part through its relationships
  // would not show a second entry of the same name.
  ssruntime::TXLSZipArchive zip;
  copy.SetPosition(0);
  zip.OpenRead(copy);
  int pictures = 0;
  for (int i = 0; i < zip.Count(); ++i)
    pictures += zip.GetItems(i).GetName() == "xl/media/chart7_p.png";
  EXPECT_EQ(pictures, 1);
}

}  // namespace
}  // namespace drawingml
