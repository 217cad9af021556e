/*
 * Loads, stores and writes one picture of the group's store. A picture comes in through
 * LoadFromData, which strips the file header and discards any record read earlier, or through
 * Read, which parses a store entry and keeps its record fields in FRead. FData holds the bare
 * picture bytes, inflated for a deflated metafile, and FUid is their digest. Writing takes two
 * steps: PrepareWrite gives the size and deflates a new metafile, then WriteTo emits the entry.
 * While FRead is set, both repeat the record as it was read instead of deriving a new one.
 */
#include "spreadsheet/xls/drawing/EscherGroup.h"

#include "spreadsheet/runtime/BIFF_Utils5.h"
#include "spreadsheet/runtime/XLSZLib5.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"

#include "platform/Utf16.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

namespace ssxls {

namespace {

// The fields Read takes before any name: two type bytes, a 16-byte digest, a 2-byte tag, three
// 4-byte values (size, count, delay) and four single bytes, so 2 + 16 + 2 + 12 + 4 = 36.
constexpr std::size_t kBseFixedSize = 36;
constexpr std::size_t kMetafileHeaderSize = 34;
constexpr std::size_t kBitmapFileHeaderSize = 14;
constexpr std::size_t kPlaceableHeaderSize = 22;  // the placeable header before a WMF's records
constexpr std::uint32_t kPlaceableMagic = 0x9AC6CDD7;
constexpr std::size_t kMaxBitmapFile = 32767;
// The inflated size a metafile header claims is only a hint; it never reserves more than this.
constexpr std::size_t kMaxInflateEstimate = 64u << 20;

// The picture record instance of each type; one more marks a record with a second UID.
unsigned BlipInstance(TMSOPictureType type) {
  // Zero doubles as the answer for a kind that is not known; Read and WritesMetafile test for it
  // before they trust a record's own kind.
  switch (type) {
    case mptEMF:
      return 0x3D4;
    case mptWMF:
      return 0x216;
    case mptPICT:
      return 0x542;
    case mptJPEG:
      return 0x46A;
    case mptPNG:
      return 0x6E0;
    case mptDIB:
      return 0x7A8;
    default:
      return 0;
  }
}

std::uint32_t LongAt(const std::vector<std::uint8_t>& data, std::size_t at) {
  // A field beyond the end reads as 0, so DibPixelOffset can probe a truncated DIB without running
  // off the buffer.
  if (at + 4 > data.size()) return 0;
  // The top byte is widened to unsigned before the shift: as an int, a value of 0x80 or more would
  // be shifted into the sign bit.
  return static_cast<std::uint32_t>(data[at] | data[at + 1] << 8 | data[at + 2] << 16 |
                                    static_cast<std::uint32_t>(data[at + 3]) << 24);
}

std::uint16_t WordAt(const std::vector<std::uint8_t>& data, std::size_t at) {
  if (at + 2 > data.size()) return 0;
  return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
}

// Where a DIB's pixels start in a bitmap file: after the file header, the DIB header, the
// colour masks of a bit-field bitmap and the palette.
std::uint32_t DibPixelOffset(const std::vector<std::uint8_t>& dib) {
  const std::uint32_t headerSize = LongAt(dib, 0);
  std::uint32_t offset = kBitmapFileHeaderSize + headerSize;
  if (headerSize == 12) {  // the old core header: 3-byte palette entries
    const std::uint16_t bitCount = WordAt(dib, 10);
    // Three bytes for each of 2^bitCount colours: at 4 bits 3 << 4 = 48, so the pixels start at 14
    // + 12 + 48 = 74.
    if (bitCount <= 8) offset += 3u << bitCount;
    return offset;
  }
  const std::uint16_t bitCount = WordAt(dib, 14);
  const std::uint32_t compression = LongAt(dib, 16);
  std::uint32_t colors = LongAt(dib, 32);
  // A zero colour count means the full palette for the depth. An 8-bit DIB with a 40-byte header
  // gets 256 entries, and its pixels start at 14 + 40 + 4 * 256 = 1078.
  if (colors == 0 && bitCount <= 8) colors = 1u << bitCount;
  if (headerSize == 40 && compression == 3) offset += 12;  // BI_BITFIELDS masks
  // The cap keeps a damaged colour count from overflowing the product: the palette adds 262144
  // bytes at most.
  return offset + 4 * std::min<std::uint32_t>(colors, 1u << 16);
}

}  // namespace

TMSOPictureType PictureTypeFromFileName(const std::string& fileName) {
  // A dot before the last slash belongs to a directory, so "a.b/c" has no extension and ends in
  // the exception.
  const std::size_t slash = fileName.find_last_of('/');
  const std::size_t dot = fileName.find_last_of('.');
  const std::string extension =
      dot == std::string::npos || (slash != std::string::npos && dot < slash)
          ? std::string()
          : fileName.substr(dot + 1);
  const std::string upper = ssruntime::XLSUpperCase(extension);
  if (upper == "WMF") return mptWMF;
  if (upper == "EMF") return mptEMF;
  if (upper == "PICT") return mptPICT;
  if (upper == "JPG" || upper == "JPEG") return mptJPEG;
  if (upper == "PNG") return mptPNG;
  if (upper == "BMP") return mptDIB;
  throw ESpreadsheetXls("Unknown picture type " + extension);
}

TMSOPicture::TMSOPicture(TEscherGroup& group)
    : FGroup(group), FDisplayName("Picture " + std::to_string(group.PictureCount() + 1)) {}

// The whole group is scanned before anything is loaded, so a refused name leaves this picture as
// it was. The picture itself is skipped in the scan, which lets it be reloaded under its current
// name.
void TMSOPicture::SetName(const std::string& fileName) {
  const std::string upper = ssruntime::XLSUpperCase(fileName);
  for (std::size_t index = 0; index < FGroup.PictureCount(); ++index) {
    const TMSOPicture& other = FGroup.GetMSOPicture(index);
    if (&other != this && ssruntime::XLSUpperCase(other.FileName()) == upper)
      throw ESpreadsheetXls("A picture with this name already exists.");
  }
  LoadFromFile(fileName);
}

void TMSOPicture::LoadFromFile(const std::string& fileName) {
  // The type is settled first, so an unknown extension throws before the file is opened.
  const TMSOPictureType type = PictureTypeFromFileName(fileName);
  std::ifstream file(fileName, std::ios::binary);
  if (!file) throw ESpreadsheetXls("Can not open the picture file \"" + fileName + "\"");
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                        std::istreambuf_iterator<char>());
  if (file.bad()) throw ESpreadsheetXls("Can not read the picture file \"" + fileName + "\"");
  LoadFromData(bytes, fileName, type);
}

