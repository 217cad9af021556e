// Record ids, flags and defaults shared by the reader and the writer of the sheet settings.
#pragma once

#include "spreadsheet/core/model/Xc12DataWorksheet5.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace ssxls {

constexpr std::uint16_t kRecIdHEADER = 0x0014;
constexpr std::uint16_t kRecIdFOOTER = 0x0015;
constexpr std::uint16_t kRecIdVERTICALPAGEBREAKS = 0x001A;
constexpr std::uint16_t kRecIdHORIZONTALPAGEBREAKS = 0x001B;
constexpr std::uint16_t kRecIdSELECTION = 0x001D;
constexpr std::uint16_t kRecIdLEFTMARGIN = 0x0026;
constexpr std::uint16_t kRecIdRIGHTMARGIN = 0x0027;
constexpr std::uint16_t kRecIdTOPMARGIN = 0x0028;
constexpr std::uint16_t kRecIdBOTTOMMARGIN = 0x0029;
constexpr std::uint16_t kRecIdPANE = 0x0041;
constexpr std::uint16_t kRecIdOBJPROTECT = 0x0063;
constexpr std::uint16_t kRecIdSCENPROTECT = 0x00DD;
// A shared-feature header (FEATHDR); the kind kFeatureProtection is SHEETPROTECTION.
constexpr std::uint16_t kRecIdFEATHDR = 0x0867;
constexpr std::uint16_t kFeatureProtection = 2;
constexpr std::size_t kFeatureKindAt = 12;      // after the 12-byte future-record header
constexpr std::size_t kProtectionFlagsAt = 19;  // after the kind, a byte and the data size
constexpr std::size_t kSheetProtectionSize = 23;
constexpr std::size_t kFirstOptionBit = 2;  // after the bits of objects and scenarios
constexpr std::uint16_t kRecIdHLINK = 0x01B8;
constexpr std::uint16_t kRecIdHLINKTOOLTIP = 0x0800;

// The model's protection settings in the order of the bits of SHEETPROTECTION (objects,
// scenarios, format cells, ..., select unlocked cells).
inline std::array<bool sscore::TXc12SheetProtection::*, 15> SheetProtectionFields() {
  using P = sscore::TXc12SheetProtection;
  return {&P::Objects,       &P::Scenarios,     &P::FormatCells,        &P::FormatColumns,
          &P::FormatRows,    &P::InsertColumns, &P::InsertRows,         &P::InsertHyperlinks,
          &P::DeleteColumns, &P::DeleteRows,    &P::SelectLockedCells,  &P::Sort,
          &P::AutoFilter,    &P::PivotTables,   &P::SelectUnlockedCells};
}

// Margins, in inches, of a sheet whose file holds no margin records.
constexpr double kXlsDefaultSideMargin = 0.75;
constexpr double kXlsDefaultTopMargin = 1.0;
constexpr double kXlsDefaultHeaderMargin = 0.5;
constexpr std::uint32_t kXlsMaxColumn = 255;
constexpr std::uint32_t kXlsMaxRowIndex = 65535;

// Hyperlink flags and the class ids of the link and of its monikers.
constexpr std::uint32_t kHlinkHasMoniker = 0x0001;
constexpr std::uint32_t kHlinkAbsolute = 0x0002;
constexpr std::uint32_t kHlinkSiteDisplay = 0x0004;
constexpr std::uint32_t kHlinkHasLocation = 0x0008;
constexpr std::uint32_t kHlinkHasDisplay = 0x0010;
constexpr std::uint32_t kHlinkHasFrame = 0x0080;
constexpr std::uint32_t kHlinkMonikerAsText = 0x0100;
inline constexpr std::uint8_t kStdLinkId[16] = {0xD0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                                0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
inline constexpr std::uint8_t kUrlMonikerId[16] = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                                   0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
inline constexpr std::uint8_t kFileMonikerId[16] = {0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                    0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

}  // namespace ssxls
