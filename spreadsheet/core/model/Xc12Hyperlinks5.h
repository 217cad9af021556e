// The hyperlinks of a worksheet as the model keeps them: an area of cells with its target
// address, a place in the workbook (location), display text and tooltip, and the texts of the
// xls HLINK record. The API subclasses classify the address when it changes.
#pragma once

#include "spreadsheet/core/cells/XLSCellAreas5.h"
#include "spreadsheet/core/model/XLSClassFactory5.h"
#include "spreadsheet/core/model/Xc12KeptXml5.h"

#include <cstdint>
#include <memory>
#include <string>

namespace sscore {

class TXc12Hyperlinks;

// Kinds of target; Kind and LinkKind hold one of these (0 until an address is classified).
enum : std::uint8_t {
  kHyperlinkNone = 0,
  kHyperlinkUrl = 1,  // web or mail address
  kHyperlinkFile = 2,
  kHyperlinkNetworkPath = 3,
  kHyperlinkWorkbook = 4  // a place in this workbook
};

class TXc12Hyperlink : public TCellArea, public TXLSModelObject {
 public:
  explicit TXc12Hyperlink(TXc12Hyperlinks* owner) : FOwner(owner) { Reset(); }

  int GetCol1() const override { return FRef.Col1; }
  int GetRow1() const override { return FRef.Row1; }
  int GetCol2() const override { return FRef.Col2; }
  int GetRow2() const override { return FRef.Row2; }
  void SetCol1(int value) override { FRef.Col1 = value; }
  void SetRow1(int value) override { FRef.Row1 = value; }
  void SetCol2(int value) override { FRef.Col2 = value; }
  void SetRow2(int value) override { FRef.Row2 = value; }

  // Kind 0, display, address, location and tooltip empty, area unassigned; target frame, text
  // mark and link kind keep their values.
  void Reset();

  std::uint8_t Kind() const { return FKind; }
  void SetKind(std::uint8_t kind) { FKind = kind; }
  const std::string& Display() const { return FDisplay; }
  void SetDisplay(std::string text) { FDisplay = std::move(text); }
  const std::string& Address() const { return FAddress; }
  // An address a caller supplies: set, then AddressChanged (the API classifies and escapes it).
  void SetAddress(std::string text);
  // An address read from a file: set unchanged, then StoredAddressChanged (the API only
  // classifies it), so that a target the file holds is written back as it was.
  void SetStoredAddress(std::string text);
  const std::string& Location() const { return FLocation; }
  void SetLocation(std::string text) { FLocation = std::move(text); }
  const TXLSCellArea& Ref() const { return FRef; }
  const std::string& Tooltip() const { return FTooltip; }
  void SetTooltip(std::string text) { FTooltip = std::move(text); }
  const std::string& TargetFrame() const { return FTargetFrame; }
  void SetTargetFrame(std::string text) { FTargetFrame = std::move(text); }
  const std::string& TextMark() const { return FTextMark; }
  void SetTextMark(std::string text) { FTextMark = std::move(text); }
  std::uint8_t LinkKind() const { return FLinkKind; }
  void SetLinkKind(std::uint8_t kind) { FLinkKind = kind; }
  TXc12Hyperlinks* Owner() const { return FOwner; }
  // A later edition's revision id and the like, as read.
  const TXc12ForeignAttributes& Foreign() const { return FForeign; }
  void SetForeign(TXc12ForeignAttributes items) { FForeign = std::move(items); }

 protected:
  virtual void AddressChanged() {}
  virtual void StoredAddressChanged() {}
  void SetAddressText(std::string text) { FAddress = std::move(text); }

 private:
  std::uint8_t FKind = kHyperlinkNone;
  std::string FDisplay;
  std::string FAddress;
  std::string FLocation;
  TXLSCellArea FRef;
  std::string FTooltip;
  std::string FTargetFrame;
  std::string FTextMark;
  std::uint8_t FLinkKind = kHyperlinkNone;
  TXc12ForeignAttributes FForeign;
  TXc12Hyperlinks* FOwner;
};

class TXc12Hyperlinks : public TCellAreas, public TXLSModelObject {
 public:
  // Hyperlinks come from the factory (kind 5, owner = this list); null takes the model's
  // default factory.
  explicit TXc12Hyperlinks(TXLSClassFactory* factory = nullptr)
      : FFactory(factory != nullptr ? factory : &DefaultClassFactory()) {}

  // A new hyperlink with its defaults, appended.
  TXc12Hyperlink& AddHyperlink();
  TXc12Hyperlink& Items(int index) const { return static_cast<TXc12Hyperlink&>(GetItems(index)); }

  std::unique_ptr<TCellArea> CreateArea() override;

 private:
  TXLSClassFactory* FFactory;  // not owned
};

}  // namespace sscore
