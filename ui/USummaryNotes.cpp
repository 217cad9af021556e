/*
 * Composes extra summary text for a session: one line naming the source tables when the source
 * options hold a list of them, and one telling what becomes of the Excel workbook and sheet.
 * SummaryNotes finds the concrete option types by dynamic_cast and leaves out a line whose type
 * does not match. ExcelNote looks at the disk, so its wording holds for the moment of the call.
 */
#include "ui/USummaryNotes.h"

#include "ui/UPageParts_p.h"

#include "conversion/UConvertSession.h"
#include "conversion/UConvertTypeOptions.h"
#include "conversion/UFileDestOptions.h"
#include "conversion/USourceSetOptions.h"
#include "exporters/UExcelExportOptions.h"
#include "spreadsheet/core/api/XLSSheetData5.h"

#include <QString>

#include <filesystem>
#include <string>
#include <vector>

namespace ui {

namespace {

// What a run does to the workbook and the sheet it names.
std::string ExcelNote(const conversion::TFileDestOptions& dest) {
  const auto* excel = dynamic_cast<const exporters::TExcelExportOptions*>(&dest.ExportOptions());
  if (excel == nullptr) return {};
  // The name as the workbook will hold it (a session file may name the sheet otherwise).
  const std::string written = sscore::CleanSheetName(excel->SheetName());
  std::string sheet = "\"" + written + "\"";
  if (written != excel->SheetName())
    sheet += " (named \"" + excel->SheetName() + "\" in the session, which a workbook cannot hold)";
  // With an error code exists() does not throw; a path that cannot be checked gives false and is
  // described as a new workbook.
  std::error_code error;
  if (!std::filesystem::exists(InDocuments(dest.GetDestFile()), error))
    return "Sheet " + sheet + " of a new workbook";
  // Tested before SaveType, which matters only when the existing file is kept. Any SaveType other
  // than "Replace", in whatever case, is described as appending.
  if (excel->ReplaceExistFile())
    return "Sheet " + sheet + " of a new workbook that replaces the existing file (kept as .bak)";
  if (QString::fromStdString(excel->SaveType()).compare("Replace", Qt::CaseInsensitive) == 0)
    return "Sheet " + sheet +
           " of the existing workbook: replaced when the workbook has it (its rows and "
           "formatting are lost), else added";
  return "Sheet " + sheet +
         " of the existing workbook: the rows are appended after its last row, or the sheet is "
         "added";
}

}  // namespace

std::string SummaryNotes(const conversion::TConvertSession& session) {
  std::vector<std::string> lines;
  const auto* many =
      dynamic_cast<const conversion::TNItemSourceSetOptions*>(&session.SourceSetOptions());
  if (many != nullptr && !many->GetItems().empty()) {
    // Two tables A and B give "Tables (2): A, B".
    std::string tables = "Tables (" + std::to_string(many->GetItems().size()) + "): ";
    for (std::size_t index = 0; index < many->GetItems().size(); ++index)
      tables += (index > 0 ? ", " : "") + many->GetItems()[index];
    lines.push_back(tables);
  }
  // A folder of workbooks makes each one anew.
  const auto* file =
      dynamic_cast<const conversion::TFileDestOptions*>(&session.DestSetOptions().DestOptions());
  if (file != nullptr && !session.ConvertTypeOptions().IsManyToMany()) {
    if (std::string note = ExcelNote(*file); !note.empty()) lines.push_back(std::move(note));
  }
  std::string text;
  // The separator goes before each line but the first, so the text never ends in CR LF.
  for (const std::string& line : lines) text += (text.empty() ? "" : "\r\n") + line;
  return text;
}

}  // namespace ui