void TMSOPicture::LoadFromData(std::span<const std::uint8_t> bytes, const std::string& name,
                               TMSOPictureType type) {
  // The limit goes by the name's extension, not by the type passed in, and counts the whole file
  // with its 14-byte header. This check and the signature check below throw before any member
  // changes.
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && ssruntime::XLSUpperCase(name.substr(dot)) == ".BMP" &&
      bytes.size() > kMaxBitmapFile)
    throw ESpreadsheetXls("Bitmap (BMP) pictures can be max 32767 bytes in size");
  std::size_t skip = 0;
  // The size test guards the four bytes read for the magic number; a shorter WMF, or one without
  // the magic, is kept whole.
  if (type == mptWMF && bytes.size() >= kPlaceableHeaderSize) {
    const std::uint32_t magic = static_cast<std::uint32_t>(
        bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
    if (magic == kPlaceableMagic) skip = kPlaceableHeaderSize;
  }
  if (type == mptDIB) {
    if (bytes.size() < kBitmapFileHeaderSize || bytes[0] != 'B' || bytes[1] != 'M')
      throw ESpreadsheetXls("The picture \"" + name + "\" is not a bitmap (BMP) file");
    skip = kBitmapFileHeaderSize;
  }
  FFileName = name;
  FPictureType = type;
  FRefCount = 0;
  FData.assign(bytes.begin() + static_cast<std::ptrdiff_t>(skip), bytes.end());
  // While FRead is set, the writers take the digest and a metafile's bytes from it, so keeping it
  // would write the old picture.
  FRead.reset();  // a new picture: its record is made anew
  FInflateError.clear();
  ComputeUid();
}

