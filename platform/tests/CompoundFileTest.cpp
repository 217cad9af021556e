#include "platform/CompoundFile.h"

#include "platform/tests/TestFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace platform {
namespace {

using testing::StrEq;
using testing::ThrowsMessage;

std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
  return bytes;
}

// Every element below the storage, a storage before its children, with all it carries.
void Dump(const TCfbElement& storage, const std::string& prefix, std::vector<std::string>& out) {
  for (std::size_t i = 0; i < storage.Count(); ++i) {
    const TCfbElement& e = storage.Child(i);
    const std::string path = prefix + e.Name();
    out.push_back(path + (e.IsStorage() ? " storage " : " stream ") + std::to_string(e.Clsid()[0]) +
                  "/" + std::to_string(e.Clsid()[15]) + " " + std::to_string(e.StateBits()) + " " +
                  std::to_string(e.CreationTime()) + " " + std::to_string(e.ModificationTime()) +
                  " " + std::string(e.Bytes().begin(), e.Bytes().end()));
    if (e.IsStorage()) Dump(e, path + "/", out);
  }
}

std::vector<std::string> Dump(const TCompoundFile& file) {
  std::vector<std::string> out;
  Dump(file.Root(), "", out);
  return out;
}

TEST(CompoundFile, RoundTripKeepsEveryElementAndItsProperties) {
  TCompoundFile file;
  TCfbClsid rootClsid{};
  rootClsid[0] = 0x20;
  rootClsid[15] = 0x46;
  file.Root().SetClsid(rootClsid);
  // Streams around the 4,096-byte cutoff between the mini stream and regular sectors.
  for (const std::size_t size : {0u, 1u, 63u, 64u, 4095u, 4096u, 4097u, 70000u})
    file.Root().CreateStream("s" + std::to_string(size),
                             Pattern(size, static_cast<std::uint8_t>(size)));
  TCfbElement& outer = file.Root().CreateStorage("Outer");
  outer.SetStateBits(0x1234);
  TCfbClsid clsid{};
  clsid[0] = 7;
  clsid[15] = 9;
  outer.SetClsid(clsid);
  outer.SetCreationTime(0x01D0000000000001ULL);
  outer.SetModificationTime(0x01D0000000000002ULL);
  TCfbElement& inner = outer.CreateStorage("Inner");
  inner.CreateStream("\x05SummaryInformation", Pattern(300, 3));
  inner.CreateStream("deep", Pattern(5000, 4)).SetStateBits(5);

  const std::vector<std::uint8_t> bytes = file.SaveToBytes();
  EXPECT_EQ(bytes.size() % 512, 0u);
  const TCompoundFile read = TCompoundFile::Open(bytes);
  EXPECT_EQ(Dump(read), Dump(file));
  EXPECT_EQ(read.Root().Clsid(), rootClsid);
  // Written again, the same tree gives the same bytes.
  EXPECT_EQ(read.SaveToBytes(), bytes);
}

TEST(CompoundFile, ManyChildrenAndStreamsNeedingDifatSectorsRoundTrip) {
  TCompoundFile file;
  // 109 FAT sectors map 109 * 128 sectors (about 7 MB); a larger file lists further FAT
  // sectors in DIFAT sectors.
  file.Root().CreateStream("big", Pattern(8'000'000, 1));
  TCfbElement& many = file.Root().CreateStorage("many");
  for (int i = 0; i < 300; ++i)
    many.CreateStream("n" + std::to_string(i), Pattern(i, static_cast<std::uint8_t>(i)));
  const std::vector<std::uint8_t> bytes = file.SaveToBytes();
  EXPECT_EQ(bytes.size() % 512, 0u);
  const auto u32 = [&](std::size_t offset) {
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
  };
  EXPECT_GT(u32(44), 109u);  // FAT sectors
  EXPECT_EQ(u32(72), 1u);    // DIFAT sectors
  EXPECT_EQ(Dump(TCompoundFile::Open(bytes)), Dump(file));
  testing_support::TTestFolder folder;
  file.SaveToFile(folder.File("big.cfb"));
  EXPECT_EQ(Dump(TCompoundFile::OpenFile(folder.File("big.cfb"))), Dump(file));
}

