/*
 * Builds the records of a sheet drawing by hand and checks how TEscherDrawing reads, writes and
 * rereads them, refuses damaged ones, and registers itself in its TEscherGroup. Small builders
 * return the bytes of single records, and Fixture() joins and cuts them into the list that the
 * tests share. Container lengths count bytes that arrive in later records, so a change to one
 * shape must keep lengths, cuts and record order in step. Read leaves NOTE records to the caller,
 * who passes them to ReadNote once the shapes exist. Each group is declared before its drawings
 * and so outlives them.
 */
#include "spreadsheet/xls/drawing/EscherDrawing.h"

#include "spreadsheet/xls/ESpreadsheetXls.h"
#include "spreadsheet/xls/tests/DrawingBytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ssxls {
namespace {

using drawingbytes::Bytes;
using drawingbytes::Cat;
using drawingbytes::Longs;
using drawingbytes::Rec;
using drawingbytes::Words;
using Records = std::vector<TDrawingRecord>;

constexpr std::uint16_t kMsoDrawing = 0x00EC;
constexpr std::uint16_t kContinue = 0x003C;

// The shape type travels in the instance field of the record header; the data holds only the id
// and the flags. With its 8-byte header the record is 16 bytes long, a size the offsets in later
// tests count on.
Bytes Sp(std::uint32_t spid, unsigned type, std::uint32_t flags) {
  return Rec(2, type, kFbtSp, Longs({spid, flags}));
}

// After a leading flag word come column, offset, row and offset for each corner. The shape spans
// two columns and three rows: Anchor(3, 3) ends at column 5, row 6.
Bytes Anchor(std::uint16_t col1, std::uint16_t row1) {
  return Rec(0, 0, kFbtClientAnchor,
             Words({2, col1, 0, row1, 0, static_cast<std::uint16_t>(col1 + 2), 0,
                    static_cast<std::uint16_t>(row1 + 3), 0}));
}

// The record is a bare header. It ends a drawing record, because the OBJ that belongs to it must
// follow as a record of its own.
Bytes ClientData() {
  return Rec(0, 0, kFbtClientData, {});
}
// Again only a header, 8 bytes long; the text itself follows in the TXO record and its CONTINUE
// records.
Bytes TextboxHeader() {
  return Rec(0, 0, kFbtClientTextbox, {});
}

// The instance field carries the number of entries, and each entry takes 6 bytes: two for the id
// and four for the value. Two entries give 12 bytes of data, 20 with the header. The tertiary
// table has the same layout under another record type.
Bytes Opt(std::initializer_list<std::pair<std::uint16_t, std::uint32_t>> entries,
          std::uint16_t fbt = kFbtOPT) {
  Bytes data;
  for (const auto& [id, value] : entries) PutMSOBytes(data, Cat({Words({id}), Longs({value})}));
  return Rec(3, static_cast<unsigned>(entries.size()), fbt, data);
}

// An OBJ: ftCmo of that type and id, then ftEnd.
Bytes Obj(std::uint16_t type, std::uint16_t id) {
  // Five words and 12 zero bytes make 22 bytes, the 4-byte header and the 18 bytes it announces;
  // the last two words are the empty ftEnd.
  return Cat({Words({0x15, 18, type, id, 0x6011}), Bytes(12, 0), Words({0, 0})});
}

// Nine words, with the text length in characters at byte 10 and the length of the formatting runs
// in bytes at byte 12. The reader goes by these two numbers to know how much the CONTINUE records
// must supply.
Bytes Txo(std::size_t textLength, std::size_t runsLength) {
  Bytes data = Words({0x0212, 0, 0, 0, 0, static_cast<std::uint16_t>(textLength),
                      static_cast<std::uint16_t>(runsLength), 0, 0});
  return data;
}

// The leading 1 marks 16-bit characters, 0 would mark 8-bit ones. "hello" becomes 11 bytes: the
// flag and five units of two bytes.
Bytes Wide(const std::u16string& text) {
  Bytes out = {1};
  for (const char16_t unit : text) PutMSOWord(out, unit);
  return out;
}

// Two runs of 8 bytes, one at character 0 and a closing one at the end of the text. The sum of 16
// is the runs length given to Txo for the texts that are not empty.
Bytes Runs(std::uint16_t length) {
  return Cat({Words({0, 0}), Bytes(4, 0), Words({length, 0}), Bytes(4, 0)});
}

// Writes the headers for the whole drawing but appends only the root shape, so exactly
// shapesLength more bytes must follow in later records. In the outer length, 16 is the DG record
// with its header and 8 the header of the group container. The root takes the first id of the
// block of 1024 that lastSpid lies in: 1031 gives 1024.
Bytes DgStart(std::uint32_t dgid, std::uint32_t lastSpid, std::size_t shapesLength) {
  const Bytes root = Rec(0xF, 0, kFbtSpContainer,
                         Cat({Rec(1, 0, kFbtSpgr, Bytes(16, 0)), Sp(lastSpid & ~1023u, 0, 5)}));
  const std::size_t groupLength = root.size() + shapesLength;
  Bytes out;
  PutMSOHeader(out, 0xF, 0, kFbtDgContainer, static_cast<std::uint32_t>(16 + 8 + groupLength));
  PutMSOBytes(out, Rec(0, dgid, kFbtDg, Longs({3, lastSpid})));
  PutMSOHeader(out, 0xF, 0, kFbtSpgrContainer, static_cast<std::uint32_t>(groupLength));
  return Cat({out, root});
}

// Returns the text of an ESpreadsheetXls, or a fixed phrase when nothing was thrown, so a missing
// failure shows up as a wrong message. Other exceptions pass through.
std::string Message(const std::function<void()>& action) {
  try {
    action();
  } catch (const ESpreadsheetXls& error) {
    return error.what();
  }
  return "(no failure)";
}

// A sheet drawing as another program writes it: a note with its TXO, a group of two
// child-anchored shapes, a text box whose 5,000 characters run over two CONTINUE records, a
// picture with picture index 0, and an empty text box; the drawing records are split at odd
// places, and an IMDATA record stands between two shapes.
struct TFixture {
  Records records;
  // Kept beside the records so that tests can compare the joined text with what went in.
  std::u16string longText;
};

// All shapes are built before the first record is stored, because the headers at the start need
// their total length. Tests address the records by index, so inserting one here shifts the indices
// used by the damage cases.
TFixture Fixture() {
  TFixture fixture;
  for (int index = 0; index < 5000; ++index)
    fixture.longText.push_back(static_cast<char16_t>(u'a' + index % 26));
  fixture.longText[10] = u'\u00e9';
  // Makes a top-level shape up to its CLIENTDATA. With text, the container length counts 8 bytes
  // more for the text box header, which is not appended: it comes in a drawing record of its own
  // after the OBJ.
  const auto shape = [](std::uint32_t spid, unsigned type, const Bytes& opt, bool text) {
    const Bytes body = Cat({Sp(spid, type, 0xA00), opt,
                            Anchor(1, static_cast<std::uint16_t>(spid % 16)), ClientData()});
    const std::size_t length = body.size() + (text ? 8 : 0);
    Bytes out;
    PutMSOHeader(out, 0xF, 0, kFbtSpContainer, static_cast<std::uint32_t>(length));
    return Cat({out, body});
  };
  const Bytes note = shape(1025, 202, Opt({{128, 77}, {191, 0x00080008}}), true);
  const Bytes childA = Rec(
      0xF, 0, kFbtSpContainer,
      Cat({Sp(1027, 1, 0xA02), Rec(0, 0, kFbtChildAnchor, Longs({0, 0, 10, 10})), ClientData()}));
  const Bytes childB = Rec(
      0xF, 0, kFbtSpContainer,
      Cat({Sp(1028, 3, 0xA02), Rec(0, 0, kFbtChildAnchor, Longs({10, 10, 20, 20})), ClientData()}));
  // The group's own shape comes first in the group container. Its SPGR rectangle, 0 to 20 both
  // ways, is the space in which the child anchors are given.
  const Bytes groupOwn = Rec(0xF, 0, kFbtSpContainer,
                             Cat({Rec(1, 0, kFbtSpgr, Longs({0, 0, 20, 20})), Sp(1026, 0, 0xA01),
                                  Anchor(3, 3), ClientData()}));
  const Bytes group = Rec(0xF, 0, kFbtSpgrContainer, Cat({groupOwn, childA, childB}));
  const Bytes textBox = shape(1029, 202, Opt({{128, 78}}), true);
  // The picture also carries a tertiary property table (group shape booleans).
  const Bytes picture = shape(
      1030, 75, Cat({Opt({{0x4104, 0}}), Opt({{0x03BF, 0x00200020}}, kFbtTertiaryOPT)}), false);
  const Bytes empty = shape(1031, 202, Opt({{128, 79}}), true);
  // Each 8 stands for a text box header that is sent separately: for the note, the text box and
  // the empty box. The group and the picture have none.
  const std::size_t shapesLength =
      note.size() + 8 + group.size() + textBox.size() + 8 + picture.size() + empty.size() + 8;
  const Bytes start = DgStart(1, 1031, shapesLength);
  Records& r = fixture.records;
  // The first drawing record ends inside the note's SP record; a CONTINUE goes on.
  const Bytes first = Cat({start, note});
  // The 11 bytes are the note's container header of 8 and the first 3 bytes of the SP header.
  r.push_back(
      {kMsoDrawing, Bytes(first.begin(), first.begin() + static_cast<long>(start.size()) + 11)});
  r.push_back(
      {kContinue, Bytes(first.begin() + static_cast<long>(start.size()) + 11, first.end())});
  r.push_back({0x005D, Obj(25, 1)});
  r.push_back({kMsoDrawing, TextboxHeader()});
  r.push_back({0x01B6, Txo(5, 16)});
  r.push_back({kContinue, Wide(u"hello")});
  r.push_back({kContinue, Runs(5)});
  // The group: its own records, then each child, OBJ after each CLIENTDATA.
  const std::size_t ownEnd = 8 + groupOwn.size();
  // The 8 bytes are the header of the group container, whose length already includes both children
  // sent later.
  r.push_back({kMsoDrawing, Bytes(group.begin(), group.begin() + static_cast<long>(ownEnd))});
  r.push_back({0x005D, Obj(0, 2)});
  r.push_back({0x007F, Bytes(10, 0)});  // IMDATA and its continuation: dropped
  r.push_back({kContinue, Bytes(3, 0)});
  r.push_back({kMsoDrawing, childA});
  r.push_back({0x005D, Obj(1, 3)});
  r.push_back({kMsoDrawing, childB});
  r.push_back({0x005D, Obj(3, 4)});
  r.push_back({kMsoDrawing, textBox});
  r.push_back({0x005D, Obj(6, 5)});
  r.push_back({kMsoDrawing, TextboxHeader()});
  r.push_back({0x01B6, Txo(fixture.longText.size(), 16)});
  const Bytes wide = Wide(fixture.longText);
  // 16-bit in the first piece, 8-bit in the second: widened.
  r.push_back({kContinue, Bytes(wide.begin(), wide.begin() + 1 + 2 * 4000)});
  Bytes narrow = {0};
  // One byte per character works because the characters from 4000 on are plain letters; the
  // accented one at index 10 lies in the 16-bit piece.
  for (std::size_t index = 4000; index < fixture.longText.size(); ++index)
    narrow.push_back(static_cast<std::uint8_t>(fixture.longText[index]));
  r.push_back({kContinue, narrow});
  r.push_back({kContinue, Runs(static_cast<std::uint16_t>(fixture.longText.size()))});
  r.push_back({kMsoDrawing, picture});
  r.push_back({0x005D, Obj(8, 6)});
  r.push_back({kMsoDrawing, empty});
  r.push_back({0x005D, Obj(6, 7)});
  r.push_back({kMsoDrawing, TextboxHeader()});
  // With both lengths zero no CONTINUE follows, neither for text nor for runs.
  r.push_back({0x01B6, Txo(0, 0)});
  return fixture;
}

TEST(SheetDrawing, ReadsShapeTreesTextsAndSplitRecords) {
  const TFixture fixture = Fixture();
  TEscherGroup group;
  TEscherDrawing drawing(group);
  // No NOTE is in the fixture, so every record is taken and the result equals the record count.
  EXPECT_EQ(drawing.Read(fixture.records), fixture.records.size());
  // Only shapes directly under the root count; the two children of the group are reached through
  // the group.
  ASSERT_EQ(drawing.ShapeCount(), 5u);
  const auto& shapes = drawing.Root().Children;
  EXPECT_EQ(drawing.DrawingId(), 1u);
  EXPECT_EQ(shapes[0]->Note()->TextUtf8(), "hello");
  EXPECT_EQ(shapes[0]->Note()->Runs().size(), 16u);
  ASSERT_TRUE(shapes[1]->IsGroup());
  ASSERT_EQ(shapes[1]->Children.size(), 2u);
  EXPECT_EQ(shapes[1]->Children[1]->Spid, 1028u);
  EXPECT_EQ(shapes[1]->Children[1]->ChildRect[2], 20);
  EXPECT_EQ(shapes[2]->TextCompanion()->Text(), fixture.longText);
  EXPECT_EQ(shapes[2]->TextCompanion()->Kind(), sokTextBox);
  EXPECT_EQ(shapes[3]->Properties.FindPictureIndex(), 0);
  EXPECT_EQ(shapes[3]->TertiaryProperties.FindValue(0x03BF), 0x00200020);
  EXPECT_EQ(shapes[4]->TextCompanion()->TextUtf8(), "");
  EXPECT_EQ(drawing.HighestObjId(), 7u);
  // The DG record held the last id in use: the next shape gets a new one.
  EXPECT_EQ(drawing.TakeShapeId(), 1032u);

  // A picture index of 0 refers to no picture and survives the remapping.
  drawing.RemapPictureIds({0, 2});
  EXPECT_EQ(shapes[3]->Properties.FindPictureIndex(), 0);
}

TEST(SheetDrawing, WritesWhatItReadsAndReadsWhatItWrites) {
  const TFixture fixture = Fixture();
  TEscherGroup group;
  TEscherDrawing drawing(group);
  drawing.Read(fixture.records);
  // The words are row 4, column 2, flags 2 for a visible note, object id 1 and an author length of
  // 3; then come the 16-bit flag and the author. ReadNote finds its shape by the object id, here
  // that of the fixture's first OBJ.
  const Bytes noteRecord = Cat({Words({4, 2, 2, 1, 3}), {1}, Words({'A', 'n', 'n'})});
  drawing.ReadNote(noteRecord.data(), noteRecord.size());
  const Records written = drawing.Write();

  // Shape records and their OBJ and TXO come in the order readers expect; an empty text
  // writes no CONTINUE; the NOTE comes last.
  std::vector<std::uint16_t> ids;
  for (const auto& record : written) ids.push_back(record.Id);
  const std::vector<std::uint16_t> expected = {
      kMsoDrawing, 0x005D, kMsoDrawing, 0x01B6, kContinue,   kContinue,             // note
      kMsoDrawing, 0x005D, kMsoDrawing, 0x005D, kMsoDrawing, 0x005D,                // group
      kMsoDrawing, 0x005D, kMsoDrawing, 0x01B6, kContinue,   kContinue, kContinue,  // text box
      kMsoDrawing, 0x005D,                                                          // picture
      kMsoDrawing, 0x005D, kMsoDrawing, 0x01B6,                                     // empty text
      0x001C};
  EXPECT_EQ(ids, expected);
  // Record 16 is the first CONTINUE of the text box: one flag byte and 2 * 4,111 bytes give 8,223.
  // The other 889 characters go into the next record, and the one after that holds the runs.
  EXPECT_EQ(written[16].Data.size(), 8223u) << "4,111 characters fill the first text record";
  EXPECT_EQ(written.back().Data, noteRecord);

  TEscherGroup otherGroup;
  TEscherDrawing again(otherGroup);
  // Read stops in front of the NOTE, which is the last record, and returns its index.
  EXPECT_EQ(again.Read(written), written.size() - 1);
  again.ReadNote(written.back().Data.data(), written.back().Data.size());
  const auto& shapes = again.Root().Children;
  ASSERT_EQ(shapes.size(), 5u);
  EXPECT_EQ(shapes[0]->Note()->Author, "Ann");
  EXPECT_TRUE(shapes[0]->Visible);
  EXPECT_EQ(shapes[0]->Note()->Row, 4u);
  EXPECT_EQ(shapes[2]->TextCompanion()->Text(), fixture.longText);
  EXPECT_EQ(shapes[1]->Children.size(), 2u);
  EXPECT_EQ(shapes[3]->TertiaryProperties.FindValue(0x03BF), 0x00200020)
      << "tertiary properties are written back";
  // Written again: the same records, byte for byte.
  const Records rewritten = again.Write();
  ASSERT_EQ(rewritten.size(), written.size());
  for (std::size_t index = 0; index < written.size(); ++index) {
    EXPECT_EQ(rewritten[index].Id, written[index].Id) << index;
    EXPECT_EQ(rewritten[index].Data, written[index].Data) << index;
  }
}

TEST(SheetDrawing, ARootWithoutTheGroupFlagIsWrittenAsAGroup) {
  TFixture fixture = Fixture();
  // The root's SP record (flags 5) loses its group flag: its drawing is still a group.
  Bytes& first = fixture.records[0].Data;
  // Steps over the drawing container header, the DG data of 16 bytes with its header, the two
  // container headers, the SPGR record and the SP header with the shape id, to byte 76. The check
  // that follows stops the test if the layout in DgStart changes.
  const std::size_t flags = 8 + 16 + 8 + 8 + 8 + 16 + 8 + 4;
  ASSERT_EQ(first[flags], 5);
  first[flags] = 4;
  TEscherGroup group;
  TEscherDrawing drawing(group);
  drawing.Read(fixture.records);
  const Records written = drawing.Write();
  TEscherGroup otherGroup;
  TEscherDrawing again(otherGroup);
  again.Read(written);
  EXPECT_EQ(again.ShapeCount(), 5u);
  // The missing flag is kept as it was read and not put back by the writer.
  EXPECT_EQ(again.Root().Flags, 4u);
}

TEST(SheetDrawing, NotesWithoutShapeAndEmptyAuthors) {
  const TFixture fixture = Fixture();
  TEscherGroup group;
  TEscherDrawing drawing(group);
  drawing.Read(fixture.records);
  // The fourth word is the object id. No OBJ in the fixture has id 9, so the note has no shape to
  // belong to.
  const Bytes orphan = Cat({Words({0, 0, 0, 9, 0}), {0}});
  EXPECT_EQ(Message([&] { drawing.ReadNote(orphan.data(), orphan.size()); }),
            "Can not find shape for note #9");
  // Five words, an author length of 0 among them, and the flag byte make 11 bytes. The flags word
  // is 0, so the note's shape becomes hidden.
  const Bytes anonymous = Cat({Words({1, 1, 0, 1, 0}), {0}});
  drawing.ReadNote(anonymous.data(), anonymous.size());
  const Records written = drawing.Write();
  EXPECT_EQ(written.back().Data, anonymous) << "11 bytes ending in flag 0";
  EXPECT_FALSE(drawing.Root().Children[0]->Visible);
}

TEST(SheetDrawing, ANoteReadWithoutItsNoteRecordIsWrittenWithoutOne) {
  // Such a note has no cell: a NOTE written for it would show its text as a comment on A1.
  const TFixture fixture = Fixture();
  TEscherGroup group;
  TEscherDrawing drawing(group);
  drawing.Read(fixture.records);
  const Records written = drawing.Write();
  ASSERT_FALSE(written.empty());
  EXPECT_NE(written.back().Id, 0x001C);
  TEscherGroup otherGroup;
  TEscherDrawing again(otherGroup);
  EXPECT_EQ(again.Read(written), written.size());
  EXPECT_EQ(again.Root().Children[0]->Note()->TextUtf8(), "hello") << "the note keeps its text";
}

TEST(SheetDrawing, DamagedDrawingsEndTheReadWithTheShapeNumber) {
  const TFixture fixture = Fixture();
  // Each case breaks one spot and names the shape at which reading must stop. Shapes are numbered
  // in reading order with the root as 0 and group children included: note 1, group 2, its children
  // 3 and 4, text box 5, picture 6, empty box 7.
  const struct {
    const char* what;
    std::function<void(Records&)> damage;
    const char* message;
  } cases[] = {
      {"not a drawing", [](Records& r) { r[0].Data[2] = 0x05; },
       "Error on reading shape #0\rExpected record missing: DGCONTAINER"},
      {"a cut TXO text",
       [](Records& r) {
         // Five bytes are the flag and two characters of "hello". The runs record behind it is
         // removed too, since it is also a CONTINUE and could be taken for the rest of the text.
         r[5].Data.resize(5);
         r.erase(r.begin() + 6);
       },
       "Error on reading shape #1\rThe text of a TXO record ends after 2 of its 5 characters"},
      {"8-bit text then 16-bit",
       [](Records& r) {
         // The first piece is 8-bit and the next claims 16-bit. Only this order is refused; the
         // fixture itself goes from 16-bit to 8-bit and is read.
         r[19].Data = {0, 'a'};
         r[20].Data[0] = 1;
       },
       "Error on reading shape #5\rUnicode error in TXO"},
      {"an OBJ sub-record past its record", [](Records& r) { r[2].Data[2] = 40; },
       "Error on reading shape #1\rOBJ sub-record 15 runs past the end of its record"},
      {"an unknown OBJ sub-record", [](Records& r) { r[2].Data[0] = 2; },
       "Error on reading shape #1\rUnknown OBJ record 02"},
      {"no OBJ", [](Records& r) { r[2].Id = 0x0099; },
       "Error on reading shape #1\rExpected record missing: OBJ"},
      {"a foreign record between shapes", [](Records& r) { r[7].Id = 0x0099; },
       "Error on reading shape #2\rExpected record missing: MSODRAWING"},
      {"a TXO that is not there", [](Records& r) { r[4].Id = 0x0099; },
       "Error on reading shape #1\rExcpected record missing: TXO"},
      {"a shape container past its group", [](Records& r) { r[11].Data[4] = 0xFF; },
       "Error on reading shape #3\rError while reading Shape. Group Length <> 0"},
      {"a record past its shape container", [](Records& r) { r[11].Data[12] = 0x40; },
       "Error on reading shape #3\rError while reading Shape. Length <> 0"},
      {"an OPT whose complex length overruns",
       [](Records& r) {
         // Byte 33 is the high byte of the first property id, after the container header, the SP
         // record and the OPT header (8 + 16 + 8). Its top bit marks the value as the length of
         // complex data, which then becomes 255 with no such data in the table.
         r[15].Data[33] |= 0x80;
         r[15].Data[34] = 0xFF;
       },
       "Error on reading shape #5\rError when reading OPT items, Length <> 0"},
      {"the drawing ends early", [](Records& r) { r.resize(24); },
       "Error on reading shape #7\rExpected record missing: MSODRAWING"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case works on its own copy, so damage does not carry over to the next one.
    Records records = fixture.records;
    c.damage(records);
    TEscherGroup group;
    TEscherDrawing drawing(group);
    EXPECT_EQ(Message([&] { drawing.Read(records); }), c.message);
  }
}

TEST(SheetDrawing, DrawingsComeAndGoWithTheirClusters) {
  TEscherGroup group;
  {
    // The inner block ends the life of both drawings while the group lives on, so the check after
    // it sees what their destructors left.
    TEscherDrawing first(group);
    first.EnsureDrawing();
    EXPECT_EQ(first.DrawingId(), 1u);
    // The root takes the first id of the drawing's block, so the first shape gets 1025.
    EXPECT_EQ(first.Root().Spid, 1024u);
    EXPECT_EQ(first.TakeShapeId(), 1025u);
    TEscherDrawing second(group);
    second.EnsureDrawing();
    EXPECT_EQ(second.DrawingId(), 2u);
    EXPECT_EQ(group.Clusters().Entries.size(), 2u);
  }
  EXPECT_TRUE(group.Clusters().Entries.empty()) << "drawings leave the group as they go";

  // A read drawing binds the group's entry of its id.
  const TFixture fixture = Fixture();
  TEscherDrawing read(group);
  read.Read(fixture.records);
  ASSERT_EQ(group.Clusters().Entries.size(), 1u);
  // The entry points back to the drawing without owning it, which is why a drawing has to leave
  // the group when it is destroyed.
  EXPECT_EQ(group.Clusters().Entries[0].Drawing, &read);
  // The argument is a shape id, that of the text box. After the deletion the drawing's cluster
  // entry must be marked New.
  read.DeleteShape(1029);
  EXPECT_EQ(read.ShapeCount(), 4u);
  EXPECT_TRUE(group.Clusters().Entries[0].New);
}

}  // namespace
}  // namespace ssxls
