// The workbook-level content of an XLSX package, read and written by the reader and the writer:
// the workbook part's settings and defined names, the external-link parts, the pivot caches
// (definitions kept as DOMs with their records as bytes) and the connections part.
#pragma once

#include "spreadsheet/core/xlsx/XLSReadXLSX_p.h"
#include "spreadsheet/runtime/xpgPUtils.h"

#include <functional>
#include <string>

namespace spreadsheetml::xpgParserXLSX {
class TCT_Workbook;
}

namespace sscore {

class TXc12Manager;

// Notes content that the workbook would lose when written back.
using TNoteItem = std::function<void(const std::string& what)>;
// An XML error of a part (its name, the reader's message).
using TPartXmlError = std::function<void(const std::string& part, const std::string& message)>;

// XLSReadWorkbookParts5.cpp. Whether an XML error reports an element of another namespace
// (a prefixed name). In the workbook-level parts such elements are markup a reader may ignore
// (content of namespaces the file declares ignorable, alternate content such as the file's last
// path, revision pointers): dropped, they do not keep the workbook from being written back; the
// parts' own elements are all known.
bool IsForeignElementError(const std::string& message);
// The connections part, kept as a DOM.
void ReadConnectionsPart(TXc12Manager& manager);
// Hands the workbook part's defined names to the model while the part is parsed: bind before
// parsing, unbind after.
void BindDefinedNames(spreadsheetml::xpgParserXLSX::TCT_Workbook& root, TXc12Manager& manager,
                      const TSkipItem& skip);
void UnbindDefinedNames(spreadsheetml::xpgParserXLSX::TCT_Workbook& root);
// Everything else of the parsed workbook part but its sheet list: settings, views, external
// links and pivot caches. XML errors of the external-link parts go to onXmlError; what writing
// back would lose goes to note.
void ReadWorkbookParts(const spreadsheetml::xpgParserXLSX::TCT_Workbook& root,
                       TXc12Manager& manager, const TPartXmlError& onXmlError,
                       const TSkipItem& skip, const TNoteItem& note);

// XLSWriteWorkbookParts5.cpp. The kept connections part, when there is one.
void WriteConnectionsPart(TXc12Manager& manager);
// The workbook part's settings, pivot caches, external links and defined names; the pivot-cache
// and external-link parts are written as they are met. Call after the sheet list is filled.
void FillWorkbookParts(TXc12Manager& manager, spreadsheetml::xpgParserXLSX::TCT_Workbook& root);
// Unbinds the defined-name producer after the part is saved.
void EndWorkbookParts(spreadsheetml::xpgParserXLSX::TCT_Workbook& root);

}  // namespace sscore