// A stream whose bytes come from a source while the file is written gives the file its held
// bytes give, in the mini stream and in regular sectors, pieces larger than one read included.
TEST(CompoundFile, StreamsReadFromASourceWhileWrittenGiveTheSameFile) {
  for (const std::size_t size : {0u, 100u, 4095u, 4096u, 70000u, 3'000'000u}) {
    SCOPED_TRACE(size);
    const std::vector<std::uint8_t> bytes = Pattern(size, 9);
    TCompoundFile held;
    held.Root().CreateStream("Workbook", bytes);
    held.Root().CreateStream("small", Pattern(30, 1));
    TCompoundFile sourced;
    std::size_t reads = 0;
    sourced.Root()
        .CreateStream("Workbook")
        .SetSource(size, [&](std::uint64_t offset, std::uint8_t* buffer, std::size_t count) {
          ++reads;
          std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), count, buffer);
        });
    sourced.Root().CreateStream("small", Pattern(30, 1));
    EXPECT_EQ(sourced.Root().Find("Workbook")->StreamSize(), size);
    EXPECT_EQ(sourced.SaveToBytes(), held.SaveToBytes());
    EXPECT_EQ(reads, (size + (1u << 20) - 1) >> 20);
  }
  // A source that fails fails the write.
  TCompoundFile failing;
  failing.Root()
      .CreateStream("Workbook")
      .SetSource(5000, [](std::uint64_t, std::uint8_t*, std::size_t) {
        throw ECompoundFile("the source is gone");
      });
  EXPECT_THAT([&] { failing.SaveToBytes(); },
              ThrowsMessage<ECompoundFile>(StrEq("the source is gone")));
}

TEST(CompoundFile, NamesCompareByLengthThenUpperCase) {
  struct TCase {
    const char16_t* left;
    const char16_t* right;
    int sign;
  };
  const TCase cases[] = {
      {u"Book", u"Workbook", -1},  // shorter first, whatever the letters
      {u"zz", u"AAA", -1},
      {u"abc", u"ABC", 0},
      {u"abd", u"ABC", 1},
      {u"\u00e9t\u00e9", u"\u00c9T\u00c9", 0},  // upper-casing beyond ASCII
      {u"_a", u"Aa", 1},                        // '_' (0x5F) sorts after 'A' (0x41)
  };
  for (const auto& c : cases) {
    const int result = CompareCfbNames(c.left, c.right);
    EXPECT_EQ((result > 0) - (result < 0), c.sign);
  }
}

TEST(CompoundFile, ElementsAreFoundCreatedReplacedAndDeletedByName) {
  TCompoundFile file;
  TCfbElement& root = file.Root();
  root.CreateStream("Workbook", {1, 2, 3});
  TCfbElement& storage = root.OpenOrCreateStorage("A");
  storage.OpenOrCreateStorage("B").CreateStream("s1", {9});
  EXPECT_EQ(&root.OpenOrCreateStorage("a"), &storage);  // found, not made again
  ASSERT_NE(root.FindPath("a/b/S1"), nullptr);
  EXPECT_EQ(root.FindPath("A/B/s1")->Bytes(), std::vector<std::uint8_t>{9});
  EXPECT_EQ(root.FindPath("A/B/s1/x"), nullptr);
  EXPECT_EQ(root.FindPath("A/missing"), nullptr);
  EXPECT_EQ(root.FindPath(""), &root);

  root.CreateStream("WORKBOOK", {4});  // the same name: replaced
  ASSERT_EQ(root.Count(), 2u);
  EXPECT_EQ(root.Find("workbook")->Bytes(), std::vector<std::uint8_t>{4});
  EXPECT_TRUE(root.Delete("workBook"));
  EXPECT_FALSE(root.Delete("Workbook"));
  EXPECT_EQ(root.Count(), 1u);

  const std::string name32(32, 'x');
  const std::string expectedLong =
      "compound file: the name \"" + name32 + "\" is longer than 31 characters";
  EXPECT_THAT([&] { root.CreateStream(name32); },
              ThrowsMessage<ECompoundFile>(StrEq(expectedLong)));
  EXPECT_NO_THROW(root.CreateStream(std::string(31, 'x')));
  EXPECT_THAT(
      [&] { root.CreateStorage(""); },
      ThrowsMessage<ECompoundFile>(StrEq("compound file: an element name must not be empty")));
  EXPECT_THAT(
      [&] { root.CreateStream("a/b"); },
      ThrowsMessage<ECompoundFile>(StrEq("compound file: the name \"a/b\" holds one of / \\ : !")));
  EXPECT_THAT(
      [&] {
        root.CreateStream("A");
        root.OpenOrCreateStorage("A");
      },
      ThrowsMessage<ECompoundFile>(StrEq("compound file: \"A\" is a stream, not a storage")));
  EXPECT_THAT(
      [&] { root.Find("A")->CreateStream("x"); },
      ThrowsMessage<ECompoundFile>(StrEq("compound file: stream \"A\" cannot hold elements")));
}

