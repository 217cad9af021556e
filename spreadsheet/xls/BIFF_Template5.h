// The built-in empty workbook every new xls workbook starts from: one worksheet "Sheet1",
// Arial 10 fonts, number formats, cell formats and styles, made in code as a compound file
// with its workbook stream and two property sets.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace ssxls {

// The number formats every new workbook defines (index and format text); BIFF5 workbooks
// written from a read one get the same.
inline constexpr std::pair<int, std::string_view> kTemplateNumberFormats[] = {
    {5, "#,##0\\ \"kr\";\\-#,##0\\ \"kr\""},
    {6, "#,##0\\ \"kr\";[Red]\\-#,##0\\ \"kr\""},
    {7, "#,##0.00\\ \"kr\";\\-#,##0.00\\ \"kr\""},
    {8, "#,##0.00\\ \"kr\";[Red]\\-#,##0.00\\ \"kr\""},
    {42, "_-* #,##0\\ \"kr\"_-;\\-* #,##0\\ \"kr\"_-;_-* \"-\"\\ \"kr\"_-;_-@_-"},
    {41, "_-* #,##0\\ _k_r_-;\\-* #,##0\\ _k_r_-;_-* \"-\"\\ _k_r_-;_-@_-"},
    {44, "_-* #,##0.00\\ \"kr\"_-;\\-* #,##0.00\\ \"kr\"_-;_-* \"-\"??\\ \"kr\"_-;_-@_-"},
    {43, "_-* #,##0.00\\ _k_r_-;\\-* #,##0.00\\ _k_r_-;_-* \"-\"??\\ _k_r_-;_-@_-"}};

// The BIFF8 records of the workbook stream, padded with zeros to 4,096 bytes.
std::vector<std::uint8_t> TemplateWorkbookStream();
// The whole compound file (version 3): "Workbook", the summary information and the document
// summary information.
std::vector<std::uint8_t> TemplateFileBytes();

}  // namespace ssxls
