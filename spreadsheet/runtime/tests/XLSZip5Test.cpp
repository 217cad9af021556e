#include "spreadsheet/runtime/XLSZip5.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace ssruntime {
namespace {

namespace fs = std::filesystem;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

const std::string kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r<Types "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\r</Types>\r";

std::string SheetXml(int rows) {
  std::string xml = "<sheetData>";
  for (int row = 1; row <= rows; ++row) {
    xml += "<row r=\"" + std::to_string(row) + "\"><c r=\"A" + std::to_string(row) + "\"><v>" +
           std::to_string(row * 7) + "</v></c></row>\r";
  }
  return xml + "</sheetData>";
}

// A folder of its own per test, removed afterwards.
class ZipFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps checkouts that run this suite at the same time apart.
    FDir = fs::path(::testing::TempDir()) /
           ("brannoch_zip_" + std::to_string(getpid()) + "_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(FDir);
    fs::create_directories(FDir);
  }
  void TearDown() override { fs::remove_all(FDir); }

  std::string PathOf(const std::string& name) const { return (FDir / name).string(); }

  // Runs a shell command in the test folder; returns its standard output, fails on exit status.
  std::string Run(const std::string& command) const {
    const std::string full = "cd '" + FDir.string() + "' && " + command;
    FILE* pipe = popen(full.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << command << "\n" << output;
    return output;
  }

  void WriteText(const std::string& name, const std::string& text) const {
    std::ofstream(PathOf(name), std::ios::binary) << text;
  }

  // The archive of sheet.xml (big), small.txt ("tiny") and empty.txt reads back whole.
  void ExpectThreeEntries(const std::string& name, const std::string& big) const;

  fs::path FDir;
};

std::string ExtractAll(TXLSZipFile& entry) {
  TMemoryStream out;
  entry.ExtractToStream(out);
  return out.ToString();
}

// An archive of one deflated entry.
void OneEntryArchive(TMemoryStream& archive, const std::string& name, const std::string& body) {
  TXLSZipArchive zip;
  zip.OpenWrite(archive);
  TMemoryStream source;
  source.WriteBuffer(body.data(), body.size());
  source.SetPosition(0);
  zip.AddFile(name, source);
  zip.Close();
}

void ZipFiles::ExpectThreeEntries(const std::string& name, const std::string& big) const {
  SCOPED_TRACE(name);
  TFileStream file(PathOf(name), TFileMode::fmOpenRead);
  TXLSZipArchive zip;
  zip.OpenRead(file);
  ASSERT_EQ(zip.Count(), 3);
  TXLSZipFile& sheet = zip.GetItems(zip.IndexOf("sheet.xml"));
  EXPECT_EQ(sheet.UncompressedSize(), big.size());
  EXPECT_EQ(sheet.Size(), static_cast<std::int64_t>(big.size()));
  EXPECT_EQ(ExtractAll(sheet), big);
  EXPECT_EQ(ExtractAll(zip.GetItems(zip.IndexOf("small.txt"))), "tiny");
  EXPECT_EQ(ExtractAll(zip.GetItems(zip.IndexOf("empty.txt"))), "");
}

std::uint16_t U16(const TMemoryStream& s, std::size_t at) {
  return static_cast<std::uint16_t>(s.Memory()[at] | (s.Memory()[at + 1] << 8));
}
std::uint32_t U32(const TMemoryStream& s, std::size_t at) {
  return U16(s, at) | (static_cast<std::uint32_t>(U16(s, at + 2)) << 16);
}

TEST_F(ZipFiles, WrittenArchivePassesUnzipAndPythonZipfile) {
  const std::string workbook = SheetXml(3000);
  TMemoryStream archive;
  TXLSZipArchive zip;
  zip.OpenWrite(archive);
  for (const auto& [name, text] :
       {std::pair{"[Content_Types].xml", kContentTypes}, std::pair{"xl/workbook.xml", workbook}}) {
    auto stream = zip.BeginFile(name);
    for (std::size_t at = 0; at < text.size(); at += 100)
      stream->WriteBuffer(text.data() + at, std::min<std::size_t>(100, text.size() - at));
    zip.EndFile(std::move(stream));
  }
  zip.Close();

  // The local header of the first entry as the format tables give it.
  EXPECT_EQ(U32(archive, 0), 0x04034B50u);
  EXPECT_EQ(U16(archive, 4), 45);  // version needed: a streamed entry keeps room for ZIP64
  EXPECT_EQ(U16(archive, 6), 0);   // flags
  EXPECT_EQ(U16(archive, 8), 8);   // deflate
  EXPECT_EQ(U32(archive, 14), static_cast<std::uint32_t>(
                                  crc32(0, reinterpret_cast<const Bytef*>(kContentTypes.data()),
                                        static_cast<uInt>(kContentTypes.size()))));
  EXPECT_EQ(U32(archive, 22), kContentTypes.size());
  EXPECT_EQ(U16(archive, 28), 20);  // the ZIP64 field with both sizes
  EXPECT_EQ(U16(archive, 30 + 19), 0x0001);
  EXPECT_EQ(U32(archive, 30 + 19 + 4), kContentTypes.size());
  const std::size_t end = archive.Size() - 22;
  EXPECT_EQ(U32(archive, end), 0x06054B50u);
  EXPECT_EQ(U16(archive, end + 8), 2);
  EXPECT_EQ(U16(archive, end + 10), 2);
  const std::size_t central = U32(archive, end + 16);
  EXPECT_EQ(U32(archive, central), 0x02014B50u);
  EXPECT_EQ(U32(archive, central + 38), 32u);  // archive attribute

  archive.SaveToFile(PathOf("out.xlsx"));
  WriteText("expected.xml", workbook);
  Run("unzip -tq out.xlsx");
  EXPECT_EQ(
      Run("/usr/bin/python3 -c \"import zipfile; z = zipfile.ZipFile('out.xlsx'); assert "
          "z.testzip() is None; "
          "print([(i.filename, i.compress_type, i.file_size, i.flag_bits) for i in z.infolist()]); "
          "assert z.read('xl/workbook.xml') == open('expected.xml', 'rb').read()\""),
      "[('[Content_Types].xml', 8, " + std::to_string(kContentTypes.size()) +
          ", 0), ('xl/workbook.xml', 8, " + std::to_string(workbook.size()) + ", 0)]\n");

  // Read back by ourselves too.
  zip.OpenRead(archive);
  ASSERT_EQ(zip.Count(), 2);
  EXPECT_EQ(ExtractAll(zip.GetItems(zip.IndexOf("XL/WORKBOOK.XML"))), workbook);
  EXPECT_EQ(zip.GetItems(1).CompressionLevel(), 0);
  EXPECT_FALSE(zip.GetItems(1).IsDirectory());
}

TEST_F(ZipFiles, ReadsArchivesOfOtherTools) {
  const std::string big = SheetXml(20000);
  WriteText("sheet.xml", big);
  WriteText("small.txt", "tiny");
  WriteText("empty.txt", "");
  Run("zip -q -0 stored.zip sheet.xml small.txt empty.txt");
  Run("zip -q -9 best.zip sheet.xml small.txt empty.txt");
  Run("cat sheet.xml | zip -q - - | cat > streamed.zip");  // data descriptor, sizes in the
                                                           // directory
  Run("/usr/bin/python3 -c \"import zipfile\n"
      "with zipfile.ZipFile('python.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "  z.write('sheet.xml'); z.write('small.txt'); z.write('empty.txt'); z.comment = b'c' * "
      "5000\"");
  for (const char* name : {"stored.zip", "best.zip", "python.zip"}) ExpectThreeEntries(name, big);
  TFileStream file(PathOf("streamed.zip"), TFileMode::fmOpenRead);
  TXLSZipArchive zip;
  zip.OpenRead(file);
  ASSERT_EQ(zip.Count(), 1);
  EXPECT_EQ(zip.GetItems(0).Local().Flags & 8, 8);
  EXPECT_EQ(ExtractAll(zip.GetItems(0)), big);
}

// ZIP64 archives: Python's zipfile with its limits lowered (so that small archives take the
// records real large ones need: the ZIP64 end record and locator, sizes and offsets in the
// entries' extra fields), with ZIP64 local headers forced, and our own writer with its
// threshold lowered.
TEST_F(ZipFiles, Zip64ArchivesRead) {
  const std::string big = SheetXml(20000);
  WriteText("sheet.xml", big);
  WriteText("small.txt", "tiny");
  WriteText("empty.txt", "");
  Run("/usr/bin/python3 -c \"import zipfile\n"
      "zipfile.ZIP64_LIMIT = 100\n"
      "zipfile.ZIP_FILECOUNT_LIMIT = 1\n"
      "with zipfile.ZipFile('python64.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "  z.write('sheet.xml'); z.write('small.txt'); z.write('empty.txt')\n"
      "with zipfile.ZipFile('forced.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "  for name in ('sheet.xml', 'small.txt', 'empty.txt'):\n"
      "    with z.open(name, 'w', force_zip64=True) as f: f.write(open(name, 'rb').read())\"");
  {
    TFileStream sheet(PathOf("sheet.xml"), TFileMode::fmOpenRead);
    TFileStream small(PathOf("small.txt"), TFileMode::fmOpenRead);
    TFileStream empty(PathOf("empty.txt"), TFileMode::fmOpenRead);
    TFileStream out(PathOf("ours64.zip"), TFileMode::fmCreate);
    TXLSZipArchive zip;
    zip.SetZip64Threshold(100);
    zip.OpenWrite(out);
    zip.AddFile("sheet.xml", sheet);
    auto stream = zip.BeginFile("small.txt");
    stream->WriteBuffer("tiny", 4);
    zip.EndFile(std::move(stream));
    zip.AddFile("empty.txt", empty);
    zip.Close();
  }
  // The archives hold what they should: the ZIP64 end record, and sizes that only the extra
  // fields give.
  Run("/usr/bin/python3 -c \"import zipfile\n"
      "for name in ('python64.zip', 'ours64.zip'):\n"
      "  data = open(name, 'rb').read()\n"
      "  assert b'PK\\x06\\x06' in data and b'PK\\x06\\x07' in data, name\n"
      "  assert zipfile.ZipFile(name).testzip() is None\n"
      "assert open('forced.zip', 'rb').read()[28] == 20\"");
  for (const char* name : {"python64.zip", "forced.zip", "ours64.zip"})
    ExpectThreeEntries(name, big);
  // Without its directory, the local headers' ZIP64 fields give the sizes.
  std::ifstream in(PathOf("ours64.zip"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t directory = bytes.find("PK\x01\x02");
  TMemoryStream cut;
  cut.WriteBuffer(bytes.data(), directory);
  TXLSZipArchive zip;
  zip.OpenRead(cut);
  ASSERT_EQ(zip.Count(), 3);
  EXPECT_EQ(ExtractAll(zip.GetItems(0)), big);
  EXPECT_EQ(ExtractAll(zip.GetItems(1)), "tiny");
}

TEST_F(ZipFiles, DamagedZip64RecordsAreRejected) {
  // Our writer with a threshold of 1: every size and offset goes to ZIP64 fields.
  const auto archiveOf = [](TMemoryStream& archive) {
    TXLSZipArchive zip;
    zip.SetZip64Threshold(1);
    zip.OpenWrite(archive);
    for (const char* name : {"a.txt", "b.txt"}) {
      TMemoryStream source;
      source.WriteBuffer("some text to deflate", 20);
      source.SetPosition(0);
      zip.AddFile(name, source);
    }
    zip.Close();
  };
  TMemoryStream good;
  archiveOf(good);
  {
    TXLSZipArchive zip;
    zip.OpenRead(good);
    ASSERT_EQ(zip.Count(), 2);
    EXPECT_EQ(zip.GetItems(1).Central().LocalHeaderOffset, 0xFFFFFFFFu);
    EXPECT_GT(zip.GetItems(1).LocalHeaderOffset(), 0u);
    EXPECT_EQ(zip.GetItems(1).Central().UncompressedSize, 0xFFFFFFFFu);
    EXPECT_EQ(zip.GetItems(1).UncompressedSize(), 20u);
    EXPECT_EQ(ExtractAll(zip.GetItems(1)), "some text to deflate");
  }
  const std::size_t end = good.Size() - 22;
  const std::size_t locator = end - 20;
  const std::size_t record = end - 20 - 56;
  struct TCase {
    const char* what;
    std::size_t at;
    std::uint64_t value;
    int width;
  };
  const TCase cases[] = {
      {"locator points past its own place", locator + 8, 0xFFFFFFF0, 8},
      {"ZIP64 end record without its signature", record, 0, 4},
      {"entry count beyond what the directory holds", record + 24, std::uint64_t{1} << 40, 8},
      {"total entry count unlike the disk's", record + 32, 5, 8},
      {"directory offset past the end", record + 48, std::uint64_t{1} << 40, 8},
      {"directory size past the record", record + 40, 0xFFFFFF, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryStream archive;
    archiveOf(archive);
    for (int i = 0; i < c.width; ++i)
      archive.Data()[c.at + i] = static_cast<std::uint8_t>(c.value >> (8 * i));
    TXLSZipArchive zip;
    EXPECT_THAT([&] { zip.OpenRead(archive); },
                ThrowsMessage<ESpreadsheet>(StrEq("File is not a valid ZIP file")));
    EXPECT_EQ(zip.Count(), 0);
  }
  {
    // A directory entry that says its offset is in the ZIP64 field, whose field lacks it.
    TMemoryStream archive;
    archiveOf(archive);
    const std::size_t central = U32(archive, record + 48);
    archive.Data()[central + 30] = 4;  // extra length: only the field's header is left
    archive.Data()[central + 31] = 0;
    TXLSZipArchive zip;
    EXPECT_THAT([&] { zip.OpenRead(archive); },
                ThrowsMessage<ESpreadsheet>(StrEq("File is not a valid ZIP file")));
  }
}

// Sizes from the headers are unsigned and must fit the archive before anything is sized by
// them. A ZIP64 size of 2^63 or more once reached the entry reader as a negative length and
// overran its buffer (a 6 KB workbook crashed the program).
TEST_F(ZipFiles, EntrySizesBeyondTheArchiveAreRefusedNamingTheEntry) {
  const auto archiveOf = [](TMemoryStream& archive) {
    TXLSZipArchive zip;
    zip.SetZip64Threshold(1);  // both sizes of every entry in ZIP64 fields
    zip.OpenWrite(archive);
    for (const char* name : {"a.txt", "b.txt"}) {
      TMemoryStream source;
      source.WriteBuffer("some text to deflate", 20);
      source.SetPosition(0);
      zip.AddFile(name, source);
    }
    zip.Close();
  };
  const auto put = [](TMemoryStream& archive, std::size_t at, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i)
      archive.Data()[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  TMemoryStream layout;
  archiveOf(layout);
  const std::size_t record = layout.Size() - 22 - 20 - 56;
  const std::size_t central = U32(layout, record + 48);   // a.txt's directory header
  const std::size_t centralField = central + 46 + 5 + 4;  // its ZIP64 values: sizes
  const std::size_t localField = 30 + 5 + 4;              // the same in its local header
  struct TCase {
    const char* what;
    std::size_t at;
    std::uint64_t value;
    bool withoutDirectory;  // read by scanning the local headers
  };
  const TCase cases[] = {
      {"uncompressed size 2^63", centralField, std::uint64_t{1} << 63, false},
      {"uncompressed size 2^64 - 1", centralField, ~std::uint64_t{0}, false},
      {"compressed size 2^63", centralField + 8, std::uint64_t{1} << 63, false},
      {"expands beyond what deflate can", centralField, std::uint64_t{1} << 30, false},
      {"local uncompressed size 2^63", localField, std::uint64_t{1} << 63, true},
      {"local compressed size past the end", localField + 8, 1000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryStream archive;
    archiveOf(archive);
    put(archive, c.at, c.value, 8);
    if (c.withoutDirectory) archive.SetSize(static_cast<std::int64_t>(central));
    TXLSZipArchive zip;
    EXPECT_THAT([&] { zip.OpenRead(archive); },
                ThrowsMessage<ESpreadsheet>(StrEq("File is not a valid ZIP file: a.txt")));
    EXPECT_EQ(zip.Count(), 0);
  }
  {
    // Stored entries are as long as their data: the method switched to "stored" leaves 20
    // bytes announced for a shorter deflated body.
    TMemoryStream archive;
    archiveOf(archive);
    put(archive, 8, 0, 2);
    put(archive, central + 10, 0, 2);
    TXLSZipArchive zip;
    EXPECT_THAT([&] { zip.OpenRead(archive); },
                ThrowsMessage<ESpreadsheet>(StrEq("File is not a valid ZIP file: a.txt")));
  }
}

// Large entries are inflated ahead on a second thread: the reader gets the same bytes in any
// block size, a seek starts over without the thread, and damage is still reported.
TEST_F(ZipFiles, EntriesInflatedAheadReadAsTheyDoInline) {
  const std::string big = SheetXml(30000);
  TMemoryStream archive;
  OneEntryArchive(archive, "big.xml", big);
  TXLSZipFile::SetReadAheadThreshold(0);
  struct TRestore {
    ~TRestore() { TXLSZipFile::SetReadAheadThreshold(1u << 20); }
  } restore;
  TXLSZipArchive zip;
  zip.OpenRead(archive);
  TXLSZipFile& entry = zip.GetItems(0);
  for (const std::size_t block : {std::size_t{1}, std::size_t{4095}, std::size_t{1} << 20}) {
    SCOPED_TRACE(block);
    entry.OpenData();
    std::string got;
    std::vector<char> buffer(std::max<std::size_t>(block, 65536));
    // One byte at a time only for the first part: the rest in larger steps.
    while (const std::size_t n = entry.Read(buffer.data(), got.size() < 5000 ? block : 65536))
      got.append(buffer.data(), n);
    EXPECT_EQ(got, big);
    entry.CloseData();
  }
  entry.OpenData();
  char head[100];
  ASSERT_EQ(entry.Read(head, sizeof head), sizeof head);
  EXPECT_EQ(entry.Seek(200000, TSeekOrigin::soBeginning), 200000);
  char middle[50];
  ASSERT_EQ(entry.Read(middle, sizeof middle), sizeof middle);
  EXPECT_EQ(std::string(middle, sizeof middle), big.substr(200000, 50));
  entry.CloseData();
  // Closing in the middle stops the thread; damaged data fails the read.
  entry.OpenData();
  ASSERT_EQ(entry.Read(head, sizeof head), sizeof head);
  entry.CloseData();
  archive.Data()[entry.Local().DataOffset + 1000] ^= 0x55;
  entry.OpenData();
  EXPECT_THROW(
      {
        std::vector<char> buffer(65536);
        while (entry.Read(buffer.data(), buffer.size()) > 0) {
        }
      },
      ESpreadsheet);
  entry.CloseData();
}

// A one-entry archive whose end record carries a comment of the given length.
void ArchiveWithComment(TMemoryStream& archive, const std::string& body, int commentLength) {
  OneEntryArchive(archive, "a.txt", body);
  // Give the end record a comment: its length field, then the bytes.
  const std::size_t end = archive.Size() - 22;
  archive.Data()[end + 20] = static_cast<std::uint8_t>(commentLength & 0xFF);
  archive.Data()[end + 21] = static_cast<std::uint8_t>(commentLength >> 8);
  archive.Seek(0, TSeekOrigin::soEnd);
  const std::string comment(static_cast<std::size_t>(commentLength), 'x');
  archive.WriteBuffer(comment.data(), comment.size());
}

TEST_F(ZipFiles, EndRecordIsFoundThroughTheWindowsItsCommentAllows) {
  {  // 1,000-byte comment in a stream of at least 1,024 bytes: the second window finds it
    TMemoryStream archive;
    ArchiveWithComment(archive, "payload", 1000);
    ASSERT_GE(archive.Size(), 1024);
    TXLSZipArchive zip;
    zip.OpenRead(archive);
    EXPECT_EQ(zip.EndRecord().CommentLength, 1000);
    ASSERT_EQ(zip.Count(), 1);
    EXPECT_EQ(ExtractAll(zip.GetItems(0)), "payload");
  }
  {  // 300-byte comment in a short stream: only the local-header scan finds the entry
    TMemoryStream archive;
    ArchiveWithComment(archive, "payload", 300);
    ASSERT_LT(archive.Size(), 1024);
    TXLSZipArchive zip;
    zip.OpenRead(archive);
    EXPECT_EQ(zip.EndRecord().TotalEntries, 0);  // no end record read
    ASSERT_EQ(zip.Count(), 1);
    EXPECT_EQ(zip.GetItems(0).Central().ExternalAttributes, 32u);
    EXPECT_EQ(ExtractAll(zip.GetItems(0)), "payload");
  }
  {  // neither a zip nor long enough for an end record: no entries, no error
    TMemoryStream notZip;
    notZip.WriteBuffer("hello", 5);
    TXLSZipArchive zip;
    zip.OpenRead(notZip);
    EXPECT_EQ(zip.Count(), 0);
  }
}

TEST_F(ZipFiles, AddFileStoresEmptySourcesAndNormalisesNames) {
  TMemoryStream archive;
  TXLSZipArchiveIntfXLS intf;
  intf.OpenWrite(archive);
  TMemoryStream empty;
  intf.WriteFile("docProps/empty.xml", empty);
  TMemoryStream data;
  data.WriteBuffer("abc", 3);  // the adapter rewinds it
  intf.WriteFileInDir("xl/", "/data.bin", data);
  intf.CloseFile(intf.CreateFile("/root.xml"));
  intf.Archive().AddFile("C:\\dir\\a.xml", empty);
  intf.Archive().AddFile("\\\\server\\share\\x\\y.xml", empty);
  EXPECT_THAT([&] { intf.WriteFile("XL/DATA.BIN", data); },
              ThrowsMessage<ESpreadsheet>(StrEq("Duplicate file \"XL/DATA.BIN\" in Zip")));
  intf.Close();

  intf.OpenRead(archive);
  ASSERT_EQ(intf.Count(), 5);
  const TXLSZipArchive& zip = intf.Archive();
  EXPECT_EQ(zip.GetItems(0).GetName(), "docProps/empty.xml");
  EXPECT_EQ(zip.GetItems(0).Central().Method, 0);
  EXPECT_EQ(zip.GetItems(0).Central().UncompressedSize, 0u);
  EXPECT_EQ(zip.GetItems(1).GetName(), "xl/data.bin");
  EXPECT_EQ(zip.GetItems(1).Central().Method, 8);
  EXPECT_EQ(zip.GetItems(2).GetName(), "root.xml");
  EXPECT_EQ(zip.GetItems(3).GetName(), "dir/a.xml");
  EXPECT_EQ(zip.GetItems(4).GetName(), "x/y.xml");
  auto stream = intf.OpenFile("XL/Data.bin");
  EXPECT_EQ(stream->Size(), 3);
  char bytes[8] = {};
  EXPECT_EQ(stream->Read(bytes, sizeof bytes), 3u);
  EXPECT_STREQ(bytes, "abc");
  EXPECT_THAT([&] { stream->WriteBuffer("x", 1); },
              ThrowsMessage<ESpreadsheet>(StrEq("Not implemented, write")));
  EXPECT_THAT([&] { (void)intf.OpenFile("xl/none.xml"); },
              ThrowsMessage<ESpreadsheet>(StrEq("Can not find file xl/none.xml in ZIP")));
}

TEST_F(ZipFiles, WriterMisuseIsReported) {
  TMemoryStream archive;
  TXLSZipArchiveIntfXLS intf;
  intf.OpenWrite(archive);
  auto first = intf.CreateFile("a.xml");
  EXPECT_THAT([&] { (void)intf.CreateFile("b.xml"); },
              ThrowsMessage<ESpreadsheet>(StrEq("There is an active zip")));
  EXPECT_THAT([&] { intf.Close(); }, ThrowsMessage<ESpreadsheet>(StrEq("There is an active zip")));
  EXPECT_THAT([&] { intf.CloseFile(std::make_unique<TMemoryStream>()); },
              ThrowsMessage<ESpreadsheet>(StrEq("Stream is not TCompressionStream")));
  first->WriteBuffer("<a/>", 4);
  intf.CloseFile(std::move(first));
  intf.Close();
  intf.OpenRead(archive);
  EXPECT_EQ(intf.Count(), 1);
}

// One deflated entry "a.txt" = "hello world" written by us, for damaging.
void SmallStoredAndDeflated(TMemoryStream& archive) {
  TXLSZipArchive zip;
  zip.OpenWrite(archive);
  auto stream = zip.BeginFile("a.txt");
  stream->WriteBuffer("hello world", 11);
  zip.EndFile(std::move(stream));
  zip.Close();
}

TEST_F(ZipFiles, DataDescriptorEntryReadsThroughTheDirectory) {
  TMemoryStream archive;
  SmallStoredAndDeflated(archive);
  archive.Data()[6] = 8;  // flag bit 3, and the local sizes and CRC zeroed as streaming writers do
  std::memset(archive.Data() + 14, 0, 12);
  TXLSZipArchive zip;
  zip.OpenRead(archive);
  TXLSZipFile& entry = zip.GetItems(0);
  entry.OpenData();
  std::string bytes;
  char one = 0;
  while (entry.Read(&one, 1) == 1) bytes += one;  // one byte at a time, then 0
  EXPECT_EQ(bytes, "hello world");
  EXPECT_EQ(entry.Read(&one, 1), 0u);
  entry.CloseData();
  EXPECT_THAT([&] { (void)entry.Read(&one, 1); },
              ThrowsMessage<ESpreadsheet>(StrEq("ZIP file is not open")));
}

TEST_F(ZipFiles, ReaderChecksTheEntryCrc) {
  TMemoryStream archive;
  TXLSZipArchive writer;
  writer.OpenWrite(archive);
  TMemoryStream source;
  source.WriteBuffer("hello world", 11);
  source.SetPosition(0);
  writer.AddFile("a.txt", source);
  writer.Close();
  const std::size_t end = archive.Size() - 22;
  const std::size_t central = U32(archive, end + 16);
  archive.Data()[central + 16] ^= 1;  // CRC in the directory no longer matches the data
  TXLSZipArchive zip;
  zip.OpenRead(archive);
  TMemoryStream out;
  EXPECT_THAT([&] { zip.GetItems(0).ExtractToStream(out); },
              ThrowsMessage<ESpreadsheet>(StrEq("File is not a valid ZIP file")));
}

TEST_F(ZipFiles, DamagedDirectoriesAreRejectedWithoutReadingOutOfBounds) {
  struct TCase {
    const char* what;
    std::size_t offsetFromEnd;  // field position relative to the end record
    std::uint32_t value;
    int width;
    const char* message;
  };
  const TCase cases[] = {
      {"directory offset past the end", 16, 0x7FFFFFF0, 4, "File is not a valid ZIP file"},
      {"directory size past the end", 12, 0x7FFFFFF0, 4, "File is not a valid ZIP file"},
      {"more entries than the directory holds", 8, 5, 2, "File is not a valid ZIP file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryStream archive;
    SmallStoredAndDeflated(archive);
    const std::size_t at = archive.Size() - 22 + c.offsetFromEnd;
    for (int i = 0; i < c.width; ++i)
      archive.Data()[at + i] = static_cast<std::uint8_t>(c.value >> (8 * i));
    TXLSZipArchive zip;
    EXPECT_THAT([&] { zip.OpenRead(archive); }, ThrowsMessage<ESpreadsheet>(StrEq(c.message)));
    EXPECT_EQ(zip.Count(), 0);
  }
  {
    TMemoryStream archive;
    SmallStoredAndDeflated(archive);
    const std::size_t central = U32(archive, archive.Size() - 22 + 16);
    archive.Data()[central + 20] = 0xF0;  // compressed size far beyond the file
    archive.Data()[central + 23] = 0x7F;
    TXLSZipArchive zip;
    EXPECT_THAT([&] { zip.OpenRead(archive); },
                ThrowsMessage<ESpreadsheet>(StrEq("File is not a valid ZIP file: a.txt")));
  }
  // An end record alone that counts three entries in a directory of 0 bytes (found by fuzzing:
  // the empty directory was read into a null buffer), and one that counts none on its disk but
  // three in all: neither is an empty archive.
  for (const std::uint8_t onDisk : {3, 0}) {
    SCOPED_TRACE(onDisk);
    const std::uint8_t endRecord[22] = {'P', 'K', 5, 6, 0, 0, 0, 0, onDisk, 0, 3, 0};
    TMemoryStream archive;
    archive.WriteBuffer(endRecord, sizeof endRecord);
    TXLSZipArchive zip;
    EXPECT_THAT([&] { zip.OpenRead(archive); },
                ThrowsMessage<ESpreadsheet>(StrEq("File is not a valid ZIP file")));
    EXPECT_EQ(zip.Count(), 0);
  }
  {
    TMemoryStream archive;
    SmallStoredAndDeflated(archive);
    archive.Data()[0] = 'X';  // the local header loses its signature
    TXLSZipArchive zip;
    EXPECT_THAT([&] { zip.OpenRead(archive); },
                ThrowsMessage<ESpreadsheet>(StrEq("Unknown zip file")));
  }
  {
    TMemoryStream archive;
    SmallStoredAndDeflated(archive);
    archive.SetSize(30);  // cut inside the data, no end record left: the scan finds the header only
    TXLSZipArchive zip;
    EXPECT_THAT([&] { zip.OpenRead(archive); },
                ThrowsMessage<ESpreadsheet>(StrEq("File is not a valid ZIP file")));
  }
}

}  // namespace
}  // namespace ssruntime
