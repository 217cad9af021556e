// Embedded charts of an xls sheet as objects: a thin view onto a chart's record tree. Binding
// walks the tree once and attaches small objects to the records they stand for (series, data
// points, axes, chart group, legend, frames, texts); a few settings are then read and changed in
// place, everything else stays in the raw records. A chart is bound when one of its objects is
// first asked for, never while a file is read or written; a chart whose records do not bind
// keeps them as they are and is written back unchanged.
#pragma once

#include "spreadsheet/xls/drawing/DrawingObjects.h"
#include "spreadsheet/xls/drawing/MSORecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sscore {
class TXc12Font;
}

namespace ssxls {

class TChartRecord;
class TFormulaHandler;
class TEscherDrawing;

// One record of the tree and what hangs below it.
class TRecordObject {
 public:
  virtual ~TRecordObject() = default;
  virtual void Bind(TChartRecord& record) { FRecord = &record; }
  TChartRecord* Record() const { return FRecord; }

 protected:
  TChartRecord* FRecord = nullptr;
};

// TEXT: its font is the workbook font its FONTX child names (null when it has none).
class TChartText : public TRecordObject {
 public:
  void Bind(TChartRecord& record) override;
  sscore::TXc12Font* Font() const { return FFont; }

 private:
  sscore::TXc12Font* FFont = nullptr;
};

class TLineFormat : public TRecordObject {};
class TAreaFormat : public TRecordObject {};
class TMarkerFormat : public TRecordObject {};
class TTickFormat : public TRecordObject {};
class TCatSerAxisScaling : public TRecordObject {};
class TValueAxisScaling : public TRecordObject {};
class TChart3D : public TRecordObject {};

// GELFRAME: the property table of its first OPT. The other drawing records of the frame (a
// further OPT, a tertiary table) are kept as they are and written after it.
class TGelFrame : public TRecordObject {
 public:
  // "First MSO record in Gelframe is not OPT"; records that overrun the data raise too.
  void Bind(TChartRecord& record) override;
  const TOPT& Properties() const { return FProperties; }
  // Sets or adds a simple property and rebuilds the record: the table first, then the other
  // drawing records of the frame in their order.
  void SetProperty(std::uint16_t id, std::int32_t value);

 private:
  void Rebuild();

  TOPT FProperties;
  std::vector<std::uint8_t> FBefore;  // records ahead of the first OPT (none in a valid frame)
  std::vector<std::uint8_t> FAfter;   // every record after the first OPT, as read
};

// FRAME: line format, area format, gel frame (each absent when the frame has none).
class TPaintFrame : public TRecordObject {
 public:
  void Bind(TChartRecord& record) override;
  TLineFormat* Line() const { return FLine.get(); }
  TAreaFormat* Area() const { return FArea.get(); }
  TGelFrame* GelFrame() const { return FGelFrame.get(); }

 private:
  std::unique_ptr<TLineFormat> FLine;
  std::unique_ptr<TAreaFormat> FArea;
  std::unique_ptr<TGelFrame> FGelFrame;
};

class TChartLegend : public TRecordObject {
 public:
  void Bind(TChartRecord& record) override;
  TPaintFrame* Frame() const { return FFrame.get(); }

 private:
  std::unique_ptr<TPaintFrame> FFrame;
};

class TChartAxis : public TRecordObject {
 public:
  void Bind(TChartRecord& record) override;
  TTickFormat* TickFormat() const { return FTickFormat.get(); }

 private:
  std::unique_ptr<TTickFormat> FTickFormat;
};

class TCategoryAxis : public TChartAxis {
 public:
  void Bind(TChartRecord& record) override;
  TCatSerAxisScaling* Scaling() const { return FScaling.get(); }

 private:
  std::unique_ptr<TCatSerAxisScaling> FScaling;
};

class TSerieAxis : public TCategoryAxis {};

class TValueAxis : public TChartAxis {
 public:
  void Bind(TChartRecord& record) override;
  TValueAxisScaling* Scaling() const { return FScaling.get(); }

 private:
  std::unique_ptr<TValueAxisScaling> FScaling;
};

// DATAFORMAT: one data point of a series (or every point, for the default one).
class TDataPoint {
 public:
  // "DATAFORMAT has no child records"
  void Bind(TChartRecord& record);
  TChartRecord* Record() const { return FRecord; }
  TLineFormat* Line() const { return FLine.get(); }
  TMarkerFormat* Marker() const { return FMarker.get(); }
  TAreaFormat* Area() const { return FArea.get(); }
  TChartRecord* PieFormat() const { return FPieFormat; }
  TChartRecord* Record100C() const { return FRecord100C; }

