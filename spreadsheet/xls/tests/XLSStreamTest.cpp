/*
 * Tests the stream that reads and writes BIFF records, inside a compound file or as a plain file.
 * Small helpers build records byte by byte, wrap them in a compound file and hand them over as a
 * source stream, so each expected result can be worked out by hand. Written output is taken back
 * as raw bytes and split into record headers again. Continued records need a fixed order of calls:
 * when reading, the header comes before BeginContinueRead; when writing, BeginContinueWrite comes
 * before the header, and the matching End call closes the record before the next one.
 */
#include "spreadsheet/xls/BIFF_Stream5.h"

#include "platform/CompoundFile.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/xls/BIFF_RecordIds5.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ssxls {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::StrEq;
using testing::ThrowsMessage;

// A fresh folder per test, removed afterwards.
class TFolder {
 public:
  // mkdtemp replaces the six X characters in the buffer it is given, so the pattern has to be a
  // writable string and not a literal.
  TFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brannoch-xls-XXXXXX").string();
    FPath = ::mkdtemp(pattern.data());
  }
  ~TFolder() {
    // With an error code, remove_all reports a failed removal there instead of throwing it out of
    // the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  std::string File(const std::string& name) const { return FPath + "/" + name; }

 private:
  std::string FPath;
};

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// a test opens it. Binary mode keeps line feed bytes unchanged.
void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// One record: id, length and data.
Bytes Rec(std::uint16_t id, const Bytes& data) {
  // Both words go low byte first: id 0x0031 with the data 9, 8 becomes 31 00 02 00 09 08. The
  // length has 16 bits, so data may hold at most 65,535 bytes.
  Bytes out = {static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8),
               static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(data.size() >> 8)};
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Values wrap to 0 after 255. As 8,224 is no multiple of 256, full parts of a long record start
// with different values (0, 32, 64), which shows parts that are swapped or repeated.
Bytes Counting(std::size_t size, std::uint8_t start = 0) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(start + i);
  return out;
}

// A compound file holding the given streams.
Bytes Compound(const std::vector<std::pair<std::string, Bytes>>& streams) {
  platform::TCompoundFile file;
  for (const auto& [path, bytes] : streams) {
    // Each path starts at the root again. The names before a slash are storages, opened if an
    // earlier path made them, and what is left after the last slash names the stream:
    // "_VBA_PROJECT_CUR/VBA/dir" passes two storages and creates dir.
    platform::TCfbElement* storage = &file.Root();
    std::string rest = path;
    for (std::size_t slash = rest.find('/'); slash != std::string::npos; slash = rest.find('/')) {
      storage = &storage->OpenOrCreateStorage(rest.substr(0, slash));
      rest = rest.substr(slash + 1);
    }
    storage->CreateStream(rest, bytes);
  }
  return file.SaveToBytes();
}

// A stream reading from bytes (a caller's source stream).
struct TSource {
  // Readers get a pointer to Stream, so a test declares its source before the TXLSStream that
  // reads it, and the source is destroyed after it.
  explicit TSource(const Bytes& bytes) { Stream.WriteBuffer(bytes.data(), bytes.size()); }
  ssruntime::TMemoryStream Stream;
};

// The written bytes of a memory output, as (id, length) pairs and data.
std::vector<std::pair<std::uint16_t, std::size_t>> Headers(const Bytes& bytes) {
  std::vector<std::pair<std::uint16_t, std::size_t>> out;
  // Adding 4 to pos avoids size() - 4, which would wrap to a huge number for output shorter than
  // one header. A tail of fewer than 4 bytes is left out.
  for (std::size_t pos = 0; pos + 4 <= bytes.size();) {
    const auto id = static_cast<std::uint16_t>(bytes[pos] | bytes[pos + 1] << 8);
    const std::size_t length = bytes[pos + 2] | bytes[pos + 3] << 8;
    out.emplace_back(id, length);
    pos += 4 + length;
  }
  return out;
}

