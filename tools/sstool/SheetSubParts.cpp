// The comments, table, chartsheet, dialogsheet and external-link part kinds of `sstool part` and
// `sstool package`.
#include "spreadsheet/runtime/xpgPFragment.h"
#include "spreadsheet/spreadsheetml/xpgParseXLinks.h"
#include "spreadsheet/spreadsheetml/xpgParserXLSX.h"
#include "tools/sstool/PartKinds.h"

#include <typeinfo>

namespace {

namespace xlsx = spreadsheetml::xpgParserXLSX;
namespace xlinks = spreadsheetml::xpgParseXLinks;
using ssruntime::TStream;
using ssruntime::TXpgPErrors;

// The comments stream through the list's one item: kept as they are read, replayed as the list
// is written.
void RewriteComments(TStream& in, TStream& out, const TXpgPErrors::TErrorEvent& report) {
  const auto& unit = xlsx::UnitInfo();
  ssruntime::TXPGKeptItems kept(unit, *unit.FindClass("CT_Comment"));
  xlsx::TXPGDocXLSX doc;
  doc.Errors().SetOnError(report);
  auto& list = doc.GetComments().CommentList();
  list.SetOnReadItem([&](xlsx::TCT_Comment& item) { kept.Keep(item); });
  doc.LoadFromStream(in);
  list.SetOnReadItem(nullptr);
  list.SetOnWriteItem([&](xlsx::TCT_Comment* item, bool& more) { kept.Replay(item, more); });
  doc.SaveToStream(out, typeid(xlsx::TCT_Comments));
}

// A part whose document element is of the root class.
template <typename TRoot>
void RewriteRoot(TStream& in, TStream& out, const TXpgPErrors::TErrorEvent& report) {
  xlsx::TXPGDocXLSX doc;
  doc.Errors().SetOnError(report);
  doc.LoadFromStream(in);
  doc.SaveToStream(out, typeid(TRoot));
}

void RewriteExternalLink(TStream& in, TStream& out, const TXpgPErrors::TErrorEvent& report) {
  xlinks::TXPGDocXLink doc;
  doc.Errors().SetOnError(report);
  doc.LoadFromStream(in);
  doc.SaveToStream(out);
}

const bool registeredComments = sstool::RegisterPartKind("comments", RewriteComments);
const bool registeredTable = sstool::RegisterPartKind("table", RewriteRoot<xlsx::TCT_Table>);
const bool registeredChartsheet =
    sstool::RegisterPartKind("chartsheet", RewriteRoot<xlsx::TCT_Chartsheet>);
const bool registeredDialogsheet =
    sstool::RegisterPartKind("dialogsheet", RewriteRoot<xlsx::TCT_Dialogsheet>);
const bool registeredExternalLink = sstool::RegisterPartKind("externalLink", RewriteExternalLink);

}  // namespace
