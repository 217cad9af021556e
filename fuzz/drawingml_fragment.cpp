// A DrawingML or chart fragment: the document element, whatever its name, read as an object of
// each of the classes below the way `sstool fragment UNIT:CLASS` reads it (alternate content
// resolved, every picture given a placeholder), then written back.
#include "FuzzSupport.h"

#include "spreadsheet/drawingml/chart/xpgParseChart.h"
#include "spreadsheet/drawingml/xpgParseDrawingCommon.h"
#include "spreadsheet/runtime/xpgPFragment.h"

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace common = drawingml::xpgParseDrawingCommon;
namespace chart = drawingml::xpgParseChart;

// Every picture's id names a placeholder image, saved back under the same id.
class TPlaceholderImages : public ssruntime::TXPGImageStore {
 public:
  int FindImage(std::string_view, std::string_view imageRId) const override {
    FIds.emplace_back(imageRId);
    return static_cast<int>(FIds.size()) - 1;
  }
  std::string SaveImage(int image) override { return FIds.at(static_cast<std::size_t>(image)); }
  ssruntime::TOPC_XLSX* Package() const override { return nullptr; }

 private:
  mutable std::vector<std::string> FIds;
};

// The classes a shape's properties and text are made of, and the chart classes that hold them.
constexpr const char* kCommonClasses[] = {
    "CT_Transform2D",
    "CT_GroupTransform2D",
    "CT_PresetGeometry2D",
    "CT_CustomGeometry2D",
    "CT_SolidColorFillProperties",
    "CT_GradientFillProperties",
    "CT_BlipFillProperties",
    "CT_PatternFillProperties",
    "CT_LineProperties",
    "CT_EffectList",
    "CT_Color",
    "CT_TextBody",
    "CT_TextCharacterProperties",
    "CT_TextParagraphProperties",
    "CT_TextFont",
    "CT_Scene3D",
    "CT_Shape3D",
    "CT_ShapeProperties",
    "CT_Shape",
};
constexpr const char* kChartClasses[] = {
    "CT_BarSer",        "CT_LineSer",      "CT_AreaSer",       "CT_PieSer",
    "CT_SurfaceSer",    "CT_Title",        "CT_DLbls",         "CT_Scaling",
    "CT_NumDataSource", "CT_AxDataSource", "CT_ExtensionList", "CT_Boolean",
};

void ReadAndWrite(const ssruntime::TXPGUnitInfo& unit, const ssruntime::TXPGClassInfo& info,
                  const std::uint8_t* data, std::size_t size) {
  try {
    fuzzing::TInputStream in(data, size);
    TPlaceholderImages images;
    drawingml::TXPGDrawingDocBase owner(&images);
    owner.Errors().SetOnError([](ssruntime::TXpgPErrors&) {});
    auto object = info.Create(&owner);
    const ssruntime::TXPGReaderFactory makeReader = [](ssruntime::TXpgPErrors& errors,
                                                       ssruntime::TXPGBase& root) {
      return std::make_unique<drawingml::TXPGReaderAC>(errors, root);
    };
    const auto fragment =
        ssruntime::XpgReadFragment(in, *object, owner.Errors(), unit.Namespaces, makeReader);
    ssruntime::TMemoryStream out;
    ssruntime::XpgWriteFragment(out, *object, info, fragment);
  } catch (const ssruntime::ESpreadsheet&) {
    // refused with a message
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::pair<const ssruntime::TXPGUnitInfo&, std::span<const char* const>> units[] = {
      {common::UnitInfo(), kCommonClasses},
      {chart::UnitInfo(), kChartClasses},
  };
  for (const auto& [unit, classes] : units) {
    for (const char* name : classes) {
      const auto* info = unit.FindClass(name);
      if (info == nullptr) fuzzing::Fail("no class of that name", name);
      ReadAndWrite(unit, *info, data, size);
    }
  }
  return 0;
}
