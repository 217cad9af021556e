#include "spreadsheet/runtime/xpgPFragment.h"

namespace ssruntime {

namespace {

// Hands the first element to the object and keeps that element's name and declarations; what
// follows the document element is absorbed.
class TFragmentHolder : public TXPGBase {
 public:
  TFragmentHolder(TXPGBase& object, TXPGFragment& fragment)
      : TXPGBase(nullptr, 1, 0), FObject(object), FFragment(fragment) {}

  TXPGBase* HandleElement(TXPGReader& reader) override {
    if (FTaken) {
      reader.DropAttributes();
      return this;
    }
    FTaken = true;
    FFragment.Name = std::string(reader.GetQName());
    auto& raw = reader.Attributes();
    for (int i = 0; i < raw.Count(); ++i)
      if (XpgIsDeclaration(raw.GetAttributes(i))) FKept.Add(raw.GetAttributeText(i));
    FObject.SetAssignedBits(kXpgAvailable);
    return &FObject;
  }

  TStringXpgList& Kept() { return FKept; }

 private:
  TXPGBase& FObject;
  TXPGFragment& FFragment;
  TStringXpgList FKept;
  bool FTaken = false;
};

}  // namespace

TXPGFragment XpgReadFragment(TStream& stream, TXPGBase& object, TXpgPErrors& errors,
                             const std::vector<TXPGNamespace>& namespaces,
                             const TXPGReaderFactory& makeReader) {
  TXPGFragment fragment;
  TFragmentHolder holder(object, fragment);
  std::unique_ptr<TXPGReader> reader =
      makeReader ? makeReader(errors, holder) : std::make_unique<TXPGReader>(errors, holder);
  reader->SetNamespaces(namespaces);
  reader->SetKeptDeclarations(&holder.Kept());
  (void)reader->Parse(stream);
  for (int i = 0; i < holder.Kept().GetCount(); ++i)
    fragment.Declarations.push_back(holder.Kept().GetItems(i));
  return fragment;
}

void XpgWriteFragment(TStream& stream, TXPGBase& object, const TXPGClassInfo& info,
                      const TXPGFragment& fragment) {
  TXpgWriteXML writer;
  writer.BeginWrite(stream);
  std::string declarations;
  for (const auto& declaration : fragment.Declarations) declarations += declaration + "\r\n";
  if (!declarations.empty()) writer.AddRawAttributes(declarations);
  object.CheckAssigned();
  info.Write(object, writer, fragment.Name);
  writer.Flush();
}

void TXPGKeptItems::Keep(TXPGBase& item) {
  TMemoryStream stream;
  // The bits the read left are the container's business: keep them.
  const std::uint8_t bits = item.AssignedBits();
  XpgWriteFragment(stream, item, FInfo, TXPGFragment{"i", {}});
  item.SetAssignedBits(bits);
  FItems.push_back(stream.ToString());
}

void TXPGKeptItems::Replay(TXPGBase* item, bool& more) {
  more = FNext < FItems.size();
  if (item == nullptr || !more) return;
  TMemoryStream stream;
  const std::string& text = FItems[FNext++];
  stream.WriteBuffer(text.data(), text.size());
  stream.SetPosition(0);
  TXpgPErrors errors;  // the item was written by its own class: nothing to report
  (void)XpgReadFragment(stream, *item, errors, FUnit.Namespaces);
}

}  // namespace ssruntime