TEST(CompoundFile, CopyToMergesStoragesAndReplacesStreams) {
  TCompoundFile source;
  TCfbClsid clsid{};
  clsid[0] = 1;
  source.Root().SetClsid(clsid);
  source.Root().SetStateBits(3);
  TCfbElement& macros = source.Root().CreateStorage("Macros");
  macros.CreateStream("dir", {1});
  macros.SetStateBits(8);
  source.Root().CreateStream("\x05SummaryInformation", {2});

  TCompoundFile target;
  target.Root().CreateStream("Workbook", {7});
  target.Root().CreateStorage("Macros").CreateStream("own", {5});
  target.Root().CreateStream("\x05SummaryInformation", {9, 9});
  source.Root().CopyTo(target.Root());

  EXPECT_EQ(target.Root().Clsid(), clsid);
  EXPECT_EQ(target.Root().StateBits(), 3u);
  EXPECT_EQ(target.Root().Find("Workbook")->Bytes(), std::vector<std::uint8_t>{7});
  EXPECT_EQ(target.Root().Find("\x05SummaryInformation")->Bytes(), std::vector<std::uint8_t>{2});
  EXPECT_EQ(target.Root().FindPath("Macros/own")->Bytes(), std::vector<std::uint8_t>{5});
  EXPECT_EQ(target.Root().FindPath("Macros/dir")->Bytes(), std::vector<std::uint8_t>{1});
  EXPECT_EQ(target.Root().Find("Macros")->StateBits(), 8u);

  EXPECT_THAT([&] { source.Root().CopyTo(*source.Root().Find("Macros")); },
              ThrowsMessage<ECompoundFile>(
                  StrEq("compound file: storage \"Root Entry\" cannot be copied into itself")));
}

// --- Damaged files -------------------------------------------------------------------------

// A small file whose layout the writer fixes: root children Big (5,000 bytes in regular
// sectors), Sub (a storage holding Inner, 10 bytes) and Small (100 bytes in the mini stream).
// Entries: 0 root, 1 Big, 2 Sub, 3 Small, 4 Inner; Sub is the top of the root's sibling tree.
class TDamaged {
 public:
  TDamaged() {
    TCompoundFile file;
    file.Root().CreateStream("Big", Pattern(5000, 1));
    file.Root().CreateStorage("Sub").CreateStream("Inner", Pattern(10, 2));
    file.Root().CreateStream("Small", Pattern(100, 3));
    Bytes = file.SaveToBytes();
  }
  std::uint32_t U32(std::size_t offset) const {
    return Bytes[offset] | Bytes[offset + 1] << 8 | Bytes[offset + 2] << 16 |
           static_cast<std::uint32_t>(Bytes[offset + 3]) << 24;
  }
  void Put32(std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) Bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  static std::size_t Sector(std::uint32_t sector) { return 512 * (sector + 1); }
  std::size_t Entry(std::uint32_t entry) const { return Sector(U32(48)) + 128 * entry; }
  std::size_t FatEntry(std::uint32_t sector) const { return Sector(U32(76)) + 4 * sector; }
  std::size_t MiniFatEntry(std::uint32_t sector) const { return Sector(U32(60)) + 4 * sector; }
  std::vector<std::uint8_t> Bytes;
};

