// The image store of a workbook: every picture once, with its bytes, type, pixel size and the
// name it has in a package. Pictures come from picture files the API adds, from the image parts
// of drawings the XLSX reader meets and from the xls drawing layer; the picture elements of
// drawings reach the store through the runtime's image-store interface.
#pragma once

#include "spreadsheet/core/model/XLSClassFactory5.h"
#include "spreadsheet/runtime/xpgPImages.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ssruntime {
class TStream;
class TXLSErrorManager;
}  // namespace ssruntime

namespace sscore {

// Image types; the store never holds xgtUnknown. Bitmaps come after it so that the other
// values keep their numbers.
enum TXc12GraphicType : std::uint8_t {
  xgtJpeg = 0,
  xgtPng = 1,
  xgtEmf = 2,
  xgtWmf = 3,
  xgtUnknown = 4,
  xgtBmp = 5
};

class TXc12GraphicImage {
 public:
  int GetIndex() const { return FIndex; }
  // The part name of the drawing the image was read under ("" for other sources).
  const std::string& GetSource() const { return FSource; }
  // The image's relationship id inside that drawing.
  const std::string& GetRelId() const { return FRelId; }
  int GetRefCount() const { return FRefCount; }
  void IncRef() { ++FRefCount; }
  TXc12GraphicType GetType() const { return FType; }
  const std::vector<std::uint8_t>& GetData() const { return FData; }
  std::uint32_t GetSize() const { return static_cast<std::uint32_t>(FData.size()); }
  const std::string& GetName() const { return FName; }
  const std::string& GetFileName() const { return FFileName; }
  bool GetWritten() const { return FWritten; }
  void SetWritten(bool value) { FWritten = value; }
  int GetWidth() const { return FWidth; }
  int GetHeight() const { return FHeight; }
  // "jpeg", "png", "emf", "wmf", "???", "bmp".
  std::string_view GetExtension() const;

 private:
  friend class TXc12GraphicImages;
  int FIndex = 0;
  std::string FSource;
  std::string FRelId;
  // Further drawings that showed the same part, each with its own relationship id.
  std::vector<std::pair<std::string, std::string>> FReferences;
  int FRefCount = 1;
  TXc12GraphicType FType = xgtUnknown;
  std::vector<std::uint8_t> FData;
  std::string FName;
  std::string FFileName;
  bool FWritten = false;
  int FWidth = 0;
  int FHeight = 0;
};

class TXc12GraphicImages {
 public:
  explicit TXc12GraphicImages(ssruntime::TXLSErrorManager* errors) : FErrors(errors) {}

  // An image part of a drawing being read: an image of that name (the target) gains a
  // reference, under which FindByRelId finds it for that drawing too; otherwise the stream's
  // bytes are stored under the target as name, with the drawing's part name as source and the
  // image's relationship id.
  TXc12GraphicImage& AddFromPackage(ssruntime::TStream& stream, std::string_view extension,
                                    std::string_view relId, std::string_view source,
                                    std::string_view target);
  // The image read under that drawing part by that relationship id; null when none.
  TXc12GraphicImage* FindByRelId(std::string_view source, std::string_view relId) const;
  // Stores the stream's bytes as "Image<n>.<ext>", n the first free number from count + 1.
  TXc12GraphicImage& AddImage(ssruntime::TStream& stream, TXc12GraphicType type);
  // A picture file: type from the file name (warning 3006 when unknown), the image already
  // added from that file name, or a new one with its probed size (warning 3008 when the probe
  // fails). Null when nothing could be added.
  TXc12GraphicImage* AddImageFile(ssruntime::TStream& stream, std::string_view fileName);
  TXc12GraphicImage* FindByName(std::string_view name) const;
  // Case ignored.
  TXc12GraphicImage* FindByFileName(std::string_view fileName) const;
  // Pixel size of the picture: JPEG and PNG from their headers, EMF from the header's frame
  // and WMF from the placeable header's bounding box, at 96 pixels per inch. False for a
  // broken or unknown picture; the stream is at 0 afterwards whatever the result.
  static bool CalcSize(ssruntime::TStream& stream, TXc12GraphicType type, int& width, int& height);
  static bool CalcSize(const std::vector<std::uint8_t>& data, TXc12GraphicType type, int& width,
                       int& height);
  static TXc12GraphicType TypeFromExtension(std::string_view text);
  // Raises "Unknown image type" for xgtUnknown.
  static std::string_view TypeExtension(TXc12GraphicType type);

  void SetWritten(bool value);
  void Delete(int index);
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  TXc12GraphicImage& GetItems(int index) const {
    return *FItems.at(static_cast<std::size_t>(index));
  }

 private:
  TXc12GraphicImage& Append(std::unique_ptr<TXc12GraphicImage> image);
  void Warning(const std::string& text, int code) const;

  ssruntime::TXLSErrorManager* FErrors;  // not owned; may be null in tests
  std::vector<std::unique_ptr<TXc12GraphicImage>> FItems;
};

// The owner the class factory gets for a sheet's drawing (kind 12).
class TXc12GraphicManager : public ssruntime::TXPGImageStore, public TXLSModelObject {
 public:
  explicit TXc12GraphicManager(ssruntime::TXLSErrorManager* errors) : FImages(errors) {}

  TXc12GraphicImages& GetImages() { return FImages; }
  const TXc12GraphicImages& GetImages() const { return FImages; }
  void ClearWritten() { FImages.SetWritten(false); }
  void Clear() { FImages.Clear(); }
  // Set by the XLSX reader and writer to the open package; null otherwise.
  void SetPackage(ssruntime::TOPC_XLSX* package) { FPackage = package; }

  int FindImage(std::string_view drawingPartName, std::string_view imageRId) const override;
  std::string SaveImage(int image) override;
  ssruntime::TOPC_XLSX* Package() const override { return FPackage; }

 private:
  TXc12GraphicImages FImages;
  ssruntime::TOPC_XLSX* FPackage = nullptr;
};

// Relates the image to the package's current drawing as "../media/image<index + 1>.<ext>" and
// returns the relationship id; the image's bytes are written only the first time in a package.
std::string SaveImageToPackage(TXc12GraphicManager& owner, TXc12GraphicImage& image);

}  // namespace sscore