// Types other than DIB come back exactly as held, so a WMF loaded with a placeable header is
// returned without it.
std::vector<std::uint8_t> TMSOPicture::SaveToData() const {
  std::vector<std::uint8_t> out;
  if (FPictureType == mptDIB) {
    out.push_back('B');
    out.push_back('M');
    PutMSOLong(out, static_cast<std::uint32_t>(FData.size() + kBitmapFileHeaderSize));
    PutMSOLong(out, 0);
    PutMSOLong(out, DibPixelOffset(FData));
  }
  PutMSOBytes(out, FData);
  return out;
}

void TMSOPicture::ComputeUid() {
  FUid = platform::Md4(FData.data(), FData.size());
}

// --- The store entry -------------------------------------------------------------------------

bool TMSOPicture::Read(TMSOReader& reader) {
  const TMSOHeader bseHeader = reader.Header();
  if (bseHeader.Fbt != kFbtBSE) throw ESpreadsheetXls("Expected record missing: BSE");
  // The entry gets a reader of its own, so the outer reader already stands at the next entry when
  // this one is dropped early.
  TMSOReader bse(reader.Bytes(bseHeader.Length));
  const std::uint8_t btWin32 = bse.U8();
  TReadBlip read;
  read.MacType = bse.U8();
  // This digest is not kept: WriteTo fills both places with the one from the picture record.
  bse.Skip(16);  // rgbUid
  read.EntryTag = bse.U16();
  const std::uint32_t size = bse.U32();
  const auto cRef = bse.I32();
  bse.Skip(4 + 1);  // foDelay, usage
  const std::uint8_t cbName = bse.U8();
  read.Unused[0] = bse.U8();
  read.Unused[1] = bse.U8();
  if (cbName > 0) {
    // A byte count of a UTF-16 name that may end in a zero.
    const auto nameBytes = bse.Bytes(cbName);
    std::u16string name;
    // Stepping by two while a full pair remains ignores the odd last byte of a damaged name.
    for (std::size_t at = 0; at + 1 < nameBytes.size(); at += 2) {
      const auto unit = static_cast<char16_t>(nameBytes[at] | nameBytes[at + 1] << 8);
      if (unit == 0) break;
      name.push_back(unit);
    }
    FFileName = platform::Utf16ToUtf8(name);
  }
  FPictureType = static_cast<TMSOPictureType>(btWin32);
  FRefCount = cRef;
  if (cRef <= 0 || (btWin32 == mptError && bseHeader.Length == kBseFixedSize)) return false;
  if (bse.Left() < kMSOHeaderSize) throw ESpreadsheetXls("Expected record missing: BLIP");
  const TMSOHeader blipHeader = bse.Header();
  if (blipHeader.Fbt < kFbtBlipFirst || blipHeader.Fbt > kFbtBlipLast)
    throw ESpreadsheetXls("Expected record missing: BLIP");
  // The entry's size counts the record's 8-byte header too. The sum is made in 64 bits because a
  // length near 2^32 would wrap and could match a small size.
  if (static_cast<std::uint64_t>(size) != std::uint64_t{blipHeader.Length} + kMSOHeaderSize)
    throw ESpreadsheetXls("Blip size in BSE don't match actually blip");
  TMSOReader blip(bse.Bytes(blipHeader.Length));
  const auto uid = blip.Bytes(16);
  std::copy(uid.begin(), uid.end(), read.Uid.begin());
  // A picture record with a second UID has the odd instance of its kind (EMF 0x3D5, JPEG 0x46B
  // or 0x6E3 for CMYK colours, PNG 0x6E1, ...).
  if ((blipHeader.Instance & 1) != 0) {
    const auto second = blip.Bytes(16);
    read.SecondUid.assign(second.begin(), second.end());
  }
  read.Fbt = blipHeader.Fbt;
  // The low bit is dropped here and WriteTo restores it when SecondUid is filled: 0x6E1 is held as
  // 0x6E0 and written as 0x6E1 again.
  read.Instance = blipHeader.Instance & ~1u;
  // The record's own kind says how its data lies (the entry's Windows kind may name another:
  // a Mac picture under a WMF entry).
  const auto recordType = static_cast<TMSOPictureType>(blipHeader.Fbt - kFbtBlipFirst);
  // WritesMetafile repeats this choice and must stay in step with it, or an entry would be written
  // in another layout than it was read in. The entry's own type decides only when the record's
  // kind is unknown.
  const bool metafile =
      BlipInstance(recordType) != 0 ? recordType >= mptEMF && recordType <= mptPICT : IsMetafile();
  if (!metafile) {
    read.Tag = blip.U8();
    const auto data = blip.Bytes(blip.Left());
    FData.assign(data.begin(), data.end());
  } else {
    // The metafile fields before the data take 4 + 16 + 8 + 4 + 2 = 34 bytes, the 34 that
    // PrepareWrite and WriteTo add.
    const std::uint32_t inflatedSize = blip.U32();
    read.InflatedSize = inflatedSize;
    for (std::int32_t& bound : FMetaBounds) bound = blip.I32();
    for (std::int32_t& extent : FMetaSize) extent = blip.I32();
    const std::uint32_t savedSize = blip.U32();
    const std::uint8_t compression = blip.U8();
    read.Compression = compression;
    read.Filter = blip.U8();
    const auto saved = blip.Bytes(savedSize);
    read.Saved.assign(saved.begin(), saved.end());
    // Bytes past the stored size stay with the record: its stated sizes go back as read.
    const auto after = blip.Bytes(blip.Left());
    read.AfterSaved.assign(after.begin(), after.end());
    if (compression == 0) {
      try {
        FData = ssruntime::ZlibDecompressBuffer(
            saved.data(), saved.size(), std::min<std::size_t>(inflatedSize, kMaxInflateEstimate));
      } catch (const ssruntime::EDecompressionError& error) {
        // A damaged metafile takes no other part of the workbook with it: its stored bytes go
        // back as read, though no picture can be made of them.
        FData.clear();
        FInflateError = error.what();
      }
    } else {
      FData.assign(saved.begin(), saved.end());
    }
  }
  // Set only once the whole record has been parsed, so an entry dropped or refused above does not
  // replace it.
  FRead = std::move(read);
  ComputeUid();
  return FPictureType != mptError;
}

