// The xls engine's part of the workbook component: its state for .xls workbooks. A program
// that reads or writes .xls files calls RegisterXlsEngine once from its main (a registration
// by a static object could be dropped by the linker with the unit that holds it).
#pragma once

namespace sscore {
class TTessaroon5;
}

namespace ssxls {

class TBIFF5;

void RegisterXlsEngine();
// The xls document of a component in the xls state; null in the xlsx state.
TBIFF5* XlsDocument(sscore::TTessaroon5& component);

}  // namespace ssxls