TEST(CompoundFile, DamagedFilesEndInAMessage) {
  struct TCase {
    const char* what;
    std::function<void(TDamaged&)> damage;
    std::string message;
  };
  constexpr std::size_t kStartSector = 116;
  constexpr std::size_t kStreamSize = 120;
  const TCase cases[] = {
      {"header cut short", [](TDamaged& d) { d.Bytes.resize(100); },
       "compound file: the header is cut short (100 bytes)"},
      {"no signature", [](TDamaged& d) { d.Bytes[0] = 0; },
       "compound file: not a compound file (no signature)"},
      {"version 5", [](TDamaged& d) { d.Bytes[26] = 5; },
       "compound file: version 5 is not supported (only 3 and 4)"},
      {"version 4 with 512-byte sectors", [](TDamaged& d) { d.Bytes[26] = 4; },
       "compound file: version 4 with sector shift 9"},
      {"cut inside the big stream",
       [](TDamaged& d) { d.Bytes.resize(TDamaged::Sector(d.U32(d.Entry(1) + kStartSector) + 5)); },
       "compound file: stream \"Big\": sector 10 lies past the end of the file"},
      {"last sector cut in the middle", [](TDamaged& d) { d.Bytes.resize(d.Bytes.size() - 200); },
       "compound file: stream \"Big\": sector 14 lies past the end of the file"},
      {"FAT chain loop", [](TDamaged& d) { d.Put32(d.FatEntry(6), 5); },
       "compound file: stream \"Big\": the chain meets sector 5 twice"},
      {"two streams share a sector",
       [](TDamaged& d) { d.Put32(d.Entry(1) + kStartSector, d.U32(48)); },
       "compound file: stream \"Big\": the chain meets sector 1 twice"},
      {"mini chain loop", [](TDamaged& d) { d.Put32(d.MiniFatEntry(0), 0); },
       "compound file: stream \"Small\" (mini stream): the chain meets sector 0 twice"},
      {"sector number past the end", [](TDamaged& d) { d.Put32(d.Entry(1) + kStartSector, 999); },
       "compound file: stream \"Big\": sector 999 lies past the end of the file"},
      {"free sector in a chain", [](TDamaged& d) { d.Put32(d.FatEntry(7), 0xFFFFFFFF); },
       "compound file: stream \"Big\": the chain holds the special sector number 4294967295"},
      {"stream longer than its chain", [](TDamaged& d) { d.Put32(d.Entry(1) + kStreamSize, 7000); },
       "compound file: stream \"Big\" is 7000 bytes long but its chain holds 10 sectors"},
      {"size beyond the file", [](TDamaged& d) { d.Put32(d.Entry(1) + kStreamSize, 0x7FFFFFFF); },
       "compound file: stream \"Big\" is 2147483647 bytes long, more than the file"},
      {"directory loop through a sibling", [](TDamaged& d) { d.Put32(d.Entry(3) + 68, 2); },
       "compound file: the directory meets entry 2 twice"},
      {"child link to the root", [](TDamaged& d) { d.Put32(d.Entry(2) + 76, 0); },
       "compound file: the directory meets entry 0 twice"},
      {"entry past the directory", [](TDamaged& d) { d.Put32(d.Entry(2) + 76, 40); },
       "compound file: storage \"Sub\": directory entry 40 lies past the directory"},
      {"unused entry in the tree", [](TDamaged& d) { d.Put32(d.Entry(3) + 72, 6); },
       "compound file: storage \"Root Entry\": directory entry 6 has the type 0"},
      {"two names alike",
       [](TDamaged& d) {
         d.Bytes[d.Entry(3)] = 'b';
         d.Bytes[d.Entry(3) + 2] = 'I';
         d.Bytes[d.Entry(3) + 4] = 'g';
         d.Bytes[d.Entry(3) + 6] = 0;
         d.Bytes[d.Entry(3) + 64] = 8;
       },
       "compound file: storage \"Root Entry\" holds two elements named \"Big\""},
      {"FAT count beyond the file", [](TDamaged& d) { d.Put32(44, 110); },
       "compound file: the header counts 110 FAT sectors in a file of 15 sectors"},
      {"FAT listed twice",
       [](TDamaged& d) {
         d.Put32(44, 2);
         d.Put32(80, 0);
       },
       "compound file: the FAT lists sector 0 twice"},
      {"missing DIFAT sectors",
       [](TDamaged& d) {
         d.Put32(44, 110);
         d.Bytes.resize(512 * 200);
       },
       "compound file: the DIFAT lists 109 of 110 FAT sectors"},
  };
  // A file on disk is read in pieces where they lie, not as a whole: the same checks hold, and
  // the message names the file.
  testing_support::TTestFolder folder;
  const std::string path = folder.File("damaged.cfb");
  const std::string prefix = "compound file: ";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TDamaged damaged;
    c.damage(damaged);
    EXPECT_THAT([&] { (void)TCompoundFile::Open(damaged.Bytes); },
                ThrowsMessage<ECompoundFile>(StrEq(c.message)));
    testing_support::WriteBytes(path, std::string(damaged.Bytes.begin(), damaged.Bytes.end()));
    EXPECT_THAT([&] { (void)TCompoundFile::OpenFile(path); },
                ThrowsMessage<ECompoundFile>(
                    StrEq("compound file \"" + path + "\": " + c.message.substr(prefix.size()))));
  }
}

