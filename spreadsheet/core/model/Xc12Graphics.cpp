/*
 * Keeps a workbook's pictures in one list and finds their pixel sizes by reading the header bytes
 * of each format. Pictures enter from package parts or picture files, have their bytes copied into
 * memory, and are then found by name, file name, drawing relationship or list index. The size
 * probes share one byte reader and hand their results to Positive, so a size is either a pair of
 * positive ints or a failure. On saving, the list index gives the part number in the package, and
 * the written flag keeps a picture's bytes from being written twice.
 */
#include "spreadsheet/core/model/Xc12Graphics.h"

#include "spreadsheet/core/ESpreadsheetCore.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSFormulaModel.h"
#include "spreadsheet/runtime/XLSOPCXLSX5.h"
#include "spreadsheet/runtime/XLSUtils5.h"

#include <array>
#include <cmath>
#include <limits>

namespace sscore {

namespace {

using ssruntime::TStream;

// Indexed by TXc12GraphicType, so the order must follow the enum's values: 4 is xgtUnknown and 5
// is xgtBmp.
constexpr std::array<std::string_view, 6> kExtensions = {"jpeg", "png", "emf", "wmf", "???", "bmp"};
constexpr int kWarningUnknownImageType = 3006;
constexpr int kWarningImageError = 3008;
constexpr double kPixelsPerInch = 96.0;  // the screen resolution pictures are sized for

// Reads the whole stream from 0; the stream is back at 0 afterwards.
std::vector<std::uint8_t> ReadAll(TStream& stream) {
  const std::int64_t size = stream.Size();
  std::vector<std::uint8_t> data(size > 0 ? static_cast<std::size_t>(size) : 0);
  stream.SetPosition(0);
  if (!data.empty()) stream.ReadBuffer(data.data(), data.size());
  stream.SetPosition(0);
  return data;
}

// Bounds-checked readers over the picture's bytes: every read says whether it stayed inside.
class TByteReader {
 public:
  explicit TByteReader(const std::vector<std::uint8_t>& data) : FData(data) {}
  bool Has(std::size_t offset, std::size_t count) const {
    // Written as a subtraction because offset + count could wrap round for a huge offset and seem
    // to fit. The readers below do no check of their own, so callers ask Has first.
    return offset <= FData.size() && count <= FData.size() - offset;
  }
  std::uint32_t BigEndian(std::size_t offset, int bytes) const {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
      value = (value << 8) | FData[offset + static_cast<std::size_t>(i)];
    return value;
  }
  std::int64_t LittleEndianSigned(std::size_t offset, int bytes) const {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
      value = (value << 8) | FData[offset + static_cast<std::size_t>(i)];
    // Flipping the sign bit and subtracting its weight extends the sign to 64 bits. For the two
    // bytes FF FF, 0xFFFF ^ 0x8000 is 32767, and 32767 - 32768 gives -1.
    const std::uint64_t sign = std::uint64_t{1} << (bytes * 8 - 1);
    return static_cast<std::int64_t>(value ^ sign) - static_cast<std::int64_t>(sign);
  }
  std::uint32_t LittleEndian(std::size_t offset, int bytes) const {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
      value = (value << 8) | FData[offset + static_cast<std::size_t>(i)];
    return value;
  }
  std::uint8_t At(std::size_t offset) const { return FData[offset]; }
  std::size_t Size() const { return FData.size(); }