 private:
  TChartRecord* FRecord = nullptr;
  std::unique_ptr<TLineFormat> FLine;
  std::unique_ptr<TMarkerFormat> FMarker;
  std::unique_ptr<TAreaFormat> FArea;
  TChartRecord* FPieFormat = nullptr;
  TChartRecord* FRecord100C = nullptr;
};

// CHARTFORMAT: a chart group; its kind is the id of its first child.
class TChartStyle : public TRecordObject {
 public:
  void Bind(TChartRecord& record) override;
  std::uint16_t StyleId() const;
  TChartLegend* Legend() const { return FLegend.get(); }
  TChart3D* Chart3D() const { return F3D.get(); }
  TDataPoint* DefaultDataPoint() const { return FDefault.get(); }

 private:
  std::unique_ptr<TChartLegend> FLegend;
  std::unique_ptr<TChart3D> F3D;
  std::unique_ptr<TDataPoint> FDefault;
};

class TChartStyleBarColumn : public TChartStyle {};
class TChartStyleLine : public TChartStyle {};
class TChartStylePie : public TChartStyle {};
class TChartStyleArea : public TChartStyle {};
class TChartStyleScatter : public TChartStyle {};
class TChartStyleRadar : public TChartStyle {};
class TChartStyleSurface : public TChartStyle {};
class TChartStyleRadarArea : public TChartStyle {};
class TChartStyleBopPop : public TChartStyle {};

// AXISPARENT: the axes, the chart group and the frame of the plot area.
class TChartPlotArea : public TRecordObject {
 public:
  // "Unknown axis type %d", "Chart style record is missing", "Unknown chart style %.4X"
  void Bind(TChartRecord& record) override;
  TCategoryAxis* CategoryAxis() const { return FCategory.get(); }
  TValueAxis* ValueAxis() const { return FValue.get(); }
  TSerieAxis* SerieAxis() const { return FSerie.get(); }
  TChartStyle* Style() const { return FStyle.get(); }
  TPaintFrame* Frame() const { return FFrame.get(); }

 private:
  std::unique_ptr<TCategoryAxis> FCategory;
  std::unique_ptr<TValueAxis> FValue;
  std::unique_ptr<TSerieAxis> FSerie;
  std::unique_ptr<TChartStyle> FStyle;
  std::unique_ptr<TPaintFrame> FFrame;
};

// The bar shape of a series.
enum TSerieItemGeomtery : std::uint8_t {
  sigDefault,
  sigCylinder,
  sigPyramid,
  sigChoppedPyramid,
  sigCone,
  sigChoppedCone,
  sigLast
};

// SERIES: its formulas through its AI children, its data points.
class TXLSChartSerie {
 public:
  TXLSChartSerie(TChartRecord& record, TFormulaHandler* handler);

  TChartRecord& Record() const { return *FRecord; }
  // The formulas of the AI records of values, second values and categories; empty when the AI
  // holds no tokens. "Property has no data" when the series has no such AI.
  std::string Values() const { return Formula(FValues); }
  std::string Values2() const { return Formula(FValues2); }
  std::string Category() const { return Formula(FCategory); }
  // Setting Values to an area also sets the series' value count.
  void SetValues(const std::string& value);
  void SetValues2(const std::string& value) { SetFormula(FValues2, value); }
  void SetCategory(const std::string& value) { SetFormula(FCategory, value); }
  // A literal name reads in double quotes; setting a text that starts with a double quote
  // stores a literal (at most 255 characters), any other text a formula.
  std::string SerieName() const;
  void SetSerieName(const std::string& value);
  // The data points with a format of their own, and the default one (null when none).
  const std::vector<std::unique_ptr<TDataPoint>>& DataPoints() const { return FDataPoints; }
  TDataPoint* DefDataPoint() const { return FDefault.get(); }
  // The default data point carries its format records. Setting false removes them (and the
  // default data point with them when nothing else is left in it); setting true adds them.
  bool HasDefDataPoint() const;
  void SetHasDefDataPoint(bool value);
  // "Property has no data" when the default data point has no bar shape record.
  TSerieItemGeomtery Geomtery() const;
  void SetGeomtery(TSerieItemGeomtery value);

 private:
  void Bind();
  std::string Formula(TChartRecord* ai) const;
  void SetFormula(TChartRecord* ai, const std::string& value);
  TChartRecord* GeometryRecord() const;