// Big's ten sectors laid out as s, s+1, s+5, s+3, s+4, s+2, s+6 ... s+9: runs of consecutive
// sectors broken up, as files edited in place have them.
TDamaged SectorsOutOfOrder() {
  TDamaged damaged;
  const std::uint32_t start = damaged.U32(damaged.Entry(1) + 116);
  std::vector<std::uint32_t> order(10);
  std::iota(order.begin(), order.end(), start);
  std::swap(order[2], order[5]);
  for (std::size_t i = 0; i + 1 < order.size(); ++i)
    damaged.Put32(damaged.FatEntry(order[i]), order[i + 1]);
  damaged.Put32(damaged.FatEntry(order.back()), 0xFFFFFFFE);
  std::swap_ranges(
      damaged.Bytes.begin() + static_cast<std::ptrdiff_t>(TDamaged::Sector(start + 2)),
      damaged.Bytes.begin() + static_cast<std::ptrdiff_t>(TDamaged::Sector(start + 3)),
      damaged.Bytes.begin() + static_cast<std::ptrdiff_t>(TDamaged::Sector(start + 5)));
  return damaged;
}

TEST(CompoundFile, StreamsWhoseSectorsAreOutOfOrderReadWhole) {
  const TDamaged moved = SectorsOutOfOrder();
  EXPECT_EQ(TCompoundFile::Open(moved.Bytes).Root().Find("Big")->Bytes(), Pattern(5000, 1));
  testing_support::TTestFolder folder;
  testing_support::WriteBytes(folder.File("moved.cfb"),
                              std::string(moved.Bytes.begin(), moved.Bytes.end()));
  EXPECT_EQ(TCompoundFile::OpenFile(folder.File("moved.cfb")).Root().Find("Big")->Bytes(),
            Pattern(5000, 1));
}

