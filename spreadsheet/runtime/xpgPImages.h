// The image store as the picture elements of drawings reach it. The workbook model implements
// it; the element classes of drawings only see this interface, so they never depend on the
// model.
#pragma once

#include <string>
#include <string_view>

namespace ssruntime {

class TOPC_XLSX;

class TXPGImageStore {
 public:
  virtual ~TXPGImageStore() = default;

  // The image a picture of that drawing part refers to by that image relationship id, as the
  // store's index; -1 when there is none. Both ids are "rId1" in ordinary files, so the drawing
  // part name (never the sheet's relationship id) tells the pictures of two sheets apart.
  virtual int FindImage(std::string_view drawingPartName, std::string_view imageRId) const = 0;
  // Relates the image to the package's current drawing and returns that relationship's id; the
  // image's part is written once per package, whatever number of drawings show it.
  virtual std::string SaveImage(int image) = 0;
  // The package being read or written; null outside a load or save.
  virtual TOPC_XLSX* Package() const = 0;
};

}  // namespace ssruntime
