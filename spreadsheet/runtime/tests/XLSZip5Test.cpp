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
#include <sstream>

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

  fs::path FDir;
};

std::string ExtractAll(TXLSZipFile& entry) {
  TMemoryStream out;
  entry.ExtractToStream(out);
  return out.ToString();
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
  for (const char* name : {"stored.zip", "best.zip", "python.zip"}) {
    SCOPED_TRACE(name);
    TFileStream file(PathOf(name), TFileMode::fmOpenRead);
    TXLSZipArchive zip;
    zip.OpenRead(file);
    ASSERT_EQ(zip.Count(), 3);
    EXPECT_EQ(ExtractAll(zip.GetItems(zip.IndexOf("sheet.xml"))), big);
    EXPECT_EQ(ExtractAll(zip.GetItems(zip.IndexOf("small.txt"))), "tiny");
    EXPECT_EQ(ExtractAll(zip.GetItems(zip.IndexOf("empty.txt"))), "");
  }
  TFileStream file(PathOf("streamed.zip"), TFileMode::fmOpenRead);
  TXLSZipArchive zip;
  zip.OpenRead(file);
  ASSERT_EQ(zip.Count(), 1);
  EXPECT_EQ(zip.GetItems(0).Local().Flags & 8, 8);
  EXPECT_EQ(ExtractAll(zip.GetItems(0)), big);
}

// A one-entry archive whose end record carries a comment of the given length.
void ArchiveWithComment(TMemoryStream& archive, const std::string& body, int commentLength) {
  TXLSZipArchive zip;
  zip.OpenWrite(archive);
  TMemoryStream source;
  source.WriteBuffer(body.data(), body.size());
  source.SetPosition(0);
  zip.AddFile("a.txt", source);
  zip.Close();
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
                ThrowsMessage<ESpreadsheet>(StrEq("File is not a valid ZIP file")));
  }
  {
    // An end record alone that counts three entries in a directory of 0 bytes (found by
    // fuzzing: the empty directory was read into a null buffer).
    const std::uint8_t endRecord[22] = {'P', 'K', 5, 6, 0, 0, 0, 0, 3, 0, 3, 0};
    TMemoryStream archive;
    archive.WriteBuffer(endRecord, sizeof endRecord);
    TXLSZipArchive zip;
    EXPECT_THAT([&] { zip.OpenRead(archive); },
                ThrowsMessage<ESpreadsheet>(StrEq("File is not a valid ZIP file")));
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
