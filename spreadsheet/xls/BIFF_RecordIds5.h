// Identifiers of the BIFF records the xls engine names (MS-XLS record types), and the ids of
// the placeholders that stand in the record lists for blocks the writer generates. Placeholder
// ids have bit 15 set, which no record of a file has.
#pragma once

#include <cstdint>

namespace ssxls {

constexpr std::uint16_t kRecIdDIMENSIONS_BIFF2 = 0x0000;
constexpr std::uint16_t kRecIdBOF_BIFF2 = 0x0009;
constexpr std::uint16_t kRecIdEOF = 0x000A;
constexpr std::uint16_t kRecIdCALCCOUNT = 0x000C;
constexpr std::uint16_t kRecIdCALCMODE = 0x000D;
constexpr std::uint16_t kRecIdPRECISION = 0x000E;
constexpr std::uint16_t kRecIdREFMODE = 0x000F;
constexpr std::uint16_t kRecIdDELTA = 0x0010;
constexpr std::uint16_t kRecIdITERATION = 0x0011;
constexpr std::uint16_t kRecIdPROTECT = 0x0012;
constexpr std::uint16_t kRecIdPASSWORD = 0x0013;
constexpr std::uint16_t kRecIdWINDOWPROTECT = 0x0019;
constexpr std::uint16_t kRecIdDATEMODE = 0x0022;
constexpr std::uint16_t kRecIdPRINTHEADERS = 0x002A;
constexpr std::uint16_t kRecIdPRINTGRIDLINES = 0x002B;
constexpr std::uint16_t kRecIdFILEPASS = 0x002F;
constexpr std::uint16_t kRecIdCONTINUE = 0x003C;
constexpr std::uint16_t kRecIdWINDOW1 = 0x003D;
constexpr std::uint16_t kRecIdBACKUP = 0x0040;
constexpr std::uint16_t kRecIdCODEPAGE = 0x0042;
constexpr std::uint16_t kRecIdDEFCOLWIDTH = 0x0055;
constexpr std::uint16_t kRecIdWRITEACCESS = 0x005C;
constexpr std::uint16_t kRecIdSAVERECALC = 0x005F;
constexpr std::uint16_t kRecIdGUTS = 0x0080;
constexpr std::uint16_t kRecIdWSBOOL = 0x0081;
constexpr std::uint16_t kRecIdGRIDSET = 0x0082;
constexpr std::uint16_t kRecIdHCENTER = 0x0083;
constexpr std::uint16_t kRecIdVCENTER = 0x0084;
constexpr std::uint16_t kRecIdBOUNDSHEET = 0x0085;
constexpr std::uint16_t kRecIdCOUNTRY = 0x008C;
constexpr std::uint16_t kRecIdHIDEOBJ = 0x008D;
constexpr std::uint16_t kRecIdFNGROUPCOUNT = 0x009C;
constexpr std::uint16_t kRecIdSETUP = 0x00A1;
constexpr std::uint16_t kRecIdBOOKBOOL = 0x00DA;
constexpr std::uint16_t kRecIdMSODRAWINGGROUP = 0x00EB;
constexpr std::uint16_t kRecIdMSODRAWING = 0x00EC;
constexpr std::uint16_t kRecIdSST = 0x00FC;
constexpr std::uint16_t kRecIdTABID = 0x013D;
constexpr std::uint16_t kRecIdDSF = 0x0161;
constexpr std::uint16_t kRecIdPROT4REV = 0x01AF;
constexpr std::uint16_t kRecIdREFRESHALL = 0x01B7;
constexpr std::uint16_t kRecIdRECALCID = 0x01C1;
constexpr std::uint16_t kRecIdDIMENSIONS = 0x0200;
constexpr std::uint16_t kRecIdBOF_BIFF3 = 0x0209;
constexpr std::uint16_t kRecIdDEFAULTROWHEIGHT = 0x0225;
constexpr std::uint16_t kRecIdWINDOW2 = 0x023E;
constexpr std::uint16_t kRecIdBOF_BIFF4 = 0x0409;
constexpr std::uint16_t kRecIdBOF = 0x0809;  // BIFF5 and BIFF8
constexpr std::uint16_t kRecIdHFPICTURE = 0x0866;
constexpr std::uint16_t kRecIdGELFRAME = 0x1066;

// A BOF of any BIFF version. Only these four ids begin a substream; chart records such as
// 0x1009 share their low byte.
constexpr bool IsBofId(std::uint16_t id) {
  return id == 0x0009 || id == 0x0209 || id == 0x0409 || id == 0x0809;
}

// Globals placeholders.
constexpr std::uint16_t kPlaceFormats = 0x8001;  // fonts, formats, cell formats, styles, palette
constexpr std::uint16_t kPlaceSheets = 0x8002;   // BOUNDSHEET records
constexpr std::uint16_t kPlaceNames = 0x8003;    // external references and defined names
constexpr std::uint16_t kPlaceDrawingGroup = 0x8004;  // the Office Drawing group
constexpr std::uint16_t kPlaceSST = 0x8005;           // SST and EXTSST
// Sheet placeholders.
constexpr std::uint16_t kPlacePageBreaks = 0x8101;
constexpr std::uint16_t kPlaceHeaderFooter = 0x8102;
constexpr std::uint16_t kPlaceMargins = 0x8103;
constexpr std::uint16_t kPlaceColumns = 0x8104;
constexpr std::uint16_t kPlaceCells = 0x8105;    // ROW and cell records
constexpr std::uint16_t kPlaceObjects = 0x8106;  // drawing, selection, merged cells and the rest

}  // namespace ssxls
