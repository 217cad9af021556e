// The hand-written members of the DrawingML element classes (hooks of the descriptions).
#include "spreadsheet/drawingml/xpgParseDrawingCommon.h"

namespace drawingml::xpgParseDrawingCommon {

using ssruntime::TXPGBase;
using ssruntime::TXPGReader;
using ssruntime::TXpgWriteXML;

// Colours: transforms kept in order; an sRGB colour without its value is not written at all.
#define BRANNOCH_COLOR_TRANSFORMS(CLASS, COUNTED)      \
  TXPGBase* CLASS::ReadTransform(TXPGReader& reader) { \
    return FTransforms.Read(reader) ? this : nullptr;  \
  }                                                    \
  int CLASS::CountTransforms() {                       \
    return (COUNTED) ? FTransforms.Count() : 0;        \
  }                                                    \
  void CLASS::WriteTransforms(TXpgWriteXML& writer) {  \
    FTransforms.Write(writer);                         \
  }

BRANNOCH_COLOR_TRANSFORMS(TCT_ScRgbColor, true)
BRANNOCH_COLOR_TRANSFORMS(TCT_SRgbColor, FVal != -16)
BRANNOCH_COLOR_TRANSFORMS(TCT_HslColor, true)
BRANNOCH_COLOR_TRANSFORMS(TCT_SystemColor, true)
BRANNOCH_COLOR_TRANSFORMS(TCT_SchemeColor, true)
BRANNOCH_COLOR_TRANSFORMS(TCT_PresetColor, true)
#undef BRANNOCH_COLOR_TRANSFORMS

void TCT_SystemColor::ClearTransforms() {
  FTransforms.Clear();
}

// Extensions: the content of one a:ext, or every a:ext of a list whole, kept as read.
TXPGBase* TCT_OfficeArtExtension::KeepChild(TXPGReader& reader) {
  return FKept.Add(reader);
}
int TCT_OfficeArtExtension::CountKept() {
  return FKept.Count();
}
void TCT_OfficeArtExtension::WriteKept(TXpgWriteXML& writer) {
  FKept.Write(writer);
}

TXPGBase* TCT_OfficeArtExtensionList::KeepExtension(TXPGReader& reader) {
  return reader.QName() == "a:ext" ? FKept.Add(reader) : nullptr;
}
int TCT_OfficeArtExtensionList::CountKept() {
  return FKept.Count();
}
void TCT_OfficeArtExtensionList::WriteKept(TXpgWriteXML& writer) {
  FKept.Write(writer);
}

// Duotone: each colour in a choice of its own, in the order read.
TXPGBase* TCT_DuotoneEffect::ReadColor(TXPGReader& reader) {
  auto color = std::make_unique<TEG_ColorChoice>(FOwner);
  TXPGBase* hit = color->HandleElement(reader);
  if (hit != nullptr) FColors->Add(std::move(color));
  return hit;
}

int TCT_DuotoneEffect::CountColors() {
  int count = 0;
  for (int i = 0; i < FColors->Count(); ++i) count += FColors->GetItems(i).CheckAssigned();
  return count;
}

void TCT_DuotoneEffect::WriteColors(TXpgWriteXML& writer) {
  for (int i = 0; i < FColors->Count(); ++i)
    static_cast<TEG_ColorChoice&>(FColors->GetItems(i)).WriteElements(writer);
}

// Effect containers: effects in document order.
TXPGBase* TCT_EffectContainer::ReadEffect(TXPGReader& reader) {
  static constexpr TXPGSequenceKind kEffects[] = {
      {"a:cont", "CT_EffectContainer"},
      {"a:effect", "CT_EffectReference"},
      {"a:alphaBiLevel", "CT_AlphaBiLevelEffect"},
      {"a:alphaCeiling", "CT_AlphaCeilingEffect"},
      {"a:alphaFloor", "CT_AlphaFloorEffect"},
      {"a:alphaInv", "CT_AlphaInverseEffect"},
      {"a:alphaMod", "CT_AlphaModulateEffect"},
      {"a:alphaModFix", "CT_AlphaModulateFixedEffect"},
      {"a:alphaOutset", "CT_AlphaOutsetEffect"},
      {"a:alphaRepl", "CT_AlphaReplaceEffect"},
      {"a:biLevel", "CT_BiLevelEffect"},
      {"a:blend", "CT_BlendEffect"},
      {"a:blur", "CT_BlurEffect"},
      {"a:clrChange", "CT_ColorChangeEffect"},
      {"a:clrRepl", "CT_ColorReplaceEffect"},
      {"a:duotone", "CT_DuotoneEffect"},
      {"a:fill", "CT_FillEffect"},
      {"a:fillOverlay", "CT_FillOverlayEffect"},
      {"a:glow", "CT_GlowEffect"},
      {"a:grayscl", "CT_GrayscaleEffect"},
      {"a:hsl", "CT_HSLEffect"},
      {"a:innerShdw", "CT_InnerShadowEffect"},
      {"a:lum", "CT_LuminanceEffect"},
      {"a:outerShdw", "CT_OuterShadowEffect"},
      {"a:prstShdw", "CT_PresetShadowEffect"},
      {"a:reflection", "CT_ReflectionEffect"},
      {"a:relOff", "CT_RelativeOffsetEffect"},
      {"a:softEdge", "CT_SoftEdgesEffect"},
      {"a:tint", "CT_TintEffect"},
      {"a:xfrm", "CT_TransformEffect"},
  };
  return FEffects.Read(FOwner, reader, kEffects);
}
int TCT_EffectContainer::CountEffects() {
  return FEffects.CheckAssigned();
}
void TCT_EffectContainer::WriteEffects(TXpgWriteXML& writer) {
  FEffects.Write(writer);
}

// Paths: commands in document order.
TXPGBase* TCT_Path2D::ReadCommand(TXPGReader& reader) {
  static constexpr TXPGSequenceKind kCommands[] = {
      {"a:close", "CT_Path2DClose"},
      {"a:moveTo", "CT_Path2DMoveTo"},
      {"a:lnTo", "CT_Path2DLineTo"},
      {"a:arcTo", "CT_Path2DArcTo"},
      {"a:quadBezTo", "CT_Path2DQuadBezierTo"},
      {"a:cubicBezTo", "CT_Path2DCubicBezierTo"},
  };
  return FCommands.Read(FOwner, reader, kCommands);
}
int TCT_Path2D::CountCommands() {
  return FCommands.CheckAssigned();
}
void TCT_Path2D::WriteCommands(TXpgWriteXML& writer) {
  FCommands.Write(writer);
}

// The picture: its images found in the document's store by the drawing part and the ids when
// read, saved through the store (which gives the relationship ids) when written.
bool TCT_Blip::ReadImageIds(std::string_view name, const std::string& value) {
  const bool embed = name == "r:embed";
  if (!embed && name != "r:link") return false;
  auto* doc = TXPGDrawingDocBase::Of(FOwner);
  const bool store = doc != nullptr && doc->Images() != nullptr;
  const int image = store ? doc->Images()->FindImage(doc->DrawingPartName(), value) : -1;
  if (embed) {
    FImage = image;
    FKeptEmbed = store && image < 0 ? value : std::string();
  } else {
    FLinkImage = image;
    FLink = value;
  }
  return true;
}

void TCT_Blip::SaveImages(TXpgWriteXML& writer) {
  auto* doc = TXPGDrawingDocBase::Of(FOwner);
  ssruntime::TXPGImageStore* store = doc != nullptr ? doc->Images() : nullptr;
  if (FImage >= 0 && store != nullptr)
    writer.AddAttribute("r:embed", store->SaveImage(FImage));
  else if (!FKeptEmbed.empty())
    writer.AddAttribute("r:embed", FKeptEmbed);
  if (FLinkImage >= 0 && store != nullptr)
    writer.AddAttribute("r:link", store->SaveImage(FLinkImage));
  else if (!FLink.empty())
    writer.AddAttribute("r:link", FLink);
}

// Paragraphs: each run, break or field becomes one item of the run sequence, so that they are
// written back in the order read.
TXPGBase* TCT_TextParagraph::ReadRun(TXPGReader& reader) {
  auto run = std::make_unique<TEG_TextRun>(FOwner);
  TXPGBase* hit = run->HandleElement(reader);
  if (hit != nullptr) FRuns.Add(std::move(run));
  return hit;
}

int TCT_TextParagraph::CountRuns() {
  int count = 0;
  for (int i = 0; i < FRuns.Count(); ++i) count += FRuns.GetItems(i).CheckAssigned();
  return count;
}

void TCT_TextParagraph::WriteRuns(TXpgWriteXML& writer) {
  for (int i = 0; i < FRuns.Count(); ++i)
    static_cast<TEG_TextRun&>(FRuns.GetItems(i)).WriteElements(writer);
}

}  // namespace drawingml::xpgParseDrawingCommon
