// The SpreadsheetML part documents (style sheet, shared strings, comments, table, chartsheet,
// dialogsheet) and the external-link document, read and written as `sstool part` does: whatever
// they accept they write, and they read what they wrote. Unknown names go to the error sink.
#include "FuzzSupport.h"

#include "spreadsheet/runtime/xpgPFragment.h"
#include "spreadsheet/spreadsheetml/xpgParseXLinks.h"
#include "spreadsheet/spreadsheetml/xpgParserXLSX.h"

#include <typeinfo>

namespace {

namespace xlsx = spreadsheetml::xpgParserXLSX;
using ssruntime::TStream;

void Ignore(ssruntime::TXpgPErrors&) {}

void RewriteStyles(TStream& in, TStream& out) {
  xlsx::TXPGDocXLSX doc;
  doc.Errors().SetOnError(Ignore);
  doc.LoadFromStream(in);
  doc.SaveToStream(out, typeid(xlsx::TCT_Stylesheet));
}

void RewriteSharedStrings(TStream& in, TStream& out) {
  const auto& unit = xlsx::UnitInfo();
  ssruntime::TXPGKeptItems kept(unit, *unit.FindClass("CT_Rst"));
  xlsx::TXPGDocXLSX doc;
  doc.Errors().SetOnError(Ignore);
  doc.GetSst().SetOnReadItem([&](xlsx::TCT_Rst& item) { kept.Keep(item); });
  doc.LoadFromStream(in);
  doc.GetSst().SetOnReadItem(nullptr);
  doc.GetSst().SetOnWriteItem([&](xlsx::TCT_Rst* item, bool& more) { kept.Replay(item, more); });
  doc.SaveToStream(out, typeid(xlsx::TCT_Sst));
}

void RewriteComments(TStream& in, TStream& out) {
  const auto& unit = xlsx::UnitInfo();
  ssruntime::TXPGKeptItems kept(unit, *unit.FindClass("CT_Comment"));
  xlsx::TXPGDocXLSX doc;
  doc.Errors().SetOnError(Ignore);
  auto& list = doc.GetComments().CommentList();
  list.SetOnReadItem([&](xlsx::TCT_Comment& item) { kept.Keep(item); });
  doc.LoadFromStream(in);
  list.SetOnReadItem(nullptr);
  list.SetOnWriteItem([&](xlsx::TCT_Comment* item, bool& more) { kept.Replay(item, more); });
  doc.SaveToStream(out, typeid(xlsx::TCT_Comments));
}

template <typename TRoot>
void RewriteRoot(TStream& in, TStream& out) {
  xlsx::TXPGDocXLSX doc;
  doc.Errors().SetOnError(Ignore);
  doc.LoadFromStream(in);
  doc.SaveToStream(out, typeid(TRoot));
}

void RewriteExternalLink(TStream& in, TStream& out) {
  spreadsheetml::xpgParseXLinks::TXPGDocXLink doc;
  doc.Errors().SetOnError(Ignore);
  doc.LoadFromStream(in);
  doc.SaveToStream(out);
}

void Check(const char* kind, void (*rewrite)(TStream&, TStream&), const std::uint8_t* data,
           std::size_t size) {
  ssruntime::TMemoryStream first;
  try {
    fuzzing::TInputStream input(data, size);
    rewrite(input, first);
  } catch (const ssruntime::ESpreadsheet&) {
    return;  // refused with a message
  }
  const std::string written = first.ToString();
  ssruntime::TMemoryStream second;
  try {
    fuzzing::TInputStream again(reinterpret_cast<const std::uint8_t*>(written.data()),
                                written.size());
    rewrite(again, second);
  } catch (const ssruntime::ESpreadsheet& error) {
    fuzzing::Fail(std::string(kind) + " does not read its own output: " + error.what(), written);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Check("the style sheet", RewriteStyles, data, size);
  Check("the shared-string table", RewriteSharedStrings, data, size);
  Check("the comments", RewriteComments, data, size);
  Check("the table", RewriteRoot<xlsx::TCT_Table>, data, size);
  Check("the chartsheet", RewriteRoot<xlsx::TCT_Chartsheet>, data, size);
  Check("the dialogsheet", RewriteRoot<xlsx::TCT_Dialogsheet>, data, size);
  Check("the external link", RewriteExternalLink, data, size);
  return 0;
}
