// The model's hyperlinks.
#include "spreadsheet/core/model/Xc12Hyperlinks5.h"

namespace sscore {

void TXc12Hyperlink::Reset() {
  FKind = kHyperlinkNone;
  FDisplay.clear();
  FAddress.clear();
  FLocation.clear();
  FTooltip.clear();
  FForeign.clear();
  FRef = {};
}

void TXc12Hyperlink::SetAddress(std::string text) {
  FAddress = std::move(text);
  // The hook runs after FAddress is set, so an override sees the new text and can replace it
  // through SetAddressText without starting another notification.
  AddressChanged();
}

void TXc12Hyperlink::SetStoredAddress(std::string text) {
  FAddress = std::move(text);
  StoredAddressChanged();
}

TXc12Hyperlink& TXc12Hyperlinks::AddHyperlink() {
  // The cast holds because CreateArea makes this list's areas as TXc12Hyperlink.
  auto& link = static_cast<TXc12Hyperlink&>(Add());
  link.Reset();
  return link;
}

std::unique_ptr<TCellArea> TXc12Hyperlinks::CreateArea() {
  return FFactory->Create<TXc12Hyperlink>(xokHyperlink, this);
}

}  // namespace sscore