 private:
  const std::vector<std::uint8_t>& FData;
};

// The sizes come in as 64-bit numbers because an unsigned PNG width, or the difference of two EMF
// edges, may not fit an int. The outputs are set only on success.
bool Positive(std::int64_t width, std::int64_t height, int& outWidth, int& outHeight) {
  constexpr std::int64_t kMax = std::numeric_limits<int>::max();
  if (width <= 0 || height <= 0 || width > kMax || height > kMax) return false;
  outWidth = static_cast<int>(width);
  outHeight = static_cast<int>(height);
  return true;
}

// Start-of-frame markers: C0 to CF except DHT (C4), JPG (C8) and DAC (CC).
bool IsStartOfFrame(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Markers without a length: TEM, RST0-7, SOI, EOI.
bool IsStandalone(std::uint8_t marker) {
  return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9);
}

// Walks the marker segments after SOI until a frame header gives the size. Segments that come
// before it are skipped by their length.
bool JpegSize(const TByteReader& in, int& width, int& height) {
  if (in.Size() <= 8 || in.At(0) != 0xFF || in.At(1) != 0xD8) return false;
  std::size_t position = 2;
  while (in.Has(position, 2) && in.At(position) == 0xFF) {
    std::uint8_t marker = in.At(position + 1);
    position += 2;
    if (marker == 0xFF) {  // fill byte: the marker follows
      // Two bytes were passed but only one FF used up, so stepping back lets the second FF start
      // the next marker.
      --position;
      continue;
    }
    if (IsStandalone(marker)) continue;
    if (!in.Has(position, 2)) return false;
    const std::uint32_t length = in.BigEndian(position, 2);
    // The length counts its own two bytes, so less than 2 is malformed, and adding it to position
    // lands on the next marker: at position 4, a length of 16 leads to 20.
    if (length < 2 || !in.Has(position, length)) return false;
    if (IsStartOfFrame(marker)) {
      // Length (2), precision (1), height (2) and width (2) make 7 bytes. The height comes first,
      // at +3, and the width at +5.
      if (length < 7) return false;
      return Positive(in.BigEndian(position + 5, 2), in.BigEndian(position + 3, 2), width, height);
    }
    position += length;
  }
  return false;
}

// Besides the 8-byte signature this requires IHDR as the first chunk with its length of 13, which
// fixes the width at byte 16 and the height at byte 20.
bool PngSize(const TByteReader& in, int& width, int& height) {
  constexpr std::array<std::uint8_t, 16> kHead = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A,
                                                  0,    0,    0,    13,   'I',  'H',  'D',  'R'};
  if (!in.Has(0, 24)) return false;
  for (std::size_t i = 0; i < kHead.size(); ++i)
    if (in.At(i) != kHead[i]) return false;
  return Positive(in.BigEndian(16, 4), in.BigEndian(20, 4), width, height);
}

// Rounds to the nearest pixel: an EMF frame 5080 units wide is 5080 * 96 / 2540 = 192 pixels,
// while 13 units come to 0.49, round to 0 and are then refused by Positive.
std::int64_t ToPixels(std::int64_t length, double unitsPerInch) {
  return std::llround(static_cast<double>(length) * kPixelsPerInch / unitsPerInch);
}

// The EMF header's frame, in hundredths of a millimetre.
bool EmfSize(const TByteReader& in, int& width, int& height) {
  constexpr std::uint32_t kHeaderRecord = 1;
  constexpr std::uint32_t kSignature = 0x464D4520;  // " EMF"
  constexpr double kFrameUnitsPerInch = 2540.0;
  if (!in.Has(0, 44) || in.LittleEndian(0, 4) != kHeaderRecord ||
      in.LittleEndian(40, 4) != kSignature)
    return false;
  const std::int64_t left = in.LittleEndianSigned(24, 4);
  const std::int64_t top = in.LittleEndianSigned(28, 4);
  const std::int64_t right = in.LittleEndianSigned(32, 4);
  const std::int64_t bottom = in.LittleEndianSigned(36, 4);
  return Positive(ToPixels(right - left, kFrameUnitsPerInch),
                  ToPixels(bottom - top, kFrameUnitsPerInch), width, height);
}

// The placeable WMF header's bounding box, in units of which "inch" make one inch.
// A bitmap file: its file header ("BM"), then the DIB header with the width and height as
// 32-bit numbers (a negative height stands for a top-down bitmap), or 16-bit numbers in the
// old 12-byte core header.
bool BmpSize(const TByteReader& in, int& width, int& height) {
  if (!in.Has(0, 26) || in.At(0) != 'B' || in.At(1) != 'M') return false;
  if (in.LittleEndian(14, 4) == 12)
    return Positive(in.LittleEndian(18, 2), in.LittleEndian(20, 2), width, height);
  const std::int64_t tall = in.LittleEndianSigned(22, 4);
  // Negated as a 64-bit number, the lowest 32-bit height becomes 2147483648 rather than
  // overflowing, and Positive then rejects it.
  return Positive(in.LittleEndianSigned(18, 4), tall < 0 ? -tall : tall, width, height);
}

bool WmfSize(const TByteReader& in, int& width, int& height) {
  constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
  if (!in.Has(0, 22) || in.LittleEndian(0, 4) != kPlaceableKey) return false;
  // The box's edges are signed 16-bit numbers; an inverted box gives a negative width or height
  // and fails in Positive. With 1440 units per inch, edges 0 and 2880 give 192 pixels.
  const std::int64_t left = in.LittleEndianSigned(6, 2);
  const std::int64_t top = in.LittleEndianSigned(8, 2);
  const std::int64_t right = in.LittleEndianSigned(10, 2);
  const std::int64_t bottom = in.LittleEndianSigned(12, 2);
  const std::uint32_t unitsPerInch = in.LittleEndian(14, 2);
  if (unitsPerInch == 0) return false;
  return Positive(ToPixels(right - left, unitsPerInch), ToPixels(bottom - top, unitsPerInch), width,
                  height);
}

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

}  // namespace

