// How a sheet prints: options, margins, page setup with its kept printer settings, header and
// footer, and page breaks. Sheets and custom sheet views each own a set. Fields follow the
// elements' attributes in schema order; the member initializers are the defaults a new sheet
// writes, and Reset() returns to them.
#pragma once

#include "spreadsheet/core/model/Xc12OwningList.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ssruntime {
class TMemoryStream;
class TStream;
}  // namespace ssruntime

namespace sscore {

class TXc12PrintOptions {
 public:
  void Reset() { *this = TXc12PrintOptions(); }

  bool HorizontalCentered = false;
  bool VerticalCentered = false;
  bool Headings = false;
  bool GridLines = false;
  bool GridLinesSet = true;
};

// Margins in inches.
class TXc12PageMargins {
 public:
  void Reset() { *this = TXc12PageMargins(); }

  double Left = 0.7;
  double Right = 0.7;
  double Top = 0.75;
  double Bottom = 0.75;
  double Header = 0.3;
  double Footer = 0.3;
};

// Page order, orientation, comment printing and error printing.
enum : std::uint8_t { kPageOrderDownThenOver = 0, kPageOrderOverThenDown = 1 };
enum : std::uint8_t {
  kOrientationDefault = 0,
  kOrientationPortrait = 1,
  kOrientationLandscape = 2
};
enum : std::uint8_t { kCellCommentsNone = 0, kCellCommentsAsDisplayed = 1, kCellCommentsAtEnd = 2 };
enum : std::uint8_t {
  kPrintErrorsDisplayed = 0,
  kPrintErrorsBlank = 1,
  kPrintErrorsDash = 2,
  kPrintErrorsNA = 3
};

class TXc12PageSetup {
 public:
  TXc12PageSetup();
  ~TXc12PageSetup();
  TXc12PageSetup(const TXc12PageSetup&) = delete;
  TXc12PageSetup& operator=(const TXc12PageSetup&) = delete;
  // The defaults; the printer settings are freed.
  void Reset();

  // Keeps a copy of the whole stream as the printer-settings part, replacing any earlier one;
  // the given stream is freed.
  void SetPrinterSettings(std::unique_ptr<ssruntime::TStream> stream);
  // The kept printer-settings part; null when none.
  ssruntime::TMemoryStream* PrinterSettings() const { return FPrinterSettings.get(); }

  std::uint32_t PaperSize = 0;  // 0: not set; the API sheet gives the manager's default
  std::uint32_t Scale = 100;
  std::uint32_t FirstPageNumber = 1;
  std::uint32_t FitToWidth = 1;
  std::uint32_t FitToHeight = 1;
  std::uint8_t PageOrder = kPageOrderDownThenOver;
  std::uint8_t Orientation = kOrientationDefault;
  bool UsePrinterDefaults = true;
  bool BlackAndWhite = false;
  bool Draft = false;
  std::uint8_t CellComments = kCellCommentsNone;
  bool UseFirstPageNumber = false;
  std::uint8_t Errors = kPrintErrorsDisplayed;
  std::uint32_t HorizontalDpi = 600;
  std::uint32_t VerticalDpi = 600;
  std::uint32_t Copies = 1;

 private:
  std::unique_ptr<ssruntime::TMemoryStream> FPrinterSettings;
};

// The texts are stored as an XLSX part carries them (see TXc12Manager::EscapeText).
class TXc12HeaderFooter {
 public:
  void Reset() { *this = TXc12HeaderFooter(); }

  bool DifferentOddEven = false;
  bool DifferentFirst = false;
  bool ScaleWithDoc = true;
  bool AlignWithMargins = true;
  std::string OddHeader;
  std::string OddFooter;
  std::string EvenHeader;
  std::string EvenFooter;
  std::string FirstHeader;
  std::string FirstFooter;
};

class TXc12Break {
 public:
  std::uint32_t Id = 0;
  std::uint32_t Min = 0;
  std::uint32_t Max = 0;
  bool Man = false;
  bool Pt = false;
};

using TXc12PageBreaks = TXc12OwningList<TXc12Break>;

}  // namespace sscore