// Opens the source's workbook stream, reads the first record header and starts continuation
// reading there.
void StartContinued(TXLSStream& xls, TSource& source) {
  // The source has to be set first, since an empty file name makes OpenRead take the source
  // stream.
  xls.SetSourceStream(&source.Stream);
  (void)xls.OpenRead("");
  TBIFFHeader header;
  // Continuation reading starts from the length in this header. A failed ASSERT leaves just this
  // helper, and the calling test runs on.
  ASSERT_EQ(xls.ReadHeader(header), 4u);
  xls.BeginContinueRead();
}

Bytes WrittenBytes(TXLSStream& stream) {
  // Origin 2 counts from the end, so this returns the size. The stream is then read from its start
  // and is left at its end.
  const std::int64_t size = stream.Seek(0, 2);
  stream.Seek(0, 0);
  Bytes bytes(static_cast<std::size_t>(size));
  EXPECT_EQ(stream.ReadRaw(bytes.data(), bytes.size()), bytes.size());
  return bytes;
}

// --- Opening -------------------------------------------------------------------------------

TEST(XLSStream, OpensTheWorkbookStreamOfACompoundFile) {
  struct TCase {
    const char* what;
    std::vector<std::pair<std::string, Bytes>> streams;
    ssruntime::TExcelVersion version;
    Bytes data;
  };
  // The first data word is the BIFF version, 0x0600 here and 0x0500 in the next record; the
  // second, 0x0005, marks the workbook globals.
  const Bytes biff8 = Rec(kRecIdBOF, {0, 6, 5, 0});
  const Bytes biff5 = Rec(kRecIdBOF, {0, 5, 5, 0});
  const TCase cases[] = {
      {"Workbook", {{"Workbook", biff8}}, ssruntime::xvExcel97, biff8},
      {"Book", {{"Book", biff5}}, ssruntime::xvExcel50, biff5},
      {"both: Workbook wins", {{"Book", biff5}, {"Workbook", biff8}}, ssruntime::xvExcel97, biff8},
      {"names compare without case", {{"WORKBOOK", biff8}}, ssruntime::xvExcel97, biff8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TSource source(Compound(c.streams));
    TXLSStream stream(nullptr);
    stream.SetSourceStream(&source.Stream);
    EXPECT_EQ(stream.OpenRead(""), c.version);
    // The size is that of the stream's data, without the padding that fills its last sector.
    EXPECT_EQ(stream.StreamSize(), static_cast<std::int64_t>(c.data.size()));
    Bytes read(c.data.size());
    EXPECT_EQ(stream.Read(read.data(), read.size()), read.size());
    EXPECT_EQ(read, c.data);
    // The caller's stream is handed back at its start.
    EXPECT_EQ(source.Stream.Position(), 0);
  }
}

TEST(XLSStream, ReportsFilesThatAreNoWorkbook) {
  TFolder folder;
  const std::string other = folder.File("other.doc");
  // A storage called Workbook does not count: the name must belong to a stream.
  WriteFile(other, Compound({{"WordDocument", {1, 2, 3}}, {"Workbook/inner", {1}}}));
  TXLSStream stream(nullptr);
  EXPECT_THAT([&] { stream.OpenRead(other); },
              ThrowsMessage<ESpreadsheetXls>(StrEq("The file is not an Excel workbook")));

  // Streams of 4,096 bytes or more lie in sectors of their own, here of 512 bytes, so cutting
  // 1,024 bytes takes whole sectors off the end of the file.
  Bytes damaged = Compound({{"Workbook", Counting(5000)}});
  damaged.erase(damaged.end() - 1024, damaged.end());
  const std::string cut = folder.File("cut.xls");
  WriteFile(cut, damaged);
  // The same object is opened again after the failed OpenRead above, so a failure must leave it
  // usable. The message names the file, the stream and the sector.
  EXPECT_THAT([&] { stream.OpenRead(cut); },
              ThrowsMessage<ESpreadsheetXls>(
                  StrEq("compound file \"" + cut +
                        "\": stream \"Workbook\": sector 10 lies past the end of the file")));
}

TEST(XLSStream, PlainFilesTellTheirVersionByTheFirstRecord) {
  struct TCase {
    Bytes head;
    ssruntime::TExcelVersion version;
  };
  // The second byte is the high byte of the record id: 0x0009, 0x0209 and 0x0409 each stand for
  // one version. A plain file that fits none gives xvNone and no exception, unlike a compound file
  // without a workbook stream.
  const TCase cases[] = {
      {{0x09, 0x00, 0x04, 0x00}, ssruntime::xvExcel21},
      {{0x09, 0x02, 0x06, 0x00}, ssruntime::xvExcel30},
      {{0x09, 0x04, 0x06, 0x00}, ssruntime::xvExcel40},
      {{0x09, 0x08, 0x08, 0x00}, ssruntime::xvNone},  // BIFF5/8 belong in a compound file
      {{0x09, 0x00}, ssruntime::xvNone},              // shorter than a header
  };
  TFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.head[1]));
    const std::string path = folder.File("plain.xls");
    WriteFile(path, c.head);
    TXLSStream stream(nullptr);
    EXPECT_EQ(stream.OpenRead(path), c.version);
    // The header bytes looked at to find the version are not consumed; the caller reads the first
    // record from position 0.
    EXPECT_EQ(stream.GetPosition(), 0);
    EXPECT_EQ(stream.StreamSize(), static_cast<std::int64_t>(c.head.size()));
  }
}

