// The hand-written member of the external-link classes: a book's relationship id.
#include "spreadsheet/spreadsheetml/xpgParseXLinks.h"

namespace spreadsheetml::xpgParseXLinks {

// Only an attribute named exactly r:id is the id; the others (declarations among them) pass
// without a report.
void TCT_ExternalBook::ReadRelationshipId(ssruntime::TXpgXMLAttributeList& attributes) {
  for (int i = 0; i < attributes.Count(); ++i)
    if (attributes.GetAttributes(i) == "r:id") FId = attributes.GetValues(i);
}

}  // namespace spreadsheetml::xpgParseXLinks
