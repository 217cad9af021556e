// sstool xls charts F prints one JSON array, one object per chart in sheet order (embedded
// charts of each worksheet, then the chart sheets):
//   {"sheet": S, "kind": "embedded" | "sheet",
//    "series": [{"name": N, "values": V, "categories": C}, ...]}
// Each of N, V, C is the formula text of the series' AI record of that kind, a literal name in
// double quotes, or null when the series has none. The series come from the chart objects; a
// chart whose records do not bind to them is listed from its raw records, with the reason on
// standard error.
#include "tools/sstool/XlsCharts.h"

#include "platform/Utf16.h"
#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/runtime/XLSFormula5.h"
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"
#include "spreadsheet/xls/drawing/ChartObjects.h"
#include "spreadsheet/xls/drawing/EscherDrawing.h"
#include "tools/sstool/JsonText.h"

#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace sstool {

namespace {

constexpr std::uint16_t kSeries = 0x1003;
constexpr std::uint16_t kAi = 0x1051;
constexpr std::uint16_t kSeriesText = 0x100D;
constexpr std::uint8_t kReferenceLiteral = 1;

std::uint16_t Word(const std::vector<std::uint8_t>& data, std::size_t at) {
  return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
}

class TChartLister {
 public:
  explicit TChartLister(sscore::TTessaroon5& component) : FComponent(component) {}

  void Chart(const std::string& sheet, const char* kind, ssxls::TChartBinding& chart) {
    std::cout << (FFirst ? "" : ",\n") << "{\"sheet\": " << JsonString(sheet) << ", \"kind\": \""
              << kind << "\", \"series\": [";
    FFirst = false;
    bool first = true;
    if (chart.TryBind()) {
      for (const auto& series : chart.Series()) {
        std::cout << (first ? "" : ", ");
        first = false;
        Series(*series);
      }
    } else {
      std::cerr << "sstool: a chart of \"" << sheet
                << "\" is listed from its records: " << chart.BindError() << '\n';
      Walk(chart.Rec(), first);
    }
    std::cout << "]}";
  }

 private:
  static std::string Put(const std::optional<std::string>& text) {
    return text ? JsonString(*text) : std::string("null");
  }

  // A property the series lacks (or that holds no formula) is null.
  template <class TGetter>
  static std::optional<std::string> Text(TGetter getter) {
    try {
      std::string text = getter();
      if (!text.empty()) return text;
    } catch (const ssxls::ESpreadsheetXls&) {
    }
    return std::nullopt;
  }

  void Series(const ssxls::TXLSChartSerie& series) {
    std::cout << "{\"name\": " << Put(Text([&] { return series.SerieName(); }))
              << ", \"values\": " << Put(Text([&] { return series.Values(); }))
              << ", \"categories\": " << Put(Text([&] { return series.Category(); })) << '}';
  }

  void Walk(const ssxls::TChartRecord& record, bool& first) {
    for (std::size_t index = 0; index < record.Count(); ++index) {
      const ssxls::TChartRecord& child = record.GetItems(index);
      if (child.Id() == kSeries) {
        std::cout << (first ? "" : ", ");
        first = false;
        Series(child);
      } else {
        Walk(child, first);
      }
    }
  }

  void Series(const ssxls::TChartRecord& series) {
    std::optional<std::string> texts[3];
    for (std::size_t index = 0; index < series.Count(); ++index) {
      const ssxls::TChartRecord& ai = series.GetItems(index);
      if (ai.Id() != kAi || ai.Data().size() < 8 || ai.Data()[0] > 2) continue;
      const std::vector<std::uint8_t>& data = ai.Data();
      std::optional<std::string>& text = texts[data[0]];
      if (data[1] == kReferenceLiteral) {
        if (index + 1 < series.Count() && series.GetItems(index + 1).Id() == kSeriesText)
          text = Literal(series.GetItems(index + 1).Data());
        continue;
      }
      const std::size_t count = Word(data, 6);
      if (count == 0 || data.size() < 8 + count) continue;
      std::vector<std::uint8_t> code{0xFF};
      code.insert(code.end(), data.begin() + 8, data.begin() + 8 + static_cast<long>(count));
      text = FComponent.GetFormulaHandler().DecodeFormula(nullptr, 0, code, false);
    }
    std::cout << "{\"name\": " << Put(texts[0]) << ", \"values\": " << Put(texts[1])
              << ", \"categories\": " << Put(texts[2]) << '}';
  }

  // SERIESTEXT: id u16, length u8, flag u8 (1: UTF-16), the characters.
  static std::optional<std::string> Literal(const std::vector<std::uint8_t>& data) {
    if (data.size() < 4) return std::nullopt;
    const std::size_t length = data[2];
    const bool wide = (data[3] & 1) != 0;
    std::u16string text;
    for (std::size_t at = 4, taken = 0; taken < length && at + (wide ? 1 : 0) < data.size();
         ++taken, at += wide ? 2 : 1)
      text.push_back(wide ? static_cast<char16_t>(Word(data, at)) : data[at]);
    if (text.empty()) return std::string();
    return "\"" + platform::Utf16ToUtf8(text) + "\"";
  }

  sscore::TTessaroon5& FComponent;
  bool FFirst = true;
};

}  // namespace

int XlsCharts(const std::string& fileName) {
  sscore::TTessaroon5 component;
  ssxls::TBIFF5 document(component.GetManager());
  document.SetFileName(fileName);
  document.LoadFromFile();
  TChartLister lister(component);
  std::cout << '[';
  for (int index = 0; index < document.Sheets().Count(); ++index) {
    const ssxls::TSheet& sheet = document.Sheets().GetSheet(index);
    for (int item = 0; item < sheet.Charts.Count(); ++item)
      lister.Chart(sheet.Name, "embedded", sheet.Charts.GetDrwChart(item).Chart());
  }
  for (const auto& chart : document.ChartSheets()) {
    if (!chart->IsChart()) continue;
    ssxls::TChartBinding binding(chart->Root, &document.FormulaHandler());
    lister.Chart(chart->Name, "sheet", binding);
  }
  std::cout << "]\n";
  return 0;
}

}  // namespace sstool