// The elements beside the workbook stream are kept and written back; never a second workbook
// stream, whichever version is written.
TEST(XLSStream, KeptElementsAreWrittenBackWithoutTheOldWorkbookStream) {
  // The two sizes lie on either side of the 4,096-byte limit below which a compound file keeps
  // streams in its mini stream, so both ways of storage are written back.
  const Bytes summary = Counting(200, 1);
  const Bytes dir = Counting(5000, 2);
  TSource source(Compound({{"Workbook", Rec(kRecIdEOF, {})},
                           {"Book", Rec(kRecIdEOF, {})},
                           {"\x05SummaryInformation", summary},
                           {"_VBA_PROJECT_CUR/VBA/dir", dir}}));
  TExtraObjects extras;
  TXLSStream reader(nullptr);
  reader.SetSourceStream(&source.Stream);
  reader.SetExtraObjects(&extras);
  // Neither workbook stream holds a BOF record here, so the version follows from the stream's
  // name, Workbook.
  ASSERT_EQ(reader.OpenRead(""), ssruntime::xvExcel97);
  // The kept elements are looked at after Close, so they must not depend on the open reader.
  reader.Close();
  ASSERT_NE(extras.Storage(), nullptr);
  EXPECT_EQ(extras.Storage()->Root().Find("Workbook"), nullptr);
  EXPECT_EQ(extras.Storage()->Root().Find("Book"), nullptr);

  ssruntime::TMemoryStream target;
  TXLSStream writer(nullptr);
  writer.SetExtraObjects(&extras);
  writer.SetTargetStream(&target);
  // This version writes its stream as Book, a name the source had too. The old Book must be gone,
  // or its bytes would stand in for the new ones.
  writer.OpenWrite("", ssruntime::xvExcel50);
  writer.WriteWordRecord(kRecIdCODEPAGE, 1252);
  writer.Close();

  const platform::TCompoundFile written = platform::TCompoundFile::Open(
      std::span<const std::uint8_t>(target.Memory(), static_cast<std::size_t>(target.Size())));
  const platform::TCfbElement& root = written.Root();
  EXPECT_EQ(root.Find("Workbook"), nullptr);
  ASSERT_NE(root.Find("Book"), nullptr);
  // 1252 is 0x04E4, stored as E4 04.
  EXPECT_EQ(root.Find("Book")->Bytes(), Rec(kRecIdCODEPAGE, {0xE4, 0x04}));
  EXPECT_EQ(root.Find("\x05SummaryInformation")->Bytes(), summary);
  ASSERT_NE(root.FindPath("_VBA_PROJECT_CUR/VBA/dir"), nullptr);
  EXPECT_EQ(root.FindPath("_VBA_PROJECT_CUR/VBA/dir")->Bytes(), dir);
}

