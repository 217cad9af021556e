// Binding of chart objects to a chart's record tree, and the few settings changed in place.
// Binding reads the records and never changes them: a tree that does not bind is left exactly
// as read. Only the setters change records.
#include "spreadsheet/xls/drawing/ChartObjects.h"

#include "platform/Utf16.h"
#include "spreadsheet/runtime/BIFF_Utils5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/xls/BIFF_FormulaHandler5.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"
#include "spreadsheet/xls/drawing/ChartRecords.h"
#include "spreadsheet/xls/drawing/EscherDrawing.h"

#include <algorithm>
#include <cstdio>

namespace ssxls {

namespace {

// Record ids the binding code matches against. Records with an id it does not look for stay in the
// tree untouched.
constexpr std::uint16_t kRecBof = 0x0809;
constexpr std::uint16_t kRecChart = 0x1002;
constexpr std::uint16_t kRecSeries = 0x1003;
constexpr std::uint16_t kRecDataFormat = 0x1006;
constexpr std::uint16_t kRecLineFormat = 0x1007;
constexpr std::uint16_t kRecMarkerFormat = 0x1009;
constexpr std::uint16_t kRecAreaFormat = 0x100A;
constexpr std::uint16_t kRecPieFormat = 0x100B;
constexpr std::uint16_t kRec100C = 0x100C;
constexpr std::uint16_t kRecSeriesText = 0x100D;
constexpr std::uint16_t kRecChartFormat = 0x1014;
constexpr std::uint16_t kRecLegend = 0x1015;
constexpr std::uint16_t kRecAxis = 0x101D;
constexpr std::uint16_t kRecTick = 0x101E;
constexpr std::uint16_t kRecValueRange = 0x101F;
constexpr std::uint16_t kRecCatSerRange = 0x1020;
constexpr std::uint16_t kRecDefaultText = 0x1024;
constexpr std::uint16_t kRecText = 0x1025;
constexpr std::uint16_t kRecFontX = 0x1026;
constexpr std::uint16_t kRecObjectLink = 0x1027;
constexpr std::uint16_t kRecFrame = 0x1032;
constexpr std::uint16_t kRecChart3D = 0x103A;
constexpr std::uint16_t kRecAxisParent = 0x1041;
constexpr std::uint16_t kRecShtProps = 0x1044;
constexpr std::uint16_t kRecPos = 0x104F;
constexpr std::uint16_t kRecAi = 0x1051;
constexpr std::uint16_t kRecBarShape = 0x105F;
constexpr std::uint16_t kRecGelFrame = 0x1066;

// In the first word of a series' DATAFORMAT this value marks the format of the whole series, where
// another value belongs to a single point.
constexpr std::uint16_t kDefaultPoint = 0xFFFF;
// The second byte of an AI record tells where its content comes from: 1 for literal text or
// nothing, 2 for the formula tokens behind the header.
constexpr std::uint8_t kReferenceLiteral = 1;
constexpr std::uint8_t kReferenceFormula = 2;
// The tokens of an AI start at offset 8, and the word at offset 6 gives their length in bytes.
constexpr std::size_t kAiHeaderSize = 8;
constexpr int kFormulaCapacity = 8224;
constexpr std::size_t kMaxSeriesText = 255;  // SERIESTEXT counts its characters in one byte

const char* const kNoData = "Property has no data";

std::string Hex4(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%.4X", static_cast<unsigned>(value));
  return text;
}

// A field of a record's data; a record too short for it does not bind.
std::uint16_t Word(const TChartRecord& record, std::size_t at) {
  const std::vector<std::uint8_t>& data = record.Data();
  // A word at offset 6 needs at least 8 bytes of data. While binding, this exception reaches
  // TryBind, which then leaves the whole chart unbound.
  if (data.size() < at + 2)
    throw ESpreadsheetXls("Chart record " + Hex4(record.Id()) + " is too short");
  return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
}

// Writes low byte first and does not check the size: callers resize the data, or test its length,
// before they call it.
void SetWord(std::vector<std::uint8_t>& data, std::size_t at, std::uint16_t value) {
  data[at] = static_cast<std::uint8_t>(value);
  data[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The first child of that id; null when none.
TChartRecord* Child(TChartRecord& record, std::uint16_t id) {
  // Looks at direct children only, not deeper, and ignores later ones with the same id.
  for (std::size_t index = 0; index < record.Count(); ++index)
    if (record.GetItems(index).Id() == id) return &record.GetItems(index);
  return nullptr;
}

// A missing child is normal and gives null, but a child that is there and does not bind throws,
// which fails the binding of its parent too.
template <class TObject>
std::unique_ptr<TObject> BindChild(TChartRecord& record, std::uint16_t id) {
  TChartRecord* child = Child(record, id);
  if (child == nullptr) return nullptr;
  auto object = std::make_unique<TObject>();
  object->Bind(*child);
  return object;
}

// The record after a child among its siblings; null when it is the last.
TChartRecord* NextSibling(const TChartRecord& record) {
  TChartRecord* parent = record.Parent();
  if (parent == nullptr) return nullptr;
  // Position carries meaning in these records: a SERIESTEXT, for instance, belongs to the AI
  // directly before it, so the neighbour is needed and not just the first child of some id.
  const std::size_t index = parent->IndexOf(record);
  return index + 1 < parent->Count() ? &parent->GetItems(index + 1) : nullptr;
}

// The id of a chart format's first child picks the class. An id not listed here throws, so a chart
// of an unknown style is not bound in part.
std::unique_ptr<TChartStyle> NewStyle(std::uint16_t id) {
  switch (id) {
    case 0x1017:
      return std::make_unique<TChartStyleBarColumn>();
    case 0x1018:
      return std::make_unique<TChartStyleLine>();
    case 0x1019:
      return std::make_unique<TChartStylePie>();
    case 0x101A:
      return std::make_unique<TChartStyleArea>();
    case 0x101B:
      return std::make_unique<TChartStyleScatter>();
    case 0x103E:
      return std::make_unique<TChartStyleRadar>();
    case 0x103F:
      return std::make_unique<TChartStyleSurface>();
    case 0x1040:
      return std::make_unique<TChartStyleRadarArea>();
    case 0x1061:
      return std::make_unique<TChartStyleBopPop>();
    default:
      throw ESpreadsheetXls("Unknown chart style " + Hex4(id));
  }
}

// The default data point's format records, in their order.
struct TDefaultFormatRecord {
  std::uint16_t Id;
  std::vector<std::uint8_t> Data;
};

// Built once and shared. The bar shape has to stay first, because GeometryRecord finds it only as
// the first child of the DATAFORMAT.
const std::vector<TDefaultFormatRecord>& DefaultDataPointFormat() {
  static const std::vector<TDefaultFormatRecord> records{
      {kRecBarShape, {0x00, 0x00}},
      {kRecLineFormat, {0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x4F, 0x00}},
      {kRecAreaFormat,
       {0xCC, 0xFF, 0xCC, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x00, 0x00, 0x00, 0x2A, 0x00, 0x09,
        0x00}},
      {kRecPieFormat, {0x00, 0x00}},
      {kRecMarkerFormat, {0,    0,    0,    0,    0,    0,    0,    0,    0x02, 0x00,
                          0x01, 0x00, 0x4D, 0x00, 0x4D, 0x00, 0x3C, 0x00, 0x00, 0x00}},
  };
  return records;
}

// Compares ids only, so turning the default point off also removes records of these kinds whose
// data differ from the defaults.
bool IsDefaultFormatId(std::uint16_t id) {
  const auto& records = DefaultDataPointFormat();
  return std::any_of(records.begin(), records.end(),
                     [id](const TDefaultFormatRecord& record) { return record.Id == id; });
}

}  // namespace

// --- Records with a few children -------------------------------------------------------------

void TChartText::Bind(TChartRecord& record) {
  // The font is borrowed from the FONTX child; text without that child has a null font.
  TRecordObject::Bind(record);
  const TChartRecord* fontX = Child(record, kRecFontX);
  FFont = fontX != nullptr ? fontX->Font() : nullptr;
}

void TGelFrame::Bind(TChartRecord& record) {
  TRecordObject::Bind(record);
  TMSOReader reader(record.Data());
  TMSOHeader header;
  // The header is only peeked at for this test, so Header() below must still step over it before
  // the properties are read.
  if (!reader.PeekHeader(header) || header.Fbt != kFbtOPT)
    throw ESpreadsheetXls("First MSO record in Gelframe is not OPT");
  reader.Header();
  TOPT properties;
  properties.Read(reader, header.Length, header.Instance);
  FProperties = std::move(properties);
  FBefore.clear();
  // Whatever follows the property table is kept byte for byte, so Rebuild can put it back behind a
  // table that has changed its size.
  const std::span<const std::uint8_t> rest = reader.Bytes(reader.Left());
  FAfter.assign(rest.begin(), rest.end());
}

void TGelFrame::SetProperty(std::uint16_t id, std::int32_t value) {
  // Changes the property in place when the table has it and adds it otherwise; in both cases the
  // record's bytes are written anew.
  if (FProperties.IndexOfId(id) >= 0)
    FProperties.SetValueById(id, value);
  else
    FProperties.Add(id, value, false);
  Rebuild();
}

void TGelFrame::Rebuild() {
  std::vector<std::uint8_t> data = FBefore;
  // The header carries the number of properties and the byte size of the table, so it has to be
  // made again after each change: adding one property to a table of three makes the count 4.
  PutMSOHeader(data, 3, static_cast<unsigned>(FProperties.Count()), kFbtOPT,
               static_cast<std::uint32_t>(FProperties.DataSize()));
  FProperties.SaveToBuffer(data, false);
  data.insert(data.end(), FAfter.begin(), FAfter.end());
  FRecord->Data() = std::move(data);
}

void TPaintFrame::Bind(TChartRecord& record) {
  TRecordObject::Bind(record);
  // Each of the three parts is optional and stays null when the frame does not have it.
  FLine = BindChild<TLineFormat>(record, kRecLineFormat);
  FArea = BindChild<TAreaFormat>(record, kRecAreaFormat);
  FGelFrame = BindChild<TGelFrame>(record, kRecGelFrame);
}

void TChartLegend::Bind(TChartRecord& record) {
  TRecordObject::Bind(record);
  FFrame = BindChild<TPaintFrame>(record, kRecFrame);
}

void TChartAxis::Bind(TChartRecord& record) {
  TRecordObject::Bind(record);
  FTickFormat = BindChild<TTickFormat>(record, kRecTick);
}

void TCategoryAxis::Bind(TChartRecord& record) {
  TChartAxis::Bind(record);
  FScaling = BindChild<TCatSerAxisScaling>(record, kRecCatSerRange);
}

void TValueAxis::Bind(TChartRecord& record) {
  TChartAxis::Bind(record);
  FScaling = BindChild<TValueAxisScaling>(record, kRecValueRange);
}

void TDataPoint::Bind(TChartRecord& record) {
  // A format without children is refused here; SetHasDefDataPoint keeps to the same rule by
  // deleting a DATAFORMAT that it empties.
  if (record.Count() == 0) throw ESpreadsheetXls("DATAFORMAT has no child records");
  FRecord = &record;
  FLine = BindChild<TLineFormat>(record, kRecLineFormat);
  FMarker = BindChild<TMarkerFormat>(record, kRecMarkerFormat);
  FArea = BindChild<TAreaFormat>(record, kRecAreaFormat);
  // These two are kept as plain pointers into the record tree, so they hold only as long as those
  // records do.
  FPieFormat = Child(record, kRecPieFormat);
  FRecord100C = Child(record, kRec100C);
}

void TChartStyle::Bind(TChartRecord& record) {
  TRecordObject::Bind(record);
  FLegend = BindChild<TChartLegend>(record, kRecLegend);
  F3D = BindChild<TChart3D>(record, kRecChart3D);
  FDefault.reset();
  // The style's default format is the first DATAFORMAT whose word at offset 4 is above 0xF000; one
  // with a small number there, such as 2, is passed over.
  for (std::size_t index = 0; index < record.Count() && !FDefault; ++index) {
    TChartRecord& child = record.GetItems(index);
    if (child.Id() != kRecDataFormat || Word(child, 4) <= 0xF000) continue;
    FDefault = std::make_unique<TDataPoint>();
    FDefault->Bind(child);
  }
}

// The style record is the first child of the chart format; 0 means there is none or nothing has
// been bound.
std::uint16_t TChartStyle::StyleId() const {
  return FRecord != nullptr && FRecord->Count() > 0 ? FRecord->GetItems(0).Id() : 0;
}

void TChartPlotArea::Bind(TChartRecord& record) {
  TRecordObject::Bind(record);
  for (std::size_t index = 0; index < record.Count(); ++index) {
    TChartRecord& child = record.GetItems(index);
    if (child.Id() == kRecAxis) {
      // The first word tells the axis apart: 0 category, 1 value, 2 series. If a type occurs
      // twice, the later axis replaces the earlier one.
      const std::uint16_t type = Word(child, 0);
      if (type == 0) {
        FCategory = std::make_unique<TCategoryAxis>();
        FCategory->Bind(child);
      } else if (type == 1) {
        FValue = std::make_unique<TValueAxis>();
        FValue->Bind(child);
      } else if (type == 2) {
        FSerie = std::make_unique<TSerieAxis>();
        FSerie->Bind(child);
      } else {
        throw ESpreadsheetXls("Unknown axis type " + std::to_string(type));
      }
    } else if (child.Id() == kRecChartFormat) {
      // The child count is tested first, because the style's class is chosen from the first child.
      if (child.Count() == 0) throw ESpreadsheetXls("Chart style record is missing");
      FStyle = NewStyle(child.GetItems(0).Id());
      FStyle->Bind(child);
    } else if (child.Id() == kRecFrame) {
      FFrame = std::make_unique<TPaintFrame>();
      FFrame->Bind(child);
    }
  }
}

void TChartLabel::Bind(TChartRecord& record) {
  TChartText::Bind(record);
  FSeriesText = Child(record, kRecSeriesText);
  FObjectLink = Child(record, kRecObjectLink);
  FPos = Child(record, kRecPos);
  FAi = Child(record, kRecAi);
}

// --- Series ----------------------------------------------------------------------------------

TXLSChartSerie::TXLSChartSerie(TChartRecord& record, TFormulaHandler* handler)
    : FRecord(&record), FHandler(handler) {
  // Binding runs in the constructor, so creating a series from damaged records throws and TryBind
  // gives up the whole chart.
  Bind();
}

void TXLSChartSerie::Bind() {
  // Everything is cleared first, because SetHasDefDataPoint calls this again after it has added or
  // deleted records.
  FName = FValues = FCategory = FValues2 = nullptr;
  FDataPoints.clear();
  FDefault.reset();
  for (std::size_t index = 0; index < FRecord->Count(); ++index) {
    TChartRecord& child = FRecord->GetItems(index);
    if (child.Id() == kRecAi) {
      if (child.Data().empty())
        throw ESpreadsheetXls("Chart record " + Hex4(kRecAi) + " is too short");
      // The first byte of an AI gives its role, and that number is the index here: 0 name, 1
      // values, 2 category, 3 the second values. A higher number is ignored.
      TChartRecord** slots[] = {&FName, &FValues, &FCategory, &FValues2};
      if (child.Data()[0] < 4) *slots[child.Data()[0]] = &child;
    } else if (child.Id() == kRecDataFormat) {
      auto point = std::make_unique<TDataPoint>();
      point->Bind(child);
      // The series' own format goes to FDefault and is not listed among the points.
      if (Word(child, 0) == kDefaultPoint)
        FDefault = std::move(point);
      else
        FDataPoints.push_back(std::move(point));
    }
  }
}

std::string TXLSChartSerie::Formula(TChartRecord* ai) const {
  if (ai == nullptr) throw ESpreadsheetXls(kNoData);
  // Zero length gives an empty formula before the handler is needed, so an empty link can be read
  // even without one.
  const std::size_t count = Word(*ai, 6);
  if (count == 0) return {};
  const std::vector<std::uint8_t>& data = ai->Data();
  // The stored length may claim more than the record holds. The test keeps the span within the
  // data: a length of 11 needs 19 bytes.
  if (data.size() < kAiHeaderSize + count)
    throw ESpreadsheetXls("Chart record " + Hex4(kRecAi) + " is too short");
  if (FHandler == nullptr) throw ESpreadsheetXls("The chart's workbook decodes no formulas");
  return FHandler->DecodeFormula(std::span<const std::uint8_t>(data.data() + kAiHeaderSize, count));
}

// Everything that can be refused is refused before the record is touched, so a formula that fails
// to encode leaves the old one in place. An empty value removes the formula.
void TXLSChartSerie::SetFormula(TChartRecord* ai, const std::string& value) {
  if (ai == nullptr) throw ESpreadsheetXls(kNoData);
  Word(*ai, 6);  // an AI too short to hold a formula is refused before anything changes
  std::vector<std::uint8_t> tokens;
  if (!value.empty()) {
    if (FHandler == nullptr) throw ESpreadsheetXls("The chart's workbook encodes no formulas");
    tokens = FHandler->EncodeFormula(value, TEncodeFormula::kClassReference, kFormulaCapacity);
    // The record stores nothing but the tokens and their length, which leaves no place for the
    // separate data of array constants.
    if (FHandler->ArrayDataSize() > 0)
      throw ESpreadsheetXls("A chart formula can not hold array constants: " + value);
    if (!tokens.empty() && tokens[0] == 0x5B) tokens[0] = 0x3B;
  }
  std::vector<std::uint8_t>& data = ai->Data();
  // Bytes 2 to 5 of the header keep their values. Tokens of 11 bytes make the record 19 bytes
  // long, with 11 at offset 6 and 2 in the second byte.
  data.resize(kAiHeaderSize + tokens.size());
  std::copy(tokens.begin(), tokens.end(), data.begin() + kAiHeaderSize);
  SetWord(data, 6, static_cast<std::uint16_t>(tokens.size()));
  data[1] = tokens.empty() ? kReferenceLiteral : kReferenceFormula;
}

void TXLSChartSerie::SetValues(const std::string& value) {
  // The formula comes first: if it is refused, the count below stays as it was.
  SetFormula(FValues, value);
  // The area without its sheet and "$" signs gives the series' value count.
  std::string area = value.substr(value.rfind('!') == std::string::npos ? 0 : value.rfind('!') + 1);
  area.erase(std::remove(area.begin(), area.end(), '$'), area.end());
  int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
  // Text that is not an area, or is empty, still becomes the formula but leaves the old value
  // count alone.
  if (area.empty() || !ssruntime::AreaStrToColRow(area, col1, row1, col2, row2)) return;
  // "Sheet1!$B$2:$B$10" is down to "B2:B10" by now and gives 9 rows by 1 column, so 9. The product
  // is taken in 64 bits and then capped, because the record has one word for it: 80000 cells are
  // stored as 65535.
  const long long cells =
      static_cast<long long>(std::abs(row2 - row1) + 1) * (std::abs(col2 - col1) + 1);
  if (FRecord->Data().size() < 8) return;
  SetWord(FRecord->Data(), 6, static_cast<std::uint16_t>(std::min<long long>(cells, 0xFFFF)));
}

std::string TXLSChartSerie::SerieName() const {
  if (FName == nullptr) throw ESpreadsheetXls(kNoData);
  // Only an AI marked as literal has its name in the SERIESTEXT behind it; any other is read as a
  // formula.
  if (FName->Data().size() < 2 || FName->Data()[1] != kReferenceLiteral) return Formula(FName);
  const TChartRecord* text = NextSibling(*FName);
  if (text == nullptr || text->Id() != kRecSeriesText || text->Data().size() < 4) return {};
  const std::vector<std::uint8_t>& data = text->Data();
  // Byte 2 is the character count, and the text starts at byte 3 with its flag byte. The quotes
  // added on return are what SetSerieName takes as the sign of a literal, so a name read here can
  // be set again unchanged.
  const std::string name = ssruntime::FlaggedCharsToStr(data.data() + 3, data.size() - 3, data[2]);
  return name.empty() ? name : "\"" + name + "\"";
}

void TXLSChartSerie::SetSerieName(const std::string& value) {
  // A leading quote decides: "\"Sales\"" is stored as the text Sales, while anything else, empty
  // included, goes through SetFormula.
  if (value.empty() || value.front() != '"') {
    SetFormula(FName, value);
    return;
  }
  if (FName == nullptr) throw ESpreadsheetXls(kNoData);
  std::string literal = value.substr(1);
  if (!literal.empty() && literal.back() == '"') literal.pop_back();
  // The limit and the stored count are in UTF-16 units, so a character outside the basic plane
  // counts as two.
  const std::u16string wide = platform::Utf8ToUtf16(literal);
  if (wide.size() > kMaxSeriesText)
    throw ESpreadsheetXls("A series name is at most " + std::to_string(kMaxSeriesText) +
                          " characters long");
  // Throws on an AI that is too short while the tree is still unchanged, before a SERIESTEXT might
  // be inserted.
  Word(*FName, 6);
  // The SERIESTEXT right after the name's AI, inserted there when another record (or none)
  // follows it.
  TChartRecord* text = NextSibling(*FName);
  if (text == nullptr || text->Id() != kRecSeriesText)
    text = &FRecord->Insert(FRecord->IndexOf(*FName) + 1, kRecSeriesText, {0, 0, 0});
  // Two leading bytes, the count, the flag byte and two bytes for each unit: "Sales" takes 14
  // bytes with 5 at offset 2.
  std::vector<std::uint8_t> data(4 + 2 * wide.size());
  data[2] = static_cast<std::uint8_t>(wide.size());
  ssruntime::StrToWideStrBuf(literal, data.data() + 3);
  text->Data() = std::move(data);
  // A literal name has no formula.
  std::vector<std::uint8_t>& ai = FName->Data();
  // Cutting the AI back to its header drops the tokens of an earlier formula; length and kind must
  // then be set to match.
  ai.resize(kAiHeaderSize);
  SetWord(ai, 6, 0);
  ai[1] = kReferenceLiteral;
}

// A DATAFORMAT with one or two children does not count as a default data point, although FDefault
// is set.
bool TXLSChartSerie::HasDefDataPoint() const {
  return FDefault != nullptr && FDefault->Record()->Count() > 2;
}

void TXLSChartSerie::SetHasDefDataPoint(bool value) {
  if (value == HasDefDataPoint()) return;
  // The default records are added to an existing DATAFORMAT; a series without one can not get them
  // here.
  if (FDefault == nullptr) throw ESpreadsheetXls(kNoData);
  TChartRecord& format = *FDefault->Record();
  if (value) {
    for (const TDefaultFormatRecord& record : DefaultDataPointFormat())
      format.Add(record.Id, record.Data);
  } else {
    // Runs backwards, so that a deletion does not shift the records still to be looked at.
    for (std::size_t index = format.Count(); index-- > 0;)
      if (IsDefaultFormatId(format.GetItems(index).Id())) format.Delete(index);
    // A DATAFORMAT must have children: one left without any goes too.
    if (format.Count() == 0) {
      // FDefault points into this record, so it is let go before the record is deleted.
      FDefault.reset();
      FRecord->Delete(FRecord->IndexOf(format));
    }
  }
  // The pointers to line, marker, area and AI records date from before the change, so they are all
  // looked up again.
  Bind();
}

TChartRecord* TXLSChartSerie::GeometryRecord() const {
  if (FDefault == nullptr) return nullptr;
  TChartRecord& format = *FDefault->Record();
  // The shape counts only as the first child and with its two bytes present. Without it Geomtery()
  // reports the default and SetGeomtery does nothing.
  if (format.Count() == 0 || format.GetItems(0).Id() != kRecBarShape) return nullptr;
  TChartRecord& shape = format.GetItems(0);
  return shape.Data().size() >= 2 ? &shape : nullptr;
}

TSerieItemGeomtery TXLSChartSerie::Geomtery() const {
  const TChartRecord* shape = GeometryRecord();
  if (shape == nullptr) return sigDefault;
  // The low byte is 1 for the round shapes. The high byte is 1 for those ending in a point and 2
  // for the chopped ones, so 0x0201 is the chopped cone. An unlisted value reads as the default.
  switch (Word(*shape, 0)) {
    case 0x0001:
      return sigCylinder;
    case 0x0100:
      return sigPyramid;
    case 0x0200:
      return sigChoppedPyramid;
    case 0x0101:
      return sigCone;
    case 0x0201:
      return sigChoppedCone;
    default:
      return sigDefault;
  }
}

void TXLSChartSerie::SetGeomtery(TSerieItemGeomtery value) {
  // Indexed by the enumeration's value, so the order must follow it; the test against sigLast
  // keeps the index inside.
  static constexpr std::uint16_t kStored[] = {0x0000, 0x0001, 0x0100, 0x0200, 0x0101, 0x0201};
  TChartRecord* shape = GeometryRecord();
  if (shape == nullptr || value >= sigLast) return;
  SetWord(shape->Data(), 0, kStored[value]);
}

// --- The chart -------------------------------------------------------------------------------

struct TChartBinding::TBound {
  std::unique_ptr<TChartText> DefaultTextA;
  std::unique_ptr<TChartText> DefaultTextB;
  std::vector<std::unique_ptr<TXLSChartSerie>> Series;
  std::unique_ptr<TChartPlotArea> PlotArea;
  std::vector<std::unique_ptr<TChartLabel>> Labels;
  std::unique_ptr<TPaintFrame> Frame;
  TChartRecord* ShtProps = nullptr;
};

TChartBinding::TChartBinding(TChartRecord& root, TFormulaHandler* handler)
    : FRoot(root), FHandler(handler) {}

TChartBinding::~TChartBinding() = default;

bool TChartBinding::TryBind() {
  // The outcome is kept for as long as the tree's generation stays the same, a failure as well as
  // a success, so a damaged chart is not read again on each access.
  if (FGeneration == FRoot.Generation() && (FBound || !FError.empty())) return FBound != nullptr;
  // Objects handed out earlier end here: once the generation has changed, the next access binds
  // anew, and pointers from before it must not be kept.
  FBound.reset();
  FError.clear();
  FGeneration = FRoot.Generation();
  auto bound = std::make_unique<TBound>();
  try {
    // A chart whose substream ends inside a block is damaged: changes to it could land after
    // its EOF, so it stays unbound and is written back as read.
    if (FRoot.EndsInsideABlock()) throw ESpreadsheetXls("The chart's records end inside a block");
    TChartRecord* level = &FRoot;
    // If the root begins with a BOF, the records wanted are children of its CHART record;
    // otherwise they are the root's own. A root with a BOF but no CHART binds successfully with
    // nothing in it.
    if (FRoot.Count() > 0 && FRoot.GetItems(0).Id() == kRecBof) level = Child(FRoot, kRecChart);
    for (std::size_t index = 0; level != nullptr && index < level->Count(); ++index) {
      TChartRecord& record = level->GetItems(index);
      switch (record.Id()) {
        case kRecSeries:
          bound->Series.push_back(std::make_unique<TXLSChartSerie>(record, FHandler));
          break;
        case kRecDefaultText: {
          if (index + 1 >= level->Count() || level->GetItems(index + 1).Id() != kRecText)
            throw ESpreadsheetXls("Excpected Chart record missing: TEXT");
          // The TEXT is consumed together with its DEFAULTTEXT, or the next round would take it
          // for a label. This holds for other numbers than 2 and 3 too, whose text is not kept.
          TChartRecord& text = level->GetItems(++index);
          const std::uint16_t which = Word(record, 0);
          if (which == 2 || which == 3) {
            auto& slot = which == 2 ? bound->DefaultTextA : bound->DefaultTextB;
            slot = std::make_unique<TChartText>();
            slot->Bind(text);
          }
          break;
        }
        case kRecText:
          bound->Labels.push_back(std::make_unique<TChartLabel>());
          bound->Labels.back()->Bind(record);
          break;
        case kRecFontX:
          // The record after a FONTX is stepped over as well and is not bound.
          ++index;
          break;
        case kRecFrame:
          bound->Frame = std::make_unique<TPaintFrame>();
          bound->Frame->Bind(record);
          break;
        case kRecAxisParent:
          bound->PlotArea = std::make_unique<TChartPlotArea>();
          bound->PlotArea->Bind(record);
          break;
        case kRecShtProps:
          bound->ShtProps = &record;
          break;
        default:
          break;
      }
    }
  } catch (const ssruntime::ESpreadsheet& error) {
    // The message is kept for Bound() to raise later. Only the library's own errors are turned
    // into a failed binding; others pass through to the caller.
    FError = error.what();
    return false;
  }
  FBound = std::move(bound);
  return true;
}

// Every accessor below goes through here, so the first one used does the binding, and each throws
// the stored message when the chart does not bind.
TChartBinding::TBound& TChartBinding::Bound() {
  if (!TryBind()) throw ESpreadsheetXls(FError);
  return *FBound;
}

// Null when the chart has no such text, which is different from a chart that does not bind: that
// one throws.
TChartText* TChartBinding::DefaultTextA() {
  return Bound().DefaultTextA.get();
}

TChartText* TChartBinding::DefaultTextB() {
  return Bound().DefaultTextB.get();
}

std::vector<std::unique_ptr<TXLSChartSerie>>& TChartBinding::Series() {
  return Bound().Series;
}

TChartPlotArea* TChartBinding::PlotArea() {
  return Bound().PlotArea.get();
}

std::vector<std::unique_ptr<TChartLabel>>& TChartBinding::Labels() {
  return Bound().Labels;
}

TPaintFrame* TChartBinding::Frame() {
  return Bound().Frame.get();
}

TChartSheetOptions TChartBinding::SheetOptions() {
  TChartRecord* props = Bound().ShtProps;
  if (props == nullptr) throw ESpreadsheetXls(kNoData);
  const std::uint16_t flags = Word(*props, 0);
  TChartSheetOptions options = 0;
  if ((flags & 0x2) != 0) options |= 1 << csoOnlyVisibleCells;
  if ((flags & 0x4) != 0) options |= 1 << csoDoNotSize;
  return options;
}

void TChartBinding::SetSheetOptions(TChartSheetOptions value) {
  TChartRecord* props = Bound().ShtProps;
  if (props == nullptr) throw ESpreadsheetXls(kNoData);
  // Only the two option bits are cleared, the others stay as read: with 0x000B stored and just
  // csoDoNotSize given, the result is 0x000D.
  std::uint16_t flags = Word(*props, 0) & ~0x6;
  if ((value & (1 << csoOnlyVisibleCells)) != 0) flags |= 0x2;
  if ((value & (1 << csoDoNotSize)) != 0) flags |= 0x4;
  SetWord(props->Data(), 0, flags);
}

// --- Embedded charts of a sheet --------------------------------------------------------------

TDrwChart::~TDrwChart() = default;

void TDrwChart::SetShape(TShape& shape) {
  // The kind of shape is tested before the base class takes it, so a refused shape changes nothing
  // here. The new binding reads no records until it is first used.
  auto* companion = dynamic_cast<TShapeOutsideMsoChart*>(shape.Companion.get());
  if (companion == nullptr) throw ESpreadsheetXls("Shape is not a chart");
  TDrwAnchor::SetShape(shape);
  FBinding = std::make_unique<TChartBinding>(companion->Root(), FHandler);
}

TChartBinding& TDrwChart::Chart() const {
  if (!FBinding) throw ESpreadsheetXls("Chart has no shape");
  return *FBinding;
}

// Charts enter the list only through AddRead, from shapes that were read.
TDrwChart& TDrwCharts::Add() {
  throw ESpreadsheetXls("Charts can not be added to an xls sheet");
}

TDrwChart& TDrwCharts::AddRead(TShape& shape) {
  auto item = std::make_unique<TDrwChart>(FOwner, FNextId);
  item->FName = "Chart " + std::to_string(FNextId);
  // The handler has to be set before SetShape, which passes it on to the chart's binding.
  item->FHandler = FHandler;
  item->SetShape(shape);
  // The number is used up and the item listed only after SetShape has succeeded, so a shape that
  // is refused leaves no gap in the ids.
  ++FNextId;
  FItems.push_back(std::move(item));
  return *FItems.back();
}

void TDrwCharts::AddShapes(TShape& shape) {
  // Goes down into groups first, so charts inside a group are numbered before the shapes that
  // follow the group.
  for (const auto& child : shape.Children) AddShapes(*child);
  if (shape.Companion && shape.Companion->Kind() == sokChart) AddRead(shape);
}

void TDrwCharts::ShapesRead(TEscherDrawing& drawing) {
  // The charts of an earlier read are dropped, and with them their bindings, before the drawing's
  // shapes are walked from the root.
  FItems.clear();
  AddShapes(drawing.Root());
}

}  // namespace ssxls