TEST(CompoundFile, StreamsLeftOnDiskAreReadWhereTheyLie) {
  const TDamaged moved = SectorsOutOfOrder();
  testing_support::TTestFolder folder;
  const std::string path = folder.File("moved.cfb");
  testing_support::WriteBytes(path, std::string(moved.Bytes.begin(), moved.Bytes.end()));
  // Names compare as the format compares them; a stream in the mini stream ("Small") and one
  // below the root ("Inner") are read into the tree as usual.
  constexpr std::string_view kNames[] = {"BIG", "Small", "Inner"};
  std::vector<TCfbStreamOnDisk> onDisk;
  const TCompoundFile file = TCompoundFile::OpenFileLeaving(path, kNames, onDisk);
  ASSERT_EQ(onDisk.size(), 1u);
  EXPECT_EQ(onDisk[0].Name(), "Big");
  EXPECT_EQ(onDisk[0].Size(), 5000u);
  EXPECT_TRUE(file.Root().Find("Big")->Bytes().empty());
  EXPECT_EQ(file.Root().Find("Small")->Bytes(), Pattern(100, 3));
  EXPECT_EQ(file.Root().FindPath("Sub/Inner")->Bytes(), Pattern(10, 2));

  const std::vector<std::uint8_t> whole = Pattern(5000, 1);
  struct TPiece {
    std::uint64_t Offset;
    std::size_t Count;
    std::size_t Expected;
  };
  // Whole, across the moved sectors from inside one, inside one sector, past the end.
  for (const TPiece piece : {TPiece{0, 5000, 5000}, TPiece{1000, 1600, 1600}, TPiece{1030, 20, 20},
                             TPiece{4990, 100, 10}, TPiece{5000, 1, 0}}) {
    SCOPED_TRACE(piece.Offset);
    std::vector<std::uint8_t> bytes(piece.Count);
    ASSERT_EQ(onDisk[0].ReadAt(piece.Offset, bytes.data(), bytes.size()), piece.Expected);
    bytes.resize(piece.Expected);
    EXPECT_EQ(bytes,
              std::vector<std::uint8_t>(
                  whole.begin() + static_cast<std::ptrdiff_t>(piece.Offset),
                  whole.begin() + static_cast<std::ptrdiff_t>(piece.Offset + piece.Expected)));
  }

  // A file cut short after it was opened ends in a message, not in bytes that are not there.
  testing_support::WriteBytes(path, std::string(moved.Bytes.begin(), moved.Bytes.begin() + 1024));
  std::vector<std::uint8_t> bytes(5000);
  EXPECT_THAT([&] { (void)onDisk[0].ReadAt(0, bytes.data(), bytes.size()); },
              ThrowsMessage<ECompoundFile>(testing::StartsWith("Cannot read file \"" + path)));
}

TEST(CompoundFile, FilesAreRecognisedReadAndWrittenByName) {
  testing_support::TTestFolder folder;
  TCompoundFile file;
  file.Root().CreateStream("s", {1, 2});
  const std::string path = folder.File("a.cfb");
  file.SaveToFile(path);
  EXPECT_TRUE(TCompoundFile::IsCompoundFileAt(path));
  EXPECT_EQ(TCompoundFile::OpenFile(path).Root().Find("s")->Bytes(),
            (std::vector<std::uint8_t>{1, 2}));
  testing_support::WriteBytes(folder.File("plain"), "\x09\x02\x06\x00");
  EXPECT_FALSE(TCompoundFile::IsCompoundFileAt(folder.File("plain")));
  EXPECT_FALSE(TCompoundFile::IsCompoundFileAt(folder.File("missing")));

  testing_support::WriteBytes(folder.File("cut"), std::string(600, '\0'));
  EXPECT_THAT([&] { (void)TCompoundFile::OpenFile(folder.File("cut")); },
              ThrowsMessage<ECompoundFile>(StrEq("compound file \"" + folder.File("cut") +
                                                 "\": not a compound file (no signature)")));
  const std::string noFolder = folder.File("no/such/folder/x.cfb");
  EXPECT_THAT([&] { file.SaveToFile(noFolder); },
              ThrowsMessage<ECompoundFile>(
                  StrEq("Cannot create file \"" + noFolder + "\". No such file or directory")));
}

}  // namespace
}  // namespace platform