// The caller's stream receives the compound file's exact size (whole sectors, nothing after
// the last), the same bytes as a named file.
TEST(XLSStream, TargetStreamGetsTheExactFile) {
  TFolder folder;
  const auto write = [](TXLSStream& stream) {
    // The temporary vector lives until the end of the full expression, so its pointer stays valid
    // for the whole call.
    stream.WriteRecordContinued(kRecIdMSODRAWINGGROUP, Counting(9000).data(), 9000);
    stream.WriteHeader(kRecIdEOF, 0);
  };
  ssruntime::TMemoryStream target;
  TXLSStream toStream(nullptr);
  toStream.SetTargetStream(&target);
  toStream.OpenWrite("", ssruntime::xvExcel97);
  write(toStream);
  toStream.Close();

  const std::string path = folder.File("out.xls");
  TXLSStream toFile(nullptr);
  toFile.OpenWrite(path, ssruntime::xvExcel97);
  write(toFile);
  toFile.Close();

  const Bytes fileBytes = ReadFile(path);
  EXPECT_EQ(fileBytes.size() % 512, 0u);
  EXPECT_EQ(Bytes(target.Memory(), target.Memory() + target.Size()), fileBytes);
  const auto read = platform::TCompoundFile::Open(fileBytes);
  // 9,000 bytes split into 8,224 and 776, which takes two headers of 4 bytes; the EOF header adds
  // the last 4.
  EXPECT_EQ(read.Root().Find("Workbook")->Bytes().size(), 9000u + 8u + 4u);
}

TEST(XLSStream, OutputsAreWrittenOnlyWhenClosed) {
  TFolder folder;
  const std::string path = folder.File("never.xls");
  {
    TXLSStream stream(nullptr);
    stream.OpenWrite(path, ssruntime::xvExcel97);
    stream.WriteHeader(kRecIdEOF, 0);
  }  // destroyed without Close: a failed write leaves nothing
  EXPECT_FALSE(std::filesystem::exists(path));

  const std::string plain = folder.File("plain.xls");
  TXLSStream stream(nullptr);
  // This version is written without a compound file around it, so the file holds exactly the bytes
  // passed to WriteRaw.
  stream.OpenWrite(plain, ssruntime::xvExcel40);
  const Bytes bof = Rec(kRecIdBOF_BIFF4, {0, 0, 0x10, 0, 0, 0});
  stream.WriteRaw(bof.data(), bof.size());
  stream.Close();
  EXPECT_EQ(ReadFile(plain), bof);

  TXLSStream unnamed(nullptr);
  // With neither a name nor a target stream there is nowhere to write, and OpenWrite refuses at
  // once instead of waiting for Close.
  EXPECT_THAT([&] { unnamed.OpenWrite("", ssruntime::xvExcel97); },
              ThrowsMessage<ESpreadsheetXls>(StrEq("Filename is missing")));
}

// --- Continuation reading ------------------------------------------------------------------

