#include "spreadsheet/runtime/xpgPSimpleDOM.h"

#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/xpgPUtils.h"

#include "platform/XmlName.h"

namespace ssruntime {

namespace {

constexpr std::size_t kMaxDepth = 10'000;

// The runtime's trim: blanks and control characters at both ends.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

TXpgDOMAttribute* TXpgDOMAttributes::Find(std::string_view name) {
  for (auto& item : FItems)
    if (item.Name == name) return &item;
  return nullptr;
}

const TXpgDOMAttribute* TXpgDOMAttributes::Find(std::string_view name) const {
  for (const auto& item : FItems)
    if (item.Name == name) return &item;
  return nullptr;
}

std::string TXpgDOMAttributes::GetValue(std::string_view name) const {
  const auto* item = Find(name);
  return item ? item->Value : std::string();
}

int TXpgDOMAttributes::GetIntDef(std::string_view name, int defaultValue) const {
  const auto* item = Find(name);
  if (!item) return defaultValue;
  std::int32_t value = 0;
  return TryXmlStrToInt(item->Value, value) ? value : 0;
}

void TXpgDOMAttributes::SetInt(std::string_view name, int value) {
  if (auto* item = Find(name)) {
    item->Value = std::to_string(value);
    return;
  }
  AddInt(name, value);
}

std::unique_ptr<TXpgDOMNode> TXpgDOMNode::CreateNode(TXpgDOMNode* parent) const {
  return std::make_unique<TXpgDOMNode>(parent);
}

TXpgDOMNode& TXpgDOMNode::AddChild(std::string_view name) {
  auto& child = *FChildren.emplace_back(CreateNode(this));
  child.FName = std::string(name);
  return child;
}

TXpgDOMNode& TXpgDOMNode::AddNode(std::unique_ptr<TXpgDOMNode> node) {
  node->FParent = this;
  return *FChildren.emplace_back(std::move(node));
}

std::unique_ptr<TXpgDOMNode> TXpgDOMNode::Extract(int index) {
  if (index < 0 || index >= Count())
    throw EXpgError("List index out of bounds (" + std::to_string(index) + ")");
  const auto position = FChildren.begin() + static_cast<std::ptrdiff_t>(index);
  std::unique_ptr<TXpgDOMNode> node = std::move(*position);
  FChildren.erase(position);
  node->FParent = nullptr;  // the former parent may go away before the node does
  return node;
}

std::unique_ptr<TXpgDOMNode> TXpgDOMNode::Clone() const {
  auto copy = CreateNode(nullptr);
  copy->FName = FName;
  copy->FText = FText;
  copy->FAttributes.Assign(FAttributes);
  for (const auto& child : FChildren) copy->AddNode(child->Clone());
  return copy;
}

TXpgDOMNode* TXpgDOMNode::FindNode(std::string_view path, bool mustExist) {
  const std::size_t slash = path.find('/');
  const std::string_view head = path.substr(0, slash);
  for (const auto& child : FChildren) {
    if (child->FName != head) continue;
    if (slash == std::string_view::npos) return child.get();
    return child->FindNode(path.substr(slash + 1), mustExist);
  }
  if (!mustExist) return nullptr;
  throw EXpgError("XML error: Can not find expected node \"" + std::string(path) + "\"");
}

TXpgSimpleDOM::TXpgSimpleDOM() : FRoot(std::make_unique<TXpgDOMNode>(nullptr)) {
  FRoot->SetName("__ROOT__");
}

TXpgSimpleDOM::~TXpgSimpleDOM() = default;

std::unique_ptr<TXpgDOMNode> TXpgSimpleDOM::CreateNode() {
  return std::make_unique<TXpgDOMNode>(nullptr);
}

TXpgSimpleDOM& TXpgSimpleDOM::Clear() {
  TXpgReadXML::Clear();
  FStack.clear();
  FRoot->ClearChildren();
  return *this;
}

std::int64_t TXpgSimpleDOM::Parse(TStream& stream) {
  return ParseWith(stream, false);
}

std::int64_t TXpgSimpleDOM::ParseGeneral(TStream& stream) {
  return ParseWith(stream, true);
}

std::int64_t TXpgSimpleDOM::ParseWith(TStream& stream, bool general) {
  Clear();
  FStack.push_back(FRoot.get());
  struct TUnwind {
    std::vector<TXpgDOMNode*>& Stack;
    ~TUnwind() { Stack.clear(); }
  } unwind{FStack};
  return general ? TXpgReadXML::ParseGeneral(stream) : TXpgReadXML::Parse(stream);
}

void TXpgSimpleDOM::BeginTag() {
  // Copying and writing the tree recurse once per level; a hostile depth must not exhaust the
  // call stack.
  if (FStack.size() > kMaxDepth)
    throw EXpgError("XML error: elements nested deeper than " + std::to_string(kMaxDepth) +
                    " levels");
  // The reader takes any bytes up to a blank, '/' or '>' for a name; the tree is written back,
  // so a name no XML reader accepts (b'c, x"y, b<c) is refused here.
  const std::string_view name = GetQName();
  if (!platform::IsXmlQualifiedName(name))
    throw EXpgError("XML error: \"" + std::string(name) + "\" is not a valid element name");
  for (int i = 0; i < Attributes().Count(); ++i) {
    if (!platform::IsXmlQualifiedName(Attributes().GetAttributes(i)))
      throw EXpgError("XML error: \"" + std::string(Attributes().GetAttributes(i)) +
                      "\" is not a valid attribute name in element \"" + std::string(name) + "\"");
  }
  auto& node = FStack.back()->AddChild(name);
  if (HasText()) node.SetText(std::string(Trim(GetText())));
  for (int i = 0; i < Attributes().Count(); ++i)
    node.AddAttribute(Attributes().GetAttributes(i),
                      XmlNormalizeLineBreaks(Attributes().GetValues(i)));
  FStack.push_back(&node);
}

void TXpgSimpleDOM::EndTag() {
  // A stray end tag must not take the root off the stack.
  if (FStack.size() > 1) FStack.pop_back();
}

void TXpgSimpleDOM::LoadFromString(std::string_view text) {
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), text.size());
  stream.SetPosition(0);
  (void)Parse(stream);
}

void TXpgSimpleDOM::SaveToStream(TStream& stream) {
  TXpgWriteXML writer;
  writer.BeginWrite(stream);
  if (FRoot->Count() > 0) WriteNode(writer, FRoot->GetItems(0));
  writer.Flush();
}

void TXpgSimpleDOM::WriteNode(TXpgWriteXML& writer, const TXpgDOMNode& node) {
  for (int i = 0; i < node.Attributes().Count(); ++i) {
    const auto& attribute = node.Attributes().GetItems(i);
    writer.AddAttribute(attribute.Name, attribute.Value);
  }
  if (node.Count() == 0) {
    writer.SetPendingText(node.Text());
    writer.EmptyElement(node.Name());
    return;
  }
  writer.BeginElement(node.Name());
  for (int i = 0; i < node.Count(); ++i) WriteNode(writer, node.GetItems(i));
  writer.EndElement();
}

}  // namespace ssruntime
