// The xls engine's part of the workbook component: its state for .xls workbooks. A program
// that reads or writes .xls files calls RegisterXlsEngine once from its main (a registration
// by a static object could be dropped by the linker with the unit that holds it).
#pragma once

namespace ssxls {

void RegisterXlsEngine();

}  // namespace ssxls
