// Moves content the model does not model between an element of a part's document and the
// model's kept XML (TXc12KeptXml).
#pragma once

#include "spreadsheet/core/model/Xc12KeptXml5.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ssruntime {
class TStringXpgList;
class TXPGBase;
}  // namespace ssruntime

namespace sscore {

class TXc12FileData;

// Keeps element, read into an object of class className ("CT_ExtensionList"); an element that
// was not in the file keeps nothing. The element is left as it was read.
void KeepElement(const ssruntime::TXPGBase& element, std::string_view className,
                 TXc12KeptXml& kept);
// Keeps an extension list as KeepElement does; one that names a differential format by index
// is not kept (the write renumbers them): false, kept left empty.
bool KeepExtensions(const ssruntime::TXPGBase& list, TXc12KeptXml& kept);
// Keeps what a holder of elements of other namespaces (the workbook's or a worksheet's, made by
// the element's own hook while reading) holds; empty for none.
void KeepHeld(const ssruntime::TXPGBase* holder, TXc12KeptXml& kept);
// The relationship ids kept content names (r:id, r:embed, r:link, r:pict), each once.
std::vector<std::string> KeptRelationshipIds(const TXc12KeptXml& kept);
// Tells the file data that kept content under the sheet of sheetRelId (empty: the workbook
// part) names its relationship ids: a relationship among them to a part the package lacks is
// kept with it.
void NameKeptRelationships(TXc12FileData& data, std::string_view sheetRelId,
                           const TXc12KeptXml& kept);
// Kept content naming its relationships by the ids of renumbered (read id, written id); an id
// not among them stays.
std::string WithRelationshipIds(const std::string& xml,
                                const std::vector<std::pair<std::string, std::string>>& renumbered);
// Reads what was kept into element (cleared before); nothing when kept is empty.
void RestoreElement(const TXc12KeptXml& kept, ssruntime::TXPGBase& element);

// The declarations of a document element other than those the writer makes itself (the main
// namespace and r).
TXc12KeptDeclarations KeepDeclarations(const ssruntime::TStringXpgList& namespaces);
// Adds the kept declarations whose prefix the list does not declare yet.
void RestoreDeclarations(const TXc12KeptDeclarations& kept, ssruntime::TStringXpgList& namespaces);

}  // namespace sscore
