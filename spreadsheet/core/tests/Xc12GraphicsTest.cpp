/*
 * Checks how pictures are measured from their header bytes, named, shared between drawings and
 * written into a package. The helpers build just enough PNG, JPEG, EMF, WMF and BMP data for a
 * size to be read, without real pixels. Later tests pass such data to an image list or a graphics
 * manager, write packages to memory and reopen them to see which media parts exist. When writing,
 * the manager is given the open package first, pictures are saved while a drawing is open, and the
 * package is taken away again after closing.
 */
#include "spreadsheet/core/model/Xc12Graphics.h"

#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSOPCXLSX5.h"
#include "spreadsheet/runtime/XLSUtils5.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace sscore {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// High byte first, as PNG and JPEG store numbers: 640 gives 02 80.
Bytes Be16(unsigned value) {
  return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}
Bytes Le16(int value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
}
// Takes 64 bits so that negative heights and 0x9AC6CDD7, which is too large for a signed 32-bit
// value, both pass unchanged; -2 gives FE FF FF FF.
Bytes Le32(std::int64_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

Bytes PngOf(std::uint32_t width, std::uint32_t height) {
  // Signature, chunk head and the 13 bytes of IHDR data make 8 + 8 + 13 = 29 bytes; there is no
  // checksum and no further chunk.
  Bytes png(29, 0);
  const std::uint8_t head[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                               0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  std::copy(std::begin(head), std::end(head), png.begin());
  for (int i = 0; i < 4; ++i) {
    // The shifts run 24, 16, 8, 0, so the highest byte comes first: a width of 70000 is stored as
    // 00 01 11 70.
    png[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
    png[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
  }
  return png;
}

// A segment: marker, length (counting itself) and payload.
Bytes Segment(std::uint8_t marker, const Bytes& payload) {
  // The length field counts its own two bytes but not the marker, so an empty payload would have
  // length 2. That is why a length of 1 is broken data in the cases below.
  return Cat({{0xFF, marker}, Be16(static_cast<unsigned>(payload.size() + 2)), payload});
}

Bytes Frame(std::uint8_t marker, unsigned width, unsigned height) {
  // A JPEG frame stores the height before the width. The payload is 1 + 2 + 2 + 4 = 9 bytes, so
  // the length field holds 11.
  return Segment(marker, Cat({{8}, Be16(height), Be16(width), {1, 1, 0x11, 0}}));
}

const Bytes kSoi = {0xFF, 0xD8};
const Bytes kApp0 = Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
const Bytes kEoi = {0xFF, 0xD9};

Bytes Emf(int left, int top, int right, int bottom) {
  // The bounds stay zero, so a size can come only from the frame that follows them. The eleven
  // numbers take 44 bytes, which puts the signature at offset 40, and 64 zero bytes fill up the
  // declared 108.
  return Cat({Le32(1), Le32(108), Le32(0), Le32(0), Le32(0), Le32(0), Le32(left), Le32(top),
              Le32(right), Le32(bottom), Le32(0x464D4520), Bytes(64, 0)});
}

Bytes Wmf(int right, int bottom, int unitsPerInch) {
  // Left and top are 0, so right and bottom are the width and height in the file's own units.
  return Cat({Le32(0x9AC6CDD7), Le16(0), Le16(0), Le16(0), Le16(right), Le16(bottom),
              Le16(unitsPerInch), Le32(0), Le16(0), Bytes(18, 0)});
}

// A bitmap file: file header, then a DIB header of that size with width and height.
Bytes Bmp(int headerSize, int width, int height) {
  Bytes dib = Cat({Le32(headerSize), Le32(width), Le32(height), Le16(1), Le16(24)});
  // The fields above take 16 bytes; this fills up to the header size plus 12. A header of 40 gives
  // 52 bytes, and the file header then records 52 + 14 = 66 as the whole length.
  dib.resize(static_cast<std::size_t>(headerSize) + 12, 0);
  return Cat(
      {{'B', 'M'}, Le32(static_cast<std::int64_t>(dib.size()) + 14), Le32(0), Le32(54), dib});
}

Bytes Head(Bytes bytes, std::size_t count) {
  // Meant for cutting data short; a count above the size would append zeros instead.
  bytes.resize(count);
  return bytes;
}

Bytes WithByte(Bytes bytes, std::size_t offset, std::uint8_t value) {
  bytes[offset] = value;
  return bytes;
}

std::unique_ptr<ssruntime::TMemoryStream> StreamOf(const Bytes& bytes) {
  auto stream = std::make_unique<ssruntime::TMemoryStream>();
  stream->WriteBuffer(bytes.data(), bytes.size());
  // Writing leaves the position at the end, so the stream is rewound for the reader.
  stream->SetPosition(0);
  return stream;
}

// Width and Height are compared only where Ok is true; for refused data they are just fillers.
struct TProbeCase {
  const char* Name;
  TXc12GraphicType Type;
  Bytes Data;
  bool Ok;
  int Width;
  int Height;
};

// JPEG markers C4 and CC lie among the frame markers but carry tables. The cases put them before
// the real frame, where taking them for a frame would give a wrong result.
TEST(Xc12GraphicsTest, ProbesReadSizesAndRefuseBrokenData) {
  const Bytes baseline = Cat({kSoi, kApp0, Frame(0xC0, 640, 480), kEoi});
  // EMF frames count hundredths of a millimetre, so 2540 is one inch, or 96 pixels, and 1270 gives
  // 48. A placeable WMF uses its own units per inch: 2880 / 1440 * 96 = 192 and 720 / 1440 * 96 =
  // 48, and zero units would mean dividing by zero, so that file is refused. A negative BMP height
  // means that the rows run top-down; the size is its absolute value.
  const std::vector<TProbeCase> cases = {
      {"png wider than 16 bits", xgtPng, PngOf(70000, 3), true, 70000, 3},
      {"png small", xgtPng, PngOf(16, 9), true, 16, 9},
      {"png cut inside IHDR", xgtPng, Head(PngOf(16, 9), 20), false, 0, 0},
      {"png bad signature", xgtPng, WithByte(PngOf(1, 1), 0, 0x88), false, 0, 0},
      {"jpeg APP0 then SOF0", xgtJpeg, baseline, true, 640, 480},
      {"jpeg progressive SOF2", xgtJpeg, Cat({kSoi, kApp0, Frame(0xC2, 33, 44), kEoi}), true, 33,
       44},
      {"jpeg SOF5 after DHT", xgtJpeg,
       Cat({kSoi, Segment(0xC4, Bytes(20, 0)), Frame(0xC5, 7, 5), kEoi}), true, 7, 5},
      {"jpeg SOF15 after DAC and fill bytes", xgtJpeg,
       Cat({kSoi, Segment(0xCC, {1, 2}), {0xFF, 0xFF}, Frame(0xCF, 2, 3), kEoi}), true, 2, 3},
      {"jpeg RST markers skipped", xgtJpeg, Cat({kSoi, {0xFF, 0xD0}, Frame(0xC1, 9, 8), kEoi}),
       true, 9, 8},
      {"jpeg segment longer than data", xgtJpeg,
       Cat({kSoi, {0xFF, 0xE1, 0x40, 0x00}, Bytes(10, 0)}), false, 0, 0},
      {"jpeg frame cut short", xgtJpeg, Cat({kSoi, kApp0, {0xFF, 0xC0, 0x00, 0x11, 8, 0}}), false,
       0, 0},
      {"jpeg length below two", xgtJpeg, Cat({kSoi, {0xFF, 0xE0, 0x00, 0x01}, Bytes(12, 0)}), false,
       0, 0},
      {"jpeg without frame", xgtJpeg, Cat({kSoi, kApp0, kEoi, Bytes(8, 0)}), false, 0, 0},
      {"emf frame in hundredths of mm", xgtEmf, Emf(0, 0, 2540, 1270), true, 96, 48},
      {"emf bad signature", xgtEmf, WithByte(Emf(0, 0, 1, 1), 40, 0), false, 0, 0},
      {"wmf placeable 1440 per inch", xgtWmf, Wmf(2880, 720, 1440), true, 192, 48},
      {"wmf without placeable header", xgtWmf, Cat({Le16(1), Bytes(30, 0)}), false, 0, 0},
      {"wmf zero units per inch", xgtWmf, Wmf(10, 10, 0), false, 0, 0},
      {"bmp info header", xgtBmp, Bmp(40, 3, 2), true, 3, 2},
      {"bmp top-down", xgtBmp, Bmp(40, 3, -2), true, 3, 2},
      {"bmp core header", xgtBmp,
       Cat({{'B', 'M'}, Bytes(12, 0), Le32(12), Le16(7), Le16(5), Le16(1), Le16(24)}), true, 7, 5},
      {"bmp without file header", xgtBmp, WithByte(Bmp(40, 3, 2), 0, 'X'), false, 0, 0},
      {"bmp cut inside its header", xgtBmp, Head(Bmp(40, 3, 2), 24), false, 0, 0},
      {"unknown type", xgtUnknown, PngOf(1, 1), false, 0, 0},
  };
  for (const TProbeCase& probe : cases) {
    SCOPED_TRACE(probe.Name);
    auto stream = StreamOf(probe.Data);
    // Starts three bytes in, because the probe must find the header wherever the caller left the
    // stream. It must also leave the stream at 0, on failure too.
    stream->Seek(3, ssruntime::TSeekOrigin::soBeginning);
    int width = 0;
    int height = 0;
    EXPECT_EQ(TXc12GraphicImages::CalcSize(*stream, probe.Type, width, height), probe.Ok);
    EXPECT_EQ(stream->Position(), 0);
    if (probe.Ok) {
      EXPECT_EQ(width, probe.Width);
      EXPECT_EQ(height, probe.Height);
    }
  }
}

TEST(Xc12GraphicsTest, AddImageFileNamesReusesAndWarns) {
  ssruntime::TXLSErrorManager errors;
  errors.SetSaveToList(true);
  TXc12GraphicImages images(&errors);

  auto png = StreamOf(PngOf(20, 10));
  TXc12GraphicImage* first = images.AddImageFile(*png, "/tmp/a/photo.PNG");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetName(), "Image1.png");
  EXPECT_EQ(first->GetWidth(), 20);
  EXPECT_EQ(first->GetHeight(), 10);
  EXPECT_EQ(images.AddImageFile(*png, "/tmp/a/Photo.png"), first);  // case ignored, no copy
  EXPECT_EQ(images.Count(), 1);

  auto jpeg = StreamOf(Cat({kSoi, kApp0, Frame(0xC0, 5, 6), kEoi}));
  TXc12GraphicImage* second = images.AddImageFile(*jpeg, "photo.JPG");
  ASSERT_NE(second, nullptr);
  // Numbering runs on across types, and the extension follows the type rather than the given name,
  // so .JPG becomes .jpeg.
  EXPECT_EQ(second->GetName(), "Image2.jpeg");
  EXPECT_EQ(second->GetType(), xgtJpeg);

  // A refused picture gives null, adds nothing to the list and leaves one warning: W3006 for an
  // unknown extension, W3008 for data whose size cannot be read.
  EXPECT_EQ(images.AddImageFile(*png, "photo.gif"), nullptr);
  auto broken = StreamOf(Cat({kSoi, {0xFF, 0xE1, 0x40, 0x00}, Bytes(10, 0)}));
  EXPECT_EQ(images.AddImageFile(*broken, "broken.jpg"), nullptr);
  EXPECT_EQ(images.Count(), 2);
  ASSERT_EQ(errors.List().size(), 2U);
  EXPECT_EQ(errors.List()[0].Text, "W3006: Unknown image type \"photo.gif\"");
  EXPECT_EQ(errors.List()[1].Text, "W3008: Image error");

  // After the first is freed, Image2.jpeg is taken, so the next picture is Image3.
  images.Delete(0);
  // Deleting closes the gap, so the second picture moves from index 1 to 0, and its stored index
  // has to move with it.
  EXPECT_EQ(images.GetItems(0).GetIndex(), 0);
  auto another = StreamOf(Cat({kSoi, Frame(0xC0, 1, 1), kEoi, Bytes(4, 0)}));
  EXPECT_EQ(images.AddImage(*another, xgtJpeg).GetName(), "Image3.jpeg");
  EXPECT_THROW((void)TXc12GraphicImages::TypeExtension(xgtUnknown), ssruntime::ESpreadsheet);
}

// Two sheets whose drawings both refer to their picture as rId1 keep their own pictures, and a
// picture shared by two drawings is written once per package, again in the next package.
TEST(Xc12GraphicsTest, PicturesOfTwoDrawingsAndOneMediaPartPerPackage) {
  TXc12GraphicManager manager(nullptr);
  TXc12GraphicImages& images = manager.GetImages();
  auto red = StreamOf(PngOf(1, 1));
  auto blue = StreamOf(PngOf(2, 2));
  // An id is unique only within its drawing, so pictures are looked up by drawing and id together.
  // The third call names the same target as the first and adds a reference to that picture instead
  // of a third one.
  images.AddFromPackage(*red, "png", "rId1", "xl/drawings/drawing1.xml", "../media/image1.png");
  images.AddFromPackage(*blue, "png", "rId1", "xl/drawings/drawing2.xml", "../media/image2.png");
  images.AddFromPackage(*red, "png", "rId2", "xl/drawings/drawing2.xml", "../media/image1.png");
  EXPECT_EQ(manager.FindImage("xl/drawings/drawing1.xml", "rId1"), 0);
  EXPECT_EQ(manager.FindImage("xl/drawings/drawing2.xml", "rId1"), 1);
  EXPECT_EQ(manager.FindImage("xl/drawings/drawing3.xml", "rId1"), -1);
  // The second drawing finds the shared picture under its own id.
  EXPECT_EQ(manager.FindImage("xl/drawings/drawing2.xml", "rId2"), 0);
  EXPECT_EQ(images.Count(), 2);
  EXPECT_EQ(images.GetItems(0).GetRefCount(), 2);

  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    // The record of written pictures has to start empty for each package, so that the second pass
    // writes the media part anew.
    manager.ClearWritten();
    ssruntime::TMemoryStream file;
    ssruntime::TOPC_XLSX package;
    package.OpenWrite(file, false);
    manager.SetPackage(&package);
    ssruntime::TOPCItem& workbook = package.CreateWorkbook();
    for (int sheetNumber = 1; sheetNumber <= 2; ++sheetNumber) {
      ssruntime::TOPCItem& sheet = package.CreateWorksheet(sheetNumber);
      package.CreateDrawing(sheet, sheetNumber);
      // Ids belong to the drawing, so both sheets get rId1 although they share one media part.
      EXPECT_EQ(manager.SaveImage(0), "rId1");
      package.CloseDrawing();
      package.CloseItem(sheet);
    }
    package.CloseItem(workbook);
    package.Close();
    // The package is local to this pass, so the manager must not keep its address any longer.
    manager.SetPackage(nullptr);

    file.SetPosition(0);
    ssruntime::TOPC_XLSX reader;
    reader.Open(file, false);
    EXPECT_TRUE(reader.HasPart("xl/media/image1.png"));
    // The second picture is never saved, and a second copy of the first would be an extra part
    // too.
    EXPECT_FALSE(reader.HasPart("xl/media/image2.png"));
  }
}

// A bitmap gets its extension and, not being among the package's standard types, its own
// default content type.
TEST(Xc12GraphicsTest, BitmapsAreAddedAndWrittenAsBmpParts) {
  TXc12GraphicManager manager(nullptr);
  auto bmp = StreamOf(Bmp(40, 4, 3));
  // The file name serves to find the type; the stored name is made anew as Image1.bmp.
  TXc12GraphicImage* image = manager.GetImages().AddImageFile(*bmp, "Pict1_1.BMP");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetType(), xgtBmp);
  EXPECT_EQ(image->GetName(), "Image1.bmp");
  EXPECT_EQ(image->GetWidth(), 4);

  ssruntime::TMemoryStream file;
  ssruntime::TOPC_XLSX package;
  package.OpenWrite(file, false);
  manager.SetPackage(&package);
  ssruntime::TOPCItem& workbook = package.CreateWorkbook();
  ssruntime::TOPCItem& sheet = package.CreateWorksheet(1);
  package.CreateDrawing(sheet, 1);
  manager.SaveImage(0);
  package.CloseDrawing();
  package.CloseItem(sheet);
  package.CloseItem(workbook);
  package.Close();
  manager.SetPackage(nullptr);

  file.SetPosition(0);
  ssruntime::TOPC_XLSX reader;
  reader.Open(file, false);
  EXPECT_TRUE(reader.HasPart("xl/media/image1.bmp"));
  // FindDefault gives an index, so 0 already means that the entry is there.
  EXPECT_GE(reader.ContentTypes().FindDefault("bmp"), 0);
}

}  // namespace
}  // namespace sscore