  TChartRecord* FRecord;
  TFormulaHandler* FHandler;
  TChartRecord* FName = nullptr;
  TChartRecord* FValues = nullptr;
  TChartRecord* FCategory = nullptr;
  TChartRecord* FValues2 = nullptr;
  std::vector<std::unique_ptr<TDataPoint>> FDataPoints;
  std::unique_ptr<TDataPoint> FDefault;
};

// TEXT outside the default texts: a label with its SERIESTEXT, OBJECTLINK, POS and AI (each
// null when absent).
class TChartLabel : public TChartText {
 public:
  void Bind(TChartRecord& record) override;
  TChartRecord* SeriesText() const { return FSeriesText; }
  TChartRecord* ObjectLink() const { return FObjectLink; }
  TChartRecord* Pos() const { return FPos; }
  TChartRecord* Ai() const { return FAi; }

 private:
  TChartRecord* FSeriesText = nullptr;
  TChartRecord* FObjectLink = nullptr;
  TChartRecord* FPos = nullptr;
  TChartRecord* FAi = nullptr;
};

enum TChartSheetOption : std::uint8_t { csoOnlyVisibleCells, csoDoNotSize };
using TChartSheetOptions = std::uint8_t;  // bits of TChartSheetOption

// The objects of one chart's record tree. Binding happens on first use; a tree that does not
// bind (a structure these objects do not know) stays as it is, and asking for its objects
// raises the binding's message again.
class TChartBinding {
 public:
  TChartBinding(TChartRecord& root, TFormulaHandler* handler);
  ~TChartBinding();
  TChartBinding(const TChartBinding&) = delete;
  TChartBinding& operator=(const TChartBinding&) = delete;

  // Binds when not bound yet (again when the tree was read anew); false when it does not bind.
  bool TryBind();
  // Why the tree does not bind; empty when it does (or was not tried).
  const std::string& BindError() const { return FError; }

  TChartRecord& Rec() const { return FRoot; }
  // The objects below bind first; a tree that does not bind raises its message.
  TChartText* DefaultTextA();
  TChartText* DefaultTextB();
  std::vector<std::unique_ptr<TXLSChartSerie>>& Series();
  TChartPlotArea* PlotArea();
  std::vector<std::unique_ptr<TChartLabel>>& Labels();
  TPaintFrame* Frame();
  // "Property has no data" without a SHTPROPS record.
  TChartSheetOptions SheetOptions();
  void SetSheetOptions(TChartSheetOptions value);

 private:
  struct TBound;
  TBound& Bound();

  TChartRecord& FRoot;
  TFormulaHandler* FHandler;
  std::unique_ptr<TBound> FBound;
  std::uint64_t FGeneration = 0;
  std::string FError;
};

class TDrwCharts;

// An embedded chart: a client-anchored shape whose companion holds the chart's records.
class TDrwChart : public TDrwAnchor {
 public:
  TDrwChart(TDrawingObjects& owner, int id) : TDrwAnchor(owner, id) {}
  ~TDrwChart() override;
  // The binding follows the shape's chart records.
  void SetShape(TShape& shape) override;
  TChartBinding& Chart() const;
  TChartRecord& Rec() const { return Chart().Rec(); }

 private:
  friend class TDrwCharts;
  TFormulaHandler* FHandler = nullptr;
  std::unique_ptr<TChartBinding> FBinding;
};

// The embedded charts of a sheet, in drawing order (charts inside groups included).
class TDrwCharts {
 public:
  TDrwCharts(TDrawingObjects& owner, TFormulaHandler* handler = nullptr)
      : FOwner(owner), FHandler(handler) {}
  void SetFormulaHandler(TFormulaHandler* handler) { FHandler = handler; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TDrwChart& GetDrwChart(int index) const { return *FItems.at(static_cast<std::size_t>(index)); }
  // Charts are not made here yet: "Charts can not be added to an xls sheet".
  TDrwChart& Add();
  // An item for a chart shape read from a file (not bound until used).
  TDrwChart& AddRead(TShape& shape);
  void ShapesRead(TEscherDrawing& drawing);
  void Forget() { FItems.clear(); }

 private:
  void AddShapes(TShape& shape);

  TDrawingObjects& FOwner;
  TFormulaHandler* FHandler;
  std::vector<std::unique_ptr<TDrwChart>> FItems;
  int FNextId = 0;
};

}  // namespace ssxls
