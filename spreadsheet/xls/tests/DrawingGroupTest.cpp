/*
 * Checks a workbook's drawing group and its parts: property tables, client anchors, the cluster
 * table that hands out shape ids, and the picture store. Small builders put records together byte
 * by byte, so a test can state exact contents, sound or damaged, and pass them to Read. What comes
 * out is compared as written bytes, as values, or as the text of the exception that Message
 * catches. Several tests read the written bytes into a second group and write again, because a
 * first write may rightly differ from the file, for instance when an unused picture is dropped.
 * TFakeDrawing plays the part of a sheet's drawing; it learns its drawing id only when the test
 * copies it over from NewDrawing.
 */
#include "spreadsheet/xls/drawing/EscherGroup.h"

#include "spreadsheet/runtime/XLSZLib5.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"
#include "spreadsheet/xls/tests/DrawingBytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace ssxls {
namespace {

using drawingbytes::Bytes;
using drawingbytes::Cat;
using drawingbytes::Longs;
using drawingbytes::Rec;

// The length is passed in and not taken from data, so a test can state one that disagrees with the
// bytes that follow.
Bytes Header(unsigned version, unsigned instance, std::uint16_t fbt, std::size_t length) {
  Bytes out;
  PutMSOHeader(out, version, instance, fbt, static_cast<std::uint32_t>(length));
  return out;
}

// Version 0xF marks a record that holds other records. For a picture store the callers pass the
// number of entries as the instance.
Bytes Container(std::uint16_t fbt, const Bytes& children, unsigned instance = 0) {
  return Rec(0xF, instance, fbt, children);
}

// A BSE with an embedded picture record; cbName and a name may follow the fixed part.
Bytes Bse(std::uint8_t type, std::uint32_t refs, const Bytes& blip, const Bytes& name = {}) {
  // The fixed part comes to 36 bytes: two type bytes, 16 zero bytes standing for the UID, a word,
  // then the picture size at offset 20, the reference count at 24, a zero long at 28 and four
  // single bytes.
  Bytes bse = {type, type};
  bse.resize(2 + 16, 0);
  PutMSOWord(bse, 0xFF);
  // Counts the whole picture record with its 8-byte header; the reader refuses an entry where the
  // two disagree.
  PutMSOLong(bse, static_cast<std::uint32_t>(blip.size()));
  PutMSOLong(bse, refs);
  PutMSOLong(bse, 0);
  bse.push_back(0);
  // The name length is in bytes, not characters: "a.png" in UTF-16 gives 10.
  bse.push_back(static_cast<std::uint8_t>(name.size()));
  bse.push_back(0);
  bse.push_back(0);
  return Rec(2, type, kFbtBSE, Cat({bse, name, blip}));
}

// The picture data starts after one or two 16-byte UIDs and a tag byte, so at offset 17 or 33 of
// the record's data. The reader has to tell the two apart by the instance: the caller passes 0x6E1
// together with a second UID and 0x6E0 without one.
Bytes BitmapBlip(std::uint8_t type, unsigned instance, const Bytes& data, bool secondUid = false) {
  Bytes body(secondUid ? 32 : 16, 0xAB);
  body.push_back(0xFF);
  return Rec(0, instance, static_cast<std::uint16_t>(kFbtBlipFirst + type), Cat({body, data}));
}

// after: bytes the record holds past its stored size, as some Mac programs write them.
Bytes MetafileBlip(std::uint8_t type, const Bytes& data, bool compress, const Bytes& after = {}) {
  // Two sizes go into the 50 bytes before the picture: the plain size first, and after six longs
  // the stored size, which equals the plain one when nothing is deflated. The stored size leaves
  // out the bytes of "after", while the record's length includes them; that difference is what a
  // reader needs to cut the tail off.
  const Bytes saved = compress ? ssruntime::ZlibCompressBuffer(data.data(), data.size()) : data;
  Bytes body(16, 0xCD);
  PutMSOLong(body, static_cast<std::uint32_t>(data.size()));
  for (const std::uint32_t value : {0u, 0u, 200u, 300u, 5u, 6u}) PutMSOLong(body, value);
  PutMSOLong(body, static_cast<std::uint32_t>(saved.size()));
  body.push_back(compress ? 0x00 : 0xFE);
  body.push_back(0xFE);
  return Rec(0, 0x3D4, static_cast<std::uint16_t>(kFbtBlipFirst + type), Cat({body, saved, after}));
}

// The atom is 16 bytes plus 8 for each cluster. Its cluster count is stored one higher than the
// number of entries, so two clusters are written as 3, and each cluster is counted as one drawing
// of its own.
Bytes Dgg(std::uint32_t spidMax,
          std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> clusters) {
  Bytes data = Longs({spidMax, static_cast<std::uint32_t>(clusters.size() + 1), 7,
                      static_cast<std::uint32_t>(clusters.size())});
  for (const auto& [dgid, used] : clusters) PutMSOBytes(data, Longs({dgid, used}));
  return Rec(0, 0, kFbtDgg, data);
}

// Turns a failure into text that can be compared. Only ESpreadsheetXls is caught, so an exception
// of another kind still fails the test, and an action that does not throw gives a text no expected
// message equals.
std::string Message(const std::function<void()>& action) {
  try {
    action();
  } catch (const ESpreadsheetXls& error) {
    return error.what();
  }
  return "(no failure)";
}

// A drawing reduced to the numbers the group asks for. The tests set the fields by hand, and
// RenumberShapes is the one method through which the group changes them.
class TFakeDrawing : public TClusterDrawing {
 public:
  std::uint32_t Dgid = 0;
  std::uint32_t Shapes = 0;
  // One past the highest shape id in use; a new workbook's atom takes its highest id from here.
  std::uint32_t Next = 0;
  std::vector<std::uint32_t> Ids;  // the shape ids it holds
  std::uint32_t DrawingId() const override { return Dgid; }
  std::uint32_t TopLevelShapeCount() const override { return Shapes; }
  std::uint32_t NextShapeId() const override { return Next; }
  std::vector<std::uint32_t> ShapeIds() const override { return Ids; }
  void RenumberShapes(const std::vector<std::uint32_t>& ids,
                      const std::vector<std::uint32_t>& renumbered) override {
    // The two lists run in parallel: the place of an old id in "ids" is the place of its new id in
    // "renumbered". Each id held here must therefore occur in "ids", or the lookup would run past
    // the end.
    for (std::uint32_t& id : Ids)
      id =
          renumbered[static_cast<std::size_t>(std::find(ids.begin(), ids.end(), id) - ids.begin())];
    // Kept one past the highest id after the move; max_element is dereferenced, so the drawing
    // must hold at least one shape.
    Next = *std::max_element(Ids.begin(), Ids.end()) + 1;
  }
};

// --- Property tables and anchors -------------------------------------------------------------

TEST(MsoOpt, BuildsInTheOrderWrittenAndCommitsItsCount) {
  // Entries keep the order in which they were added, not the order of their ids, with one
  // exception: the rotation, added third, is written first. The others follow as 260, 127, 261.
  TOPT opt;
  opt.Add(260, 3, true);
  opt.Add(127, 0x00010000, false);
  opt.Add(TOPT::kRotation, 90, false);
  opt.AddString(261, "[???]");
  Bytes uncommitted;
  opt.WriteTo(uncommitted);
  // A record header starts with 16 bits: the version in the low 4, the instance in the upper 12. A
  // property table keeps its entry count in the instance, so bytes 0x43 0x00 would mean version 3
  // and 4 entries. Before Commit the count is still 0, as nothing was read.
  EXPECT_EQ(uncommitted[0] >> 4 | uncommitted[1] << 4, 0) << "the count of the last read";
  opt.Commit();
  Bytes out;
  opt.WriteTo(out);
  // Five characters and a terminating zero in UTF-16 make 12 bytes. That 12 is the value in the
  // string's entry, and the text itself comes after the last entry, which gives a record length of
  // 4 * 6 + 12 = 36. On the ids, 0x4000 marks a picture reference, as in 0x4104 for 260, and
  // 0xC000 the string, as in 0xC105 for 261.
  const Bytes text = {'[', 0, '?', 0, '?', 0, '?', 0, ']', 0, 0, 0};
  const Bytes expected = Cat({Header(3, 4, kFbtOPT, 4 * 6 + text.size()),
                              {4, 0},
                              Longs({90}),
                              {0x04, 0x41},
                              Longs({3}),
                              {127, 0},
                              Longs({0x00010000}),
                              {0x05, 0xC1},
                              Longs({12}),
                              text});
  EXPECT_EQ(out, expected);
  EXPECT_EQ(opt.GetString(261), "[???]");
  EXPECT_EQ(opt.FindPictureIndex(), 3);
  EXPECT_EQ(opt.FindValue(999), -1);
  // The first argument is a position in the table, not a property id. Position 3 is the string,
  // whose value is the length of its text and so must not be overwritten alone.
  EXPECT_EQ(Message([&] { opt.SetValue(3, 1); }), "OPT value is complex");
  TOPT plain;
  plain.Add(127, 1, false);
  // The picture index lives in property 260, which this table does not have; setting it does not
  // add the entry.
  EXPECT_EQ(Message([&] { plain.SetPictureIndex(2); }), "Shape has no Blip Id");

  // What is written reads back as the same table.
  TOPT again;
  // LoadFromBuffer wants the data without its 8-byte header, so the count from that header is
  // passed beside it.
  again.LoadFromBuffer(std::span(out).subspan(8), 4);
  Bytes rewritten;
  again.WriteTo(rewritten);
  EXPECT_EQ(rewritten, out);
}

// The data is 18 bytes of entries followed by the complex data in entry order: 4 bytes for 261,
// then 6 for the dropped 262.
TEST(MsoOpt, EntriesPastTheCountAreDroppedWithTheirComplexData) {
  // Three entries, the count says two; the third is complex: its data must be passed over, not
  // taken as the next record.
  const Bytes data = Cat({{0x7F, 0x00},
                          Longs({1}),
                          {0x05, 0xC1},
                          Longs({4}),
                          {0x06, 0xC1},
                          Longs({6}),
                          {'a', 0, 0, 0},
                          {'x', 0, 'y', 0, 0, 0}});
  const Bytes next = Header(0, 0, kFbtClientData, 0);
  const Bytes stream = Cat({data, next});
  TMSOReader reader(stream);
  TOPT opt;
  opt.Read(reader, static_cast<std::uint32_t>(data.size()), 2);
  EXPECT_EQ(opt.Count(), 2u);
  EXPECT_EQ(opt.GetString(261), "a");
  // Read ends by taking the header of the following record. Had the 6 bytes of the dropped entry
  // been left unread, that header would have been made up from "xy".
  EXPECT_EQ(reader.Header().Fbt, kFbtClientData);
}

TEST(MsoOpt, LengthsThatDoNotAddUpEndTheRead) {
  // In turn: 40 bytes of text stated where 2 follow, a length that is -16 when taken as signed,
  // and 4 bytes where an entry needs 6.
  const struct {
    const char* what;
    Bytes data;
  } cases[] = {
      {"complex length past the record", Cat({{0x85, 0xC1}, Longs({40}), {'a', 0}})},
      {"negative complex length", Cat({{0x85, 0xC1}, Longs({0xFFFFFFF0})})},
      {"a cut entry", {0x7F, 0x00, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TOPT opt;
    EXPECT_EQ(Message([&] { opt.LoadFromBuffer(c.data, 5); }),
              "Error when reading OPT items, Length <> 0");
  }
}

// Column 70000 does not fit a word: 70000 - 65536 = 4464 is what gets written and read back,
// without a failure. Row 65535 is the highest value that survives unchanged.
TEST(MsoAnchor, WritesTheLow16BitsAndReadsThemBack) {
  TMSOObjCLIENTANCHOR anchor;
  anchor.Flags = 2;
  anchor.Col1 = 70000;
  anchor.Dx1 = 1023;
  anchor.Row1 = 65535;
  anchor.Col2 = 3;
  anchor.Dy2 = 255;
  Bytes out;
  anchor.WriteTo(out);
  // 8 bytes of header and nine words: the flags, then a column, offset, row and offset for each of
  // the two corners.
  ASSERT_EQ(out.size(), 26u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), Header(0, 0, kFbtClientAnchor, 18));
  TMSOReader reader{std::span(out).subspan(8)};
  TMSOObjCLIENTANCHOR read;
  read.Read(reader);
  EXPECT_EQ(read.Col1, 70000u & 0xFFFF);
  EXPECT_EQ(read.Dx1, 1023u);
  EXPECT_EQ(read.Row1, 65535u);
  EXPECT_EQ(read.Dy2, 255u);
  // Ten bytes hold the flags and the first corner only, so the read has to stop at the second
  // corner.
  TMSOReader cut{std::span(out).subspan(8, 10)};
  EXPECT_THAT(Message([&] { read.Read(cut); }),
              testing::StartsWith("Drawing record data ends early"));
}

// --- The drawing group -----------------------------------------------------------------------

TEST(DrawingGroup, ANewWorkbookWithOnePicture) {
  TEscherGroup group;
  EXPECT_FALSE(group.HasData());
  TFakeDrawing drawing;
  std::uint32_t dgid = 0, first = 0;
  group.NewDrawing(drawing, dgid, first);
  EXPECT_EQ(dgid, 1u);
  EXPECT_EQ(first, 1024u);
  // NewDrawing returns the id through its argument and leaves the fake untouched; Write asks the
  // drawing for its numbers, so they must be in place before it.
  drawing.Dgid = dgid;
  drawing.Shapes = 1;
  drawing.Next = 1026;  // the root group 1024, the picture 1025
  const Bytes written = group.Write();
  // The atom follows from the fake: 1026 is its Next, the cluster count 2 stands for one entry,
  // and two shapes are the picture and the root group. After the drawing count of 1 comes the one
  // entry, drawing 1 with two ids used, 1024 and 1025.
  const Bytes dgg = Cat({Header(0, 0, kFbtDgg, 24), Longs({1026, 2, 2, 1, 1, 2})});
  // Default properties and split menu colours are added for a new drawing without being asked for;
  // this is the table of three entries, 3 * 6 = 18 bytes.
  const Bytes opt = Cat({Header(3, 3, kFbtOPT, 18),
                         {191, 0},
                         Longs({0x00080008}),
                         {0x81, 1},
                         Longs({0x08000041}),
                         {0xC0, 1},
                         Longs({0x08000040})});
  const Bytes split = Cat({Header(0, 4, kFbtSplitMenuColors, 16),
                           Longs({0x0800000D, 0x0800000C, 0x08000017, 0x100000F7})});
  EXPECT_EQ(written, Container(kFbtDggContainer, Cat({dgg, opt, split})));

  // Read back and written again: the same bytes.
  TEscherGroup again;
  // No drawing is attached to the second group, so its cluster numbers can only come from the atom
  // it read.
  again.Read(written);
  EXPECT_EQ(again.Write(), written);
}

TEST(DrawingGroup, DrawingIdsAndShapeIdBlocks) {
  TEscherGroup group;
  TFakeDrawing first, second, third, fourth;
  std::uint32_t dgid = 0, base = 0;
  group.NewDrawing(first, dgid, base);
  EXPECT_EQ(std::make_pair(dgid, base), std::make_pair(1u, 1024u));
  group.NewDrawing(second, dgid, base);
  EXPECT_EQ(std::make_pair(dgid, base), std::make_pair(2u, 2048u));
  // After a deletion the next drawing does not repeat the live id 2.
  group.DeleteDrawing(1);
  group.NewDrawing(third, dgid, base);
  EXPECT_EQ(dgid, 3u);
  // Drawings 2 and 3 are left: the count of drawings drops with a deletion, while the next id is
  // still taken above the highest live one.
  EXPECT_EQ(group.Clusters().CdgSaved, 2u);
  EXPECT_EQ(Message([&] { group.DeleteDrawing(7); }), "Can not delete FIDCL for DgId #7");
  EXPECT_EQ(Message([&] { group.TouchDrawing(7); }), "Can not update FIDCL for DgId #7");

  // A group emptied and drawn on again keeps one set of defaults.
  group.DeleteDrawing(2);
  group.DeleteDrawing(3);
  group.NewDrawing(fourth, dgid, base);
  EXPECT_EQ(group.DefaultProperties().Count(), 3u);
  EXPECT_EQ(group.SplitMenuColors().size(), 4u);

  // A file whose highest shape id is 3075 hands out the block at 4096.
  TEscherGroup read;
  // Id 3075 lies in the block from 3072 to 4095, so the next free block starts at 4096. Going by
  // the two entries alone would give (2 + 1) * 1024 = 3072, which is in use. The drawing id
  // likewise goes above the highest, to 4, and does not fill the gap at 2.
  read.Read(Container(kFbtDggContainer, Dgg(3075, {{1, 2}, {3, 3}})));
  TFakeDrawing added;
  read.NewDrawing(added, dgid, base);
  EXPECT_EQ(std::make_pair(dgid, base), std::make_pair(4u, 4096u));
}

// Entry i of the cluster table holds the ids (i + 1) * 1024 on of its drawing: after an entry
// before them went with its sheet, and for a drawing made after the file's clusters, the shapes
// move into the clusters of their entries; a drawing too big for one gets another.
TEST(DrawingGroup, ShapeIdsLieInTheClustersOfTheirDrawings) {
  TEscherGroup group;
  group.Read(Container(kFbtDggContainer, Dgg(4100, {{1, 3}, {2, 3}, {3, 3}})));
  TFakeDrawing first, second, third;
  first.Dgid = 1, second.Dgid = 2, third.Dgid = 3;
  first.Ids = {1024, 1025, 1026};
  second.Ids = {2048, 2049, 2050};
  third.Ids = {3072, 3073, 3074};
  // The group can only move the shapes of drawings it knows, so those that came with the file are
  // attached first; NewDrawing is enough for one made here.
  for (TFakeDrawing* drawing : {&first, &second, &third}) group.AttachDrawing(*drawing);
  // Drawings 2 and 3 move up to entries 0 and 1 of the table, but their shapes still carry ids
  // from 2048 and 3072, the ranges of entries 1 and 2.
  group.DeleteDrawing(1);
  TFakeDrawing added;
  std::uint32_t dgid = 0, base = 0;
  group.NewDrawing(added, dgid, base);
  added.Dgid = dgid;
  // A cluster spans 1024 ids, so 1500 shapes fill one and put 476 into a second.
  for (std::uint32_t id = 0; id < 1500; ++id) added.Ids.push_back(base + id);
  group.ArrangeClusters({2, 3, 4});
  EXPECT_THAT(second.Ids, testing::ElementsAre(1024, 1025, 1026));
  EXPECT_THAT(third.Ids, testing::ElementsAre(2048, 2049, 2050));
  EXPECT_EQ(added.Ids.front(), 3072u);
  // The second cluster of the large drawing starts at 4096 and holds 476 ids, so the last one is
  // 4096 + 476 - 1 = 4571.
  EXPECT_EQ(added.Ids.back(), 4096u + 1500 - 1024 - 1);
  std::vector<std::uint32_t> owners;
  for (const TDGGData& entry : group.Clusters().Entries) owners.push_back(entry.Dgid);
  // The large drawing owns two entries, one after the other, and that is why its ids run on
  // without a gap.
  EXPECT_THAT(owners, testing::ElementsAre(2, 3, 4, 4));
  // In place now: nothing moves again.
  group.ArrangeClusters({2, 3, 4});
  EXPECT_EQ(third.Ids.front(), 2048u);
}

// Drawings that share a drawing id (one program writes every drawing so) can not be told apart
// by the cluster table: their shapes keep their ids, which never collide.
TEST(DrawingGroup, DrawingsSharingAnIdKeepTheirShapeIds) {
  TEscherGroup group;
  group.Read(Container(kFbtDggContainer, Dgg(2052, {{1, 4}, {2, 4}})));
  TFakeDrawing first, second;
  // The table gives its second entry to drawing 2, yet both drawings say they are 1. Going by the
  // table would look for the shapes of both in the cluster at 1024, where they would clash.
  first.Dgid = second.Dgid = 1;
  first.Ids = {1024, 1025, 1026};
  second.Ids = {2048, 2049, 2050};
  for (TFakeDrawing* drawing : {&first, &second}) group.AttachDrawing(*drawing);
  // The repeated 1 in the list is how the group can see that the id is shared.
  group.ArrangeClusters({1, 1});
  EXPECT_THAT(first.Ids, testing::ElementsAre(1024, 1025, 1026));
  EXPECT_THAT(second.Ids, testing::ElementsAre(2048, 2049, 2050));
}

// Each store entry counts the shapes that show it and what the file counted beyond its shapes;
// an entry nothing uses any more leaves the store, and the entries after it move up.
TEST(DrawingGroupPictures, ReferenceCountsFollowTheShapes) {
  const Bytes store = Container(kFbtBStoreContainer,
                                Cat({Bse(mptPNG, 2, BitmapBlip(mptPNG, 0x6E0, {1})),
                                     Bse(mptPNG, 1, BitmapBlip(mptPNG, 0x6E0, {2})),
                                     Bse(mptPNG, 3, BitmapBlip(mptPNG, 0x6E0, {3}))}),
                                3);
  TEscherGroup group;
  group.Read(Container(kFbtDggContainer, store));
  // As read, the shapes show the first entry twice, the second once and the third once: the
  // third's file counts two more users the shapes do not show.
  group.NoteReadUses({2, 1, 1});
  EXPECT_TRUE(group.SettleReferences({2, 1, 1}).empty());
  EXPECT_EQ(group.GetMSOPicture(2).RefCount(), 3);
  // The sheet with the second entry's shape and one of the first's went.
  EXPECT_THAT(group.SettleReferences({1, 0, 1}), testing::ElementsAre(1, 3));
  ASSERT_EQ(group.PictureCount(), 2u);
  EXPECT_EQ(group.GetMSOPicture(0).RefCount(), 1);
  EXPECT_EQ(group.GetMSOPicture(1).Data(), Bytes({3}));
  EXPECT_EQ(group.GetMSOPicture(1).RefCount(), 3);
  EXPECT_EQ(group.GetMSOPicture(1).PictureId(), 2);
}

TEST(DrawingGroup, KeepsWhatItDoesNotReadAndWritesWithoutDefaults) {
  // An id the group has no reader for. It is kept with its header, so the kept item equals the
  // whole record and not just its five bytes.
  const Bytes unknown = Rec(0, 0, 0xF123, {1, 2, 3, 4, 5});
  const Bytes mru = Rec(0, 2, kFbtColorMRU, Longs({0x11, 0x22}));
  const Bytes store =
      Container(kFbtBStoreContainer, Bse(mptPNG, 1, BitmapBlip(mptPNG, 0x6E0, {9, 8, 7})), 1);
  const Bytes file = Container(kFbtDggContainer, Cat({Dgg(1026, {{1, 2}}), store, unknown, mru}));
  TEscherGroup group;
  group.Read(file);
  EXPECT_TRUE(group.HasData()) << "clusters and pictures are written without default properties";
  EXPECT_EQ(group.KeptRecords().Count(), 1u);
  EXPECT_EQ(group.ColorMRU().size(), 2u);
  const Bytes written = group.Write();
  TEscherGroup again;
  again.Read(written);
  EXPECT_EQ(again.Write(), written);
  EXPECT_EQ(again.KeptRecords().GetItems(0), unknown);
  ASSERT_EQ(again.PictureCount(), 1u);
  EXPECT_EQ(again.GetMSOPicture(0).Data(), Bytes({9, 8, 7}));
}

TEST(DrawingGroup, DamagedGroupsEndTheReadWithTheirMessage) {
  // The numbers behind some cases: a container of 10 bytes has 2 left after the inner header,
  // which asks for 4; a cluster count of 5 means 4 entries, or 32 bytes, where 8 follow the fixed
  // part; 3 colours need 12 bytes and 8 are there.
  const struct {
    const char* what;
    Bytes data;
    const char* message;
  } cases[] = {
      {"not a group", Container(kFbtDgContainer, {}), "Expected record missing: DGGContainer"},
      {"empty", {}, "Expected record missing: DGGContainer"},
      {"a CLSID", Container(kFbtDggContainer, Rec(0, 0, kFbtCLSID, Bytes(16, 0))),
       "CLSID in MSODRAWINGGROUP"},
      {"a header cut by the container", Container(kFbtDggContainer, Bytes(5, 0)),
       "MSOHeader split in MSODRAWINGGROUP"},
      {"a record past the container",
       Cat({Header(0xF, 0, kFbtDggContainer, 10), Header(0, 0, 0xF123, 4), Bytes(20, 0)}),
       "Error while reading MSODRAWINGGROUP. Length < 0"},
      {"a container past the data", Header(0xF, 0, kFbtDggContainer, 100),
       "Error while reading MSODRAWINGGROUP. Length < 0"},
      {"an unknown record of 9,000 bytes",
       Container(kFbtDggContainer, Rec(0, 0, 0xF123, Bytes(9000, 0))),
       "Unknown FBT in MSODRAWINGGROUP to large"},
      {"more clusters than the atom holds",
       Container(kFbtDggContainer, Rec(0, 0, kFbtDgg, Longs({1026, 5, 2, 1, 1, 2}))),
       "The drawing group atom of 24 bytes can not hold its 4 cluster entries"},
      {"more colours than the record holds",
       Container(kFbtDggContainer, Rec(0, 3, kFbtSplitMenuColors, Longs({1, 2}))),
       "A colour list of 8 bytes can not hold its 3 colours"},
      {"a store entry that is no BSE",
       Container(kFbtDggContainer, Container(kFbtBStoreContainer, Rec(0, 0, kFbtDg, Bytes(8, 0)))),
       "Expected record missing: BSE"},
      {"a BSE without picture",
       Container(kFbtDggContainer,
                 Container(kFbtBStoreContainer, Bse(mptPNG, 1, Rec(0, 0, kFbtDg, {})))),
       "Expected record missing: BLIP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new group for each case, so that nothing left by a read that broke off reaches the next
    // one.
    TEscherGroup group;
    EXPECT_EQ(Message([&] { group.Read(c.data); }), c.message);
  }
  // The size in the BSE must be the picture record's length plus its header.
  Bytes bse = Bse(mptPNG, 1, BitmapBlip(mptPNG, 0x6E0, {1}));
  // Skips the 8-byte header to the size at offset 20. The picture record is 8 + 16 + 1 + 1 = 26
  // bytes long, and the entry now claims 27.
  bse[8 + 20] += 1;
  TEscherGroup group;
  EXPECT_EQ(Message([&] {
              group.Read(Container(kFbtDggContainer, Container(kFbtBStoreContainer, bse)));
            }),
            "Blip size in BSE don't match actually blip");
}

// --- Pictures --------------------------------------------------------------------------------

TEST(DrawingGroupPictures, StoreEntriesOfEveryKind) {
  const Bytes emf = {'E', 'M', 'F', 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const Bytes name = {'a', 0, '.', 0, 'p', 0, 'n', 0, 'g', 0};
  const Bytes store =
      Container(kFbtBStoreContainer,
                Cat({Bse(mptJPEG, 2, BitmapBlip(mptJPEG, 0x46A, {0xFF, 0xD8})),
                     Bse(mptPNG, 0, BitmapBlip(mptPNG, 0x6E0, {1})),  // unused: dropped
                     Bse(mptPNG, 1, BitmapBlip(mptPNG, 0x6E1, {0x89, 'P'}, true), name),
                     Bse(mptEMF, 1, MetafileBlip(mptEMF, emf, true)),
                     Bse(mptWMF, 1, MetafileBlip(mptWMF, emf, false))}),
                5);
  TEscherGroup group;
  group.Read(Container(kFbtDggContainer, store));
  // The entry with a reference count of 0 is gone, but the others keep the places they had in the
  // file, since shapes refer to pictures by those numbers.
  ASSERT_EQ(group.PictureCount(), 4u);
  std::vector<std::int32_t> ids;
  group.GetPictureIds(ids);
  EXPECT_THAT(ids, testing::ElementsAre(1, 3, 4, 5)) << "1-based positions in the file's store";
  EXPECT_EQ(group.GetMSOPicture(0).RefCount(), 2);
  EXPECT_EQ(group.GetMSOPicture(1).Data(), Bytes({0x89, 'P'})) << "the second UID is no data";
  EXPECT_EQ(group.GetMSOPicture(1).FileName(), "a.png");
  EXPECT_EQ(group.GetMSOPicture(2).Data(), emf) << "inflated";
  // The record carries 0xCD in all 16 UID bytes, so this value can only have been worked out from
  // the inflated data.
  EXPECT_EQ(group.GetMSOPicture(2).Uid(), platform::Md4(emf.data(), emf.size()));
  EXPECT_EQ(group.GetMSOPicture(3).Data(), emf) << "stored plain";

  // Written: bitmaps behind a tag byte, metafiles deflated with their bounds; read back alike.
  const Bytes written = group.Write();
  TEscherGroup again;
  again.Read(written);
  ASSERT_EQ(again.PictureCount(), 4u);
  for (std::size_t index = 0; index < 4; ++index) {
    EXPECT_EQ(again.GetMSOPicture(index).Data(), group.GetMSOPicture(index).Data()) << index;
    EXPECT_EQ(again.GetMSOPicture(index).Uid(), group.GetMSOPicture(index).Uid()) << index;
  }
  EXPECT_EQ(again.Write(), written);
}

// Entries another program wrote come back byte for byte: a picture record holding bytes after
// its stored metafile, and a metafile that does not inflate (the rest of the workbook is read;
// the entry has no picture data and the read says so).
TEST(DrawingGroupPictures, EntriesThatDoNotAddUpComeBackAsRead) {
  const Bytes pict = {'P', 'I', 'C', 'T', 1, 2, 3, 4, 5, 6};
  const Bytes withTail = MetafileBlip(mptPICT, pict, true, {0x16, 0x02, 0x70, 0});
  // States 10 bytes of metafile in 3 stored ones and says they are deflated, but 1, 2, 3 is no
  // ZLib stream.
  const Bytes damaged =
      Rec(0, 0x3D4, kFbtBlipFirst + mptEMF,
          Cat({Bytes(16, 0), Longs({10, 0, 0, 0, 0, 0, 0, 3}), {0, 0xFE}, {1, 2, 3}}));
  TEscherGroup group;
  group.Read(Container(kFbtDggContainer,
                       Container(kFbtBStoreContainer,
                                 Cat({Bse(mptPICT, 1, withTail), Bse(mptEMF, 1, damaged)}), 2)));
  ASSERT_EQ(group.PictureCount(), 2u);
  EXPECT_EQ(group.GetMSOPicture(0).Data(), pict) << "the bytes after the stored size are no data";
  EXPECT_TRUE(group.GetMSOPicture(1).Data().empty());
  EXPECT_THAT(group.ReadNotes(),
              testing::ElementsAre("picture 2 of the picture store: its metafile can not be "
                                   "inflated (ZLib decompress error): kept as stored"));
  // Each picture record whole, with the length it stated; the entries' sizes follow them.
  const Bytes written = group.Write();
  // Searches for the record with its header, so a changed length would be found as well as changed
  // data.
  for (const Bytes& blip : {withTail, damaged})
    EXPECT_NE(std::search(written.begin(), written.end(), blip.begin(), blip.end()), written.end());
  TEscherGroup again;
  again.Read(written);
  EXPECT_EQ(again.GetMSOPicture(0).Data(), pict);
  EXPECT_EQ(again.Write(), written);
}

TEST(DrawingGroupPictures, FilesLoadedWithinTheirLimits) {
  TEscherGroup group;
  TMSOPicture& wmf = group.AddPicture();
  // A placeable WMF starts with this key and a header of 22 bytes. Loading takes the header off,
  // and saving does not put it back.
  Bytes placeable = Longs({0x9AC6CDD7});
  placeable.resize(22, 0);
  const Bytes records = {1, 0, 9, 0, 0, 3};
  wmf.LoadFromData(Cat({placeable, records}), "x.wmf", mptWMF);
  EXPECT_EQ(wmf.Data(), records);
  EXPECT_EQ(wmf.SaveToData(), records);

  // A bitmap of 4 bits per pixel: its pixels start after the 16-colour palette.
  Bytes dib = Longs({40, 2, 2});
  PutMSOWord(dib, 1);
  PutMSOWord(dib, 4);
  dib.resize(40, 0);
  // 40 bytes of header, 16 palette entries of 4 bytes, and 8 bytes of pixels: two rows of two
  // 4-bit pixels, each padded to 4 bytes.
  dib.resize(40 + 16 * 4 + 8, 0x33);
  Bytes bmp = {'B', 'M'};
  // The 14-byte file header, with the pixels at 14 + 40 + 64 = 118. Loading drops it, so saving
  // must work that offset out again from the bit depth; leaving out the palette would give 54.
  PutMSOBytes(bmp, Longs({static_cast<std::uint32_t>(dib.size() + 14), 0, 14 + 40 + 64}));
  TMSOPicture& bitmap = group.AddPicture();
  bitmap.LoadFromData(Cat({bmp, dib}), "p.BMP", mptDIB);
  EXPECT_EQ(bitmap.Data(), dib);
  EXPECT_EQ(bitmap.SaveToData(), Cat({bmp, dib}));

  TMSOPicture& limit = group.AddPicture();
  Bytes big = {'B', 'M'};
  // The limit counts the whole file with its header: 32767 bytes load, one more is refused.
  big.resize(32767, 0);
  limit.LoadFromData(big, "big.bmp", mptDIB);
  big.push_back(0);
  EXPECT_EQ(Message([&] { limit.LoadFromData(big, "big.bmp", mptDIB); }),
            "Bitmap (BMP) pictures can be max 32767 bytes in size");

  const struct {
    const char* name;
    int type;
  } types[] = {{"a.wmf", mptWMF},   {"a.EMF", mptEMF}, {"a.pict", mptPICT}, {"a.jpg", mptJPEG},
               {"b.Jpeg", mptJPEG}, {"c.png", mptPNG}, {"d.bmp", mptDIB}};
  // The type comes from the extension alone, in either case of letters; none of these files
  // exists.
  for (const auto& t : types) EXPECT_EQ(PictureTypeFromFileName(t.name), t.type) << t.name;
  EXPECT_EQ(Message([] { PictureTypeFromFileName("x.gif"); }), "Unknown picture type gif");
}

TEST(DrawingGroupPictures, NamesOfLoadedFilesAreUniqueIgnoringCase) {
  // The process id in the folder name keeps test runs going on at the same time apart.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("pictures-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string png = (folder / "a.png").string();
  // The stream is a temporary that closes at the end of this statement, so the 9 bytes are on disk
  // before SetName reads them.
  std::ofstream(png, std::ios::binary) << "\x89PNG data";
  TEscherGroup group;
  TMSOPicture& first = group.AddPicture();
  // Setting a name loads the file of that path and takes the picture type from its extension.
  first.SetName(png);
  EXPECT_EQ(first.Data().size(), 9u);
  EXPECT_EQ(first.PictureType(), mptPNG);
  EXPECT_EQ(first.DisplayName(), "Picture 1");
  // Equal data under another name is stored again; the same name in other letters is refused.
  std::filesystem::copy_file(png, folder / "b.png");
  TMSOPicture& second = group.AddPicture();
  second.SetName((folder / "b.png").string());
  EXPECT_EQ(second.Uid(), first.Uid());
  TMSOPicture& third = group.AddPicture();
  // On a file system that tells letter case apart, no A.PNG exists. Getting this message and not
  // the one for a missing file shows that names are compared before the file is opened.
  EXPECT_EQ(Message([&] { third.SetName((folder / "A.PNG").string()); }),
            "A picture with this name already exists.");
  EXPECT_EQ(Message([&] { third.SetName((folder / "missing.jpg").string()); }),
            "Can not open the picture file \"" + (folder / "missing.jpg").string() + "\"");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace ssxls