// A record split over CONTINUE records is read whole whatever lengths the parts have; reading
// in small pieces gives the same bytes.
TEST(XLSStream, ContinuationReadingFollowsTheRecordLengths) {
  struct TCase {
    const char* what;
    std::uint16_t id;
    std::vector<std::size_t> parts;
  };
  const TCase cases[] = {
      {"full records, as the drawing group is written", kRecIdMSODRAWINGGROUP, {8224, 8224, 100}},
      {"short parts", kRecIdMSODRAWINGGROUP, {100, 50, 30}},
      {"an empty first part and continuing drawing groups", kRecIdMSODRAWINGGROUP, {0, 10, 20}},
      {"parts longer than 8,224 bytes", kRecIdMSODRAWINGGROUP, {9000, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes stream;
    Bytes expected;
    // Counting goes on from one part to the next, so the joined data is one unbroken sequence and
    // a lost or doubled byte at a boundary shows.
    std::uint8_t next = 0;
    for (std::size_t i = 0; i < c.parts.size(); ++i) {
      const Bytes part = Counting(c.parts[i], next);
      next = static_cast<std::uint8_t>(next + c.parts[i]);
      // The first record has the case's id and later ones are CONTINUE, except the third record
      // after an empty first part, which repeats the drawing group's id.
      const std::uint16_t id = i == 0 ? c.id : (i == 2 && c.parts[0] == 0) ? c.id : kRecIdCONTINUE;
      stream = Cat({stream, Rec(id, part)});
      expected = Cat({expected, part});
    }
    stream = Cat({stream, Rec(kRecIdEOF, {})});
    // Seven bytes at a time makes reads cross record boundaries: with parts of 100, 50 and 30
    // bytes, the fifteenth read takes bytes 98 to 104, two from the first record and five from the
    // second.
    for (const std::size_t piece : {expected.size(), std::size_t{7}}) {
      TSource source(Compound({{"Workbook", stream}}));
      TXLSStream xls(nullptr);
      StartContinued(xls, source);
      Bytes read(expected.size());
      for (std::size_t done = 0; done < read.size(); done += piece)
        ASSERT_EQ(xls.Read(read.data() + done, std::min(piece, read.size() - done)),
                  std::min(piece, read.size() - done));
      // Ending must leave the stream right behind the last part, or the next ReadHeader would not
      // meet the EOF record.
      xls.EndContinueRead();
      EXPECT_EQ(read, expected);
      TBIFFHeader header;
      ASSERT_EQ(xls.ReadHeader(header), 4u);
      EXPECT_EQ(header.RecID, kRecIdEOF);
    }
  }
}

TEST(XLSStream, ContinuationReadingSkipsTheHeaderOfAContinuingPicture) {
  const Bytes first = Counting(20, 1);
  // The second record holds 30 bytes: these 14, which must be skipped, and 16 of picture data. The
  // filler 0xEE occurs in neither data run, so a header byte that slips through is noticed.
  const Bytes ownHeader(14, 0xEE);
  const Bytes rest = Counting(16, 100);
  TSource source(Compound({{"Workbook", Cat({Rec(kRecIdHFPICTURE, first),
                                             Rec(kRecIdHFPICTURE, Cat({ownHeader, rest}))})}}));
  TXLSStream xls(nullptr);
  StartContinued(xls, source);
  Bytes read(36);
  EXPECT_EQ(xls.Read(read.data(), read.size()), 36u);
  EXPECT_EQ(read, Cat({first, rest}));
}

TEST(XLSStream, ContinuationReadingErrors) {
  // The record after the first 10 bytes is of another kind, so a read of 20 bytes finds nothing to
  // go on with.
  TSource source(Compound(
      {{"Workbook", Cat({Rec(kRecIdMSODRAWINGGROUP, Counting(10)), Rec(0x0031, Counting(10))})}}));
  TXLSStream xls(nullptr);
  StartContinued(xls, source);
  // The refused second call leaves the active continuation as it was; the read below still runs
  // under it.
  EXPECT_THAT([&] { xls.BeginContinueRead(); },
              ThrowsMessage<ESpreadsheetXls>(StrEq("CONTINUE read active")));
  Bytes read(20);
  EXPECT_THAT([&] { (void)xls.Read(read.data(), read.size()); },
              ThrowsMessage<ESpreadsheetXls>(StrEq("CONTINUE record is missing")));
}

// --- Writing -------------------------------------------------------------------------------

TEST(XLSStream, ContinuationWritingSplitsAtTheMaximum) {
  struct TCase {
    std::size_t total;
    std::size_t piece;  // bytes per Write call
    std::vector<std::size_t> lengths;
  };
  const TCase cases[] = {
      {8224, 8224, {8224}},
      {8225, 8225, {8224, 1}},
      {8225, 1000, {8224, 1}},
      {20000, 3000, {8224, 8224, 3552}},
      {16448, 8224, {8224, 8224}},  // never an empty CONTINUE at the end
      {0, 1, {0}},                  // the guessed header length is fixed even without data
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.total) + "/" + std::to_string(c.piece));
    TXLSStream xls(nullptr);
    xls.OpenMemory();
    const Bytes data = Counting(c.total);
    xls.BeginContinueWrite(kMaxRecordData97);
    // The length is a placeholder. BeginContinueWrite comes first so that the stream knows this
    // header is the one to correct once the real length is known.
    xls.WriteHeader(kRecIdMSODRAWINGGROUP, 0xFFFF);
    // Pieces need not match the records: with 8,225 bytes in pieces of 1,000, the ninth call
    // brings 225 bytes, of which 224 fill the first record and one goes into a CONTINUE. For a
    // total of 0, Write is not called at all.
    for (std::size_t done = 0; done < data.size(); done += c.piece)
      xls.Write(data.data() + done, std::min(c.piece, data.size() - done));
    xls.EndContinueWrite();
    // A record behind the split one shows a wrong length, because the walk over the headers would
    // then miss this EOF.
    xls.WriteHeader(kRecIdEOF, 0);
    const Bytes written = WrittenBytes(xls);
    std::vector<std::pair<std::uint16_t, std::size_t>> expected;
    for (std::size_t i = 0; i < c.lengths.size(); ++i)
      expected.emplace_back(i == 0 ? kRecIdMSODRAWINGGROUP : kRecIdCONTINUE, c.lengths[i]);
    expected.emplace_back(kRecIdEOF, 0);
    EXPECT_EQ(Headers(written), expected);
    Bytes joined;
    for (std::size_t pos = 0; pos + 4 <= written.size();) {
      const std::size_t length = written[pos + 2] | written[pos + 3] << 8;
      joined.insert(joined.end(), written.begin() + pos + 4, written.begin() + pos + 4 + length);
      pos += 4 + length;
    }
    EXPECT_EQ(joined, data);
  }
}