std::string_view TXc12GraphicImage::GetExtension() const {
  return kExtensions[FType <= xgtBmp ? FType : xgtUnknown];
}

TXc12GraphicImage& TXc12GraphicImages::Append(std::unique_ptr<TXc12GraphicImage> image) {
  // Taken before the append, so the index equals the picture's place in FItems. The items are held
  // by pointer, so references handed out stay valid when the vector grows.
  image->FIndex = Count();
  return *FItems.emplace_back(std::move(image));
}

void TXc12GraphicImages::Warning(const std::string& text, int code) const {
  if (FErrors != nullptr) FErrors->Warning(text, code);
}

TXc12GraphicImage& TXc12GraphicImages::AddFromPackage(TStream& stream, std::string_view extension,
                                                      std::string_view relId,
                                                      std::string_view source,
                                                      std::string_view target) {
  // The part name identifies the picture: when a second drawing shows the same part, its stream is
  // not read, the count goes from 1 to 2 and the new drawing and id are added to the picture.
  if (TXc12GraphicImage* existing = FindByName(target)) {
    existing->IncRef();
    existing->FReferences.emplace_back(source, relId);
    return *existing;
  }
  auto image = std::make_unique<TXc12GraphicImage>();
  image->FData = ReadAll(stream);
  image->FSource = source;
  image->FRelId = relId;
  image->FName = target;
  image->FType = TypeFromExtension(extension);
  return Append(std::move(image));
}

TXc12GraphicImage* TXc12GraphicImages::FindByRelId(std::string_view source,
                                                   std::string_view relId) const {
  for (const auto& image : FItems) {
    if (image->FSource == source && image->FRelId == relId) return image.get();
    for (const auto& [otherSource, otherRelId] : image->FReferences)
      if (otherSource == source && otherRelId == relId) return image.get();
  }
  return nullptr;
}

TXc12GraphicImage& TXc12GraphicImages::AddImage(TStream& stream, TXc12GraphicType type) {
  const std::string extension(TypeExtension(type));
  std::string name;
  // After Delete the count can lead to a name still in use: with Image1.png to Image3.png and the
  // first deleted, the search starts at 3, finds it taken and settles on Image4.png.
  for (int number = Count() + 1;; ++number) {
    name = "Image" + std::to_string(number) + "." + extension;
    if (FindByName(name) == nullptr) break;
  }
  auto image = std::make_unique<TXc12GraphicImage>();
  image->FData = ReadAll(stream);
  image->FName = std::move(name);
  image->FType = type;
  return Append(std::move(image));
}

TXc12GraphicImage* TXc12GraphicImages::AddImageFile(TStream& stream, std::string_view fileName) {
  const TXc12GraphicType type = TypeFromExtension(fileName);
  if (type == xgtUnknown) {
    Warning(std::string(fileName), kWarningUnknownImageType);
    return nullptr;
  }
  TXc12GraphicImage* image = nullptr;
  try {
    image = FindByFileName(fileName);
    if (image != nullptr) {
      if (image->FWidth > 0 && image->FHeight > 0) return image;
      int width = 0;
      int height = 0;
      if (CalcSize(image->FData, image->FType, width, height)) {
        image->FWidth = width;
        image->FHeight = height;
      } else {
        Warning("", kWarningImageError);
      }
      return image;
    }
    int width = 0;
    int height = 0;
    // The size is probed before storing, so a new picture that cannot be measured does not enter
    // the list. CalcSize rewinds the stream, and AddImage reads it again from the start.
    if (!CalcSize(stream, type, width, height)) {
      Warning("", kWarningImageError);
      return nullptr;
    }
    image = &AddImage(stream, type);
    image->FFileName = fileName;
    image->FWidth = width;
    image->FHeight = height;
  } catch (const ssruntime::ESpreadsheet&) {
    // A stream that fails half-way: what was added by then is the result.
  }
  return image;
}

