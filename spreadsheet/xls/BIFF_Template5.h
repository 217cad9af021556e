// The built-in empty workbook every new xls workbook starts from: one worksheet "Sheet1",
// Arial 10 fonts, number formats, cell formats and styles, made in code as a compound file
// with its workbook stream and two property sets.
#pragma once

#include <cstdint>
#include <vector>

namespace ssxls {

// The BIFF8 records of the workbook stream, padded with zeros to 4,096 bytes.
std::vector<std::uint8_t> TemplateWorkbookStream();
// The whole compound file (version 3): "Workbook", the summary information and the document
// summary information.
std::vector<std::uint8_t> TemplateFileBytes();

}  // namespace ssxls