TEST(XLSStream, WriteRecordContinuedSplitsAfterEvery8224Bytes) {
  TXLSStream xls(nullptr);
  xls.OpenMemory();
  const Bytes data = Counting(20000);
  // This call does the splitting by itself, without BeginContinueWrite. The 10-byte record after
  // it fits and gets no CONTINUE.
  xls.WriteRecordContinued(kRecIdMSODRAWINGGROUP, data.data(), data.size());
  xls.WriteRecordContinued(0x0031, data.data(), 10);
  const std::vector<std::pair<std::uint16_t, std::size_t>> expected = {
      {kRecIdMSODRAWINGGROUP, 8224}, {kRecIdCONTINUE, 8224}, {kRecIdCONTINUE, 3552}, {0x0031, 10}};
  EXPECT_EQ(Headers(WrittenBytes(xls)), expected);
}

TEST(XLSStream, ValuesAndStringsAreWrittenLittleEndian) {
  struct TCase {
    const char* what;
    std::function<void(TXLSStream&)> write;
    Bytes bytes;
  };
  // Counts are in characters, not bytes. The drawing header packs two values into its first word,
  // 0x12 shifted left by 4 plus 0xF, which is 0x012F and is stored as 2F 01.
  const TCase cases[] = {
      {"word record",
       [](TXLSStream& s) { s.WriteWordRecord(0x0042, 0x04B0); },
       {0x42, 0, 2, 0, 0xB0, 0x04}},
      {"long, word, byte",
       [](TXLSStream& s) {
         s.WriteLong(0x01020304);
         s.WriteWord(0x0506);
         s.WriteByte(7);
       },
       {4, 3, 2, 1, 6, 5, 7}},
      {"Str16 of UTF-16 characters",
       [](TXLSStream& s) {
         // The length is given because the text contains zero bytes. The literal is in two pieces
         // since the escape \x01 would otherwise take the letter a as another hex digit.
         s.WriteStr16(
             std::string("\x01"
                         "a\0b\0",
                         5));
       },
       {2, 0, 1, 'a', 0, 'b', 0}},
      {"Str16 of 8-bit characters",
       [](TXLSStream& s) { s.WriteStr16(std::string("\0abc", 4)); },
       {3, 0, 0, 'a', 'b', 'c'}},
      {"Str8", [](TXLSStream& s) { s.WriteStr8(std::string("\0ab", 3)); }, {2, 0, 'a', 'b'}},
      {"empty Str16 and Str8",
       [](TXLSStream& s) {
         // An empty Str16 is a zero count word without the flag byte, and an empty Str8 is one
         // zero byte: three zeros together.
         s.WriteStr16("");
         s.WriteStr8("");
       },
       {0, 0, 0}},
      {"wide string with count",
       [](TXLSStream& s) { s.WriteWideStr("\xC3\xA9x", true); },
       {2, 0, 1, 0xE9, 0, 'x', 0}},
      {"wide string without count", [](TXLSStream& s) { s.WriteWideStr("x", false); }, {1, 'x', 0}},
      {"empty wide string", [](TXLSStream& s) { s.WriteWideStr("", true); }, {0, 0}},
      {"cell range",
       [](TXLSStream& s) {
         s.WriteRef8({1, 2, 3, 4});
       },
       {1, 0, 2, 0, 3, 0, 4, 0}},
      {"drawing record header",
       [](TXLSStream& s) { s.WriteEscherHeader(0xF, 0x12, 0xF000, 0x10203); },
       {0x2F, 0x01, 0x00, 0xF0, 0x03, 0x02, 0x01, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TXLSStream xls(nullptr);
    xls.OpenMemory();
    c.write(xls);
    EXPECT_EQ(WrittenBytes(xls), c.bytes);
  }
  TXLSStream xlsx(nullptr);
  ssruntime::TMemoryStream target;
  xlsx.SetTargetStream(&target);
  // Opening for this version succeeds; it is WriteRef8 that has no cell range layout for it and
  // throws.
  xlsx.OpenWrite("", ssruntime::xvExcel2007);
  EXPECT_THAT(
      [&] {
        xlsx.WriteRef8({0, 0, 0, 0});
      },
      ThrowsMessage<ESpreadsheetXls>(StrEq("Unhandled Excel version")));
}

TEST(XLSStream, ReadsFlaggedStringsPeeksAndSeeks) {
  // Two flagged strings of 3 and 5 bytes and a record of 6 make 14 bytes, which the positions
  // below are counted from.
  const Bytes data = Cat({{0x00, 'a', 0xE9}, {0x01, 0x41, 0x00, 0xA9, 0x03}, Rec(0x0031, {9, 8})});
  TSource source(data);
  TXLSStream xls(nullptr);
  xls.SetSourceStream(&source.Stream);
  EXPECT_EQ(xls.OpenRead(""), ssruntime::xvNone);
  std::string text;
  // The first argument counts characters, while the result counts bytes with the flag: 1 + 2 here,
  // and 1 + 2 * 2 for the next string.
  EXPECT_EQ(xls.ReadFlaggedStr(2, text), 3u);
  EXPECT_EQ(text, "a\xC3\xA9");  // 8-bit characters are code points 0-255
  EXPECT_EQ(xls.ReadFlaggedStr(2, text), 5u);
  EXPECT_EQ(text, "A\xCE\xA9");
  EXPECT_EQ(xls.PeekRecordId(), 0x0031);
  EXPECT_EQ(xls.PeekSecondWord(), 2);
  // Neither peek moved the stream: it stands at 3 + 5, the start of the record.
  EXPECT_EQ(xls.GetPosition(), 8);
  // Two bytes before the end of 14 is 12.
  EXPECT_EQ(xls.Seek(-2, 2), 12);
  EXPECT_EQ(xls.PeekRecordId(), 0);  // fewer than 4 bytes left
  EXPECT_EQ(xls.Seek(5, 3), 0);      // an unknown origin does not move
  EXPECT_EQ(xls.GetPosition(), 12);
}

}  // namespace
}  // namespace ssxls