TXc12GraphicImage* TXc12GraphicImages::FindByName(std::string_view name) const {
  for (const auto& image : FItems)
    if (image->FName == name) return image.get();
  return nullptr;
}

TXc12GraphicImage* TXc12GraphicImages::FindByFileName(std::string_view fileName) const {
  for (const auto& image : FItems)
    if (!image->FFileName.empty() && ssruntime::SameNameIgnoringCase(image->FFileName, fileName))
      return image.get();
  return nullptr;
}

bool TXc12GraphicImages::CalcSize(TStream& stream, TXc12GraphicType type, int& width, int& height) {
  if (type == xgtUnknown || type > xgtBmp) {
    stream.SetPosition(0);
    return false;
  }
  return CalcSize(ReadAll(stream), type, width, height);
}

bool TXc12GraphicImages::CalcSize(const std::vector<std::uint8_t>& data, TXc12GraphicType type,
                                  int& width, int& height) {
  const TByteReader reader(data);
  switch (type) {
    case xgtJpeg:
      return JpegSize(reader, width, height);
    case xgtPng:
      return PngSize(reader, width, height);
    case xgtEmf:
      return EmfSize(reader, width, height);
    case xgtWmf:
      return WmfSize(reader, width, height);
    case xgtBmp:
      return BmpSize(reader, width, height);
    default:
      return false;
  }
}

TXc12GraphicType TXc12GraphicImages::TypeFromExtension(std::string_view text) {
  // Takes a bare extension as well as a file name: "photo.JPG" gives "jpg", and "png" is used
  // whole. Only the last dot counts.
  const std::size_t dot = text.rfind('.');
  const std::string extension =
      LowerAscii(dot == std::string_view::npos ? text : text.substr(dot + 1));
  if (extension == "jpg" || extension == "jpeg") return xgtJpeg;
  if (extension == "png") return xgtPng;
  if (extension == "emf") return xgtEmf;
  if (extension == "wmf") return xgtWmf;
  if (extension == "bmp") return xgtBmp;
  return xgtUnknown;
}

std::string_view TXc12GraphicImages::TypeExtension(TXc12GraphicType type) {
  if (type == xgtUnknown || type > xgtBmp) throw ESpreadsheetCore("Unknown image type");
  return kExtensions[type];
}

void TXc12GraphicImages::SetWritten(bool value) {
  for (const auto& image : FItems) image->FWritten = value;
}

void TXc12GraphicImages::Delete(int index) {
  // Frees the picture, so pointers to it become invalid, and the later ones move down by one:
  // after Delete(1) of four, the old indexes 2 and 3 are 1 and 2. The index must be in range, as
  // erase does not check it.
  FItems.erase(FItems.begin() + index);
  for (int i = index; i < Count(); ++i) FItems[static_cast<std::size_t>(i)]->FIndex = i;
}

int TXc12GraphicManager::FindImage(std::string_view drawingPartName,
                                   std::string_view imageRId) const {
  const TXc12GraphicImage* image = FImages.FindByRelId(drawingPartName, imageRId);
  return image != nullptr ? image->GetIndex() : -1;
}

std::string TXc12GraphicManager::SaveImage(int image) {
  return SaveImageToPackage(*this, FImages.GetItems(image));
}

std::string SaveImageToPackage(TXc12GraphicManager& owner, TXc12GraphicImage& image) {
  ssruntime::TOPC_XLSX* package = owner.Package();
  if (package == nullptr) throw ESpreadsheetCore("No package is open for the image");
  // Bitmaps are not among a workbook package's standard types.
  if (image.GetType() == xgtBmp) package->ContentTypes().AddDefault("bmp", "image/bmp");
  // Runs on each call, also for a picture already written, because each drawing that shows it
  // needs a relationship of its own. Index 0 becomes number 1.
  ssruntime::TOPCItem& item = package->CreateImage(image.GetIndex() + 1, image.GetExtension());
  std::string relId = item.GetRId();
  // The flag stays set until it is cleared, which has to happen before another package is written
  // or its image parts would get no bytes.
  if (!image.GetWritten()) {
    ssruntime::TMemoryStream bytes;
    bytes.WriteBuffer(image.GetData().data(), image.GetData().size());
    bytes.SetPosition(0);
    package->WriteItem(item, bytes);
    image.SetWritten(true);
  }
  if (item.State() != ssruntime::kOPCStateClosed) package->CloseItem(item);
  return relId;
}

}  // namespace sscore