bool TMSOPicture::WritesMetafile() const {
  if (!FRead) return IsMetafile();
  const auto recordType = static_cast<TMSOPictureType>(FRead->Fbt - kFbtBlipFirst);
  return BlipInstance(recordType) != 0 ? recordType >= mptEMF && recordType <= mptPICT
                                       : IsMetafile();
}

std::size_t TMSOPicture::PrepareWrite() {
  const std::size_t uids = FRead ? 16 + FRead->SecondUid.size() : 16;
  // Two 8-byte headers, the fixed part, the digests, the tag byte and the data: a new PNG of 1000
  // bytes takes 8 + 36 + 8 + 16 + 1 + 1000 = 1069. The sum must equal what WriteTo appends.
  if (!WritesMetafile()) return 8 + kBseFixedSize + 8 + uids + 1 + FData.size();
  // A metafile read goes back as stored; a new one is deflated.
  if (FRead)
    return 8 + kBseFixedSize + 8 + uids + 34 + FRead->Saved.size() + FRead->AfterSaved.size();
  FCompressed = ssruntime::ZlibCompressBuffer(FData.data(), FData.size());
  return 8 + kBseFixedSize + 8 + uids + 34 + FCompressed.size();
}

void TMSOPicture::WriteTo(std::vector<std::uint8_t>& out) {
  const bool metafile = WritesMetafile();
  const std::size_t uids = FRead ? 16 + FRead->SecondUid.size() : 16;
  // For a new metafile this is what PrepareWrite left in FCompressed; without that call the record
  // would be written with no data.
  const std::vector<std::uint8_t>& saved = FRead ? FRead->Saved : FCompressed;
  const std::size_t afterSaved = FRead ? FRead->AfterSaved.size() : 0;
  const std::size_t blipLength =
      metafile ? uids + 34 + saved.size() + afterSaved : uids + 1 + FData.size();
  const platform::TMd4Digest& uid = FRead ? FRead->Uid : FUid;
  PutMSOHeader(out, 2, FPictureType, kFbtBSE,
               static_cast<std::uint32_t>(kBseFixedSize + 8 + blipLength));
  out.push_back(FPictureType);
  out.push_back(FRead ? FRead->MacType : static_cast<std::uint8_t>(FPictureType));
  PutMSOBytes(out, uid);
  PutMSOWord(out, FRead ? FRead->EntryTag : 0x00FF);
  PutMSOLong(out, static_cast<std::uint32_t>(blipLength + 8));
  // Read drops an entry whose count is zero or less, so the count has to be settled before the
  // write.
  PutMSOLong(out, static_cast<std::uint32_t>(FRefCount));
  PutMSOLong(out, 0);  // foDelay
  out.push_back(0);    // usage
  out.push_back(0);    // cbName
  out.push_back(FRead ? FRead->Unused[0] : 0x88);
  out.push_back(FRead ? FRead->Unused[1] : 0x02);
  if (FRead) {
    PutMSOHeader(out, 0, FRead->Instance | (FRead->SecondUid.empty() ? 0u : 1u), FRead->Fbt,
                 static_cast<std::uint32_t>(blipLength));
  } else {
    PutMSOHeader(out, 0, BlipInstance(FPictureType),
                 static_cast<std::uint16_t>(kFbtBlipFirst + FPictureType),
                 static_cast<std::uint32_t>(blipLength));
  }
  PutMSOBytes(out, uid);
  if (FRead) PutMSOBytes(out, FRead->SecondUid);
  if (!metafile) {
    out.push_back(FRead ? FRead->Tag : 0xFF);
    PutMSOBytes(out, FData);
    return;
  }
  // The stated size goes back as read even when inflating failed and FData is empty, so it still
  // describes the stored bytes.
  PutMSOLong(out, FRead ? FRead->InflatedSize : static_cast<std::uint32_t>(FData.size()));
  for (const std::int32_t bound : FMetaBounds) PutMSOLong(out, static_cast<std::uint32_t>(bound));
  for (const std::int32_t extent : FMetaSize) PutMSOLong(out, static_cast<std::uint32_t>(extent));
  PutMSOLong(out, static_cast<std::uint32_t>(saved.size()));
  out.push_back(FRead ? FRead->Compression : 0);  // deflate
  out.push_back(FRead ? FRead->Filter : 0xFE);    // no filter
  PutMSOBytes(out, saved);
  if (FRead) PutMSOBytes(out, FRead->AfterSaved);
  // The deflated copy is released once written, so another write of a new metafile needs
  // PrepareWrite again.
  FCompressed.clear();
  FCompressed.shrink_to_fit();
}

}  // namespace ssxls
