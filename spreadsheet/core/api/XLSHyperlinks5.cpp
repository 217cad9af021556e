// Classification and escaping of hyperlink addresses.
#include "spreadsheet/core/api/XLSHyperlinks5.h"

#include "spreadsheet/runtime/XLSFormula5.h"
#include "spreadsheet/runtime/XLSFormulaModel.h"
#include "spreadsheet/runtime/XLSUtils5.h"

#include <cctype>
#include <vector>

namespace sscore {

namespace {

constexpr std::string_view kFilePrefix = "file:///";

bool IsHexDigit(char ch) {
  return std::isxdigit(static_cast<unsigned char>(ch)) != 0;
}

// A drive such as "C:" at the start of a path.
bool HasDrive(std::string_view text) {
  return text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) != 0 &&
         text[1] == ':';
}

// "file:///" also reads as a scheme: it is a file, and stays as it is.
bool IsFileUrl(std::string_view address) {
  return StartsWithText(kFilePrefix, address);
}

bool IsWeb(std::string_view address) {
  return !IsFileUrl(address) && (HasUrlScheme(address) || StartsWithText("www.", address));
}

// Keeps the errors of a trial encoding away from the workbook's error list and events.
class TErrorsOff {
 public:
  // Remembers whether errors were already off, so that the destructor puts back the caller's
  // setting instead of simply turning them on.
  explicit TErrorsOff(ssruntime::TXLSErrorManager& errors)
      : FErrors(errors), FWasOff(errors.ErrorsOff()) {
    FErrors.SetErrorsOff(true);
    FErrors.SetLastError(0);
  }
  ~TErrorsOff() { FErrors.SetErrorsOff(FWasOff); }
  TErrorsOff(const TErrorsOff&) = delete;
  TErrorsOff& operator=(const TErrorsOff&) = delete;

 private:
  ssruntime::TXLSErrorManager& FErrors;
  bool FWasOff;
};

}  // namespace

bool StartsWithText(std::string_view prefix, std::string_view text) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t at = 0; at < prefix.size(); ++at)
    if (std::tolower(static_cast<unsigned char>(text[at])) != prefix[at]) return false;
  return true;
}

bool HasUrlScheme(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && std::isalpha(static_cast<unsigned char>(text[at])) != 0 &&
         static_cast<unsigned char>(text[at]) < 0x80)
    ++at;
  return text.substr(at, 3) == "://";
}

void SplitFirst(std::string& text, char separator, std::string& head) {
  ssruntime::SplitAtChar(separator, text, head);
}

void SplitLast(std::string& text, char separator, std::string& tail) {
  const auto at = text.rfind(separator);
  // The whole text becomes the tail and text is left empty; ParseAddress checks for the separator
  // first, so it does not come here.
  if (at == std::string::npos) {
    tail = std::move(text);
    text.clear();
    return;
  }
  tail = text.substr(at + 1);
  text.erase(at);
}

std::string ReverseStr(std::string_view text) {
  return std::string(text.rbegin(), text.rend());
}

TXLSHyperlink::TXLSHyperlink(TXLSHyperlinks* owner) : TXc12Hyperlink(owner), FHyperlinks(owner) {}

// Walks byte by byte; bytes outside the listed characters, UTF-8 sequences included, pass through
// unchanged.
std::string TXLSHyperlink::EscapeUrl(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char ch = text[at];
    switch (ch) {
      case ' ':
        result += "%20";
        break;
      case '#':
        result += "%23";
        break;
      case '$':
        result += "%24";
        break;
      case '&':
        result += "%26";
        break;
      case '+':
        result += "%2B";
        break;
      case ',':
        result += "%2C";
        break;
      case ';':
        result += "%3B";
        break;
      case '=':
        result += "%3D";
        break;
      case '@':
        result += "%40";
        break;
      case '[':
        result += "%5B";
        break;
      case ']':
        result += "%5D";
        break;
      case '^':
        result += "%5E";
        break;
      case '`':
        result += "%60";
        break;
      case '{':
        result += "%7B";
        break;
      case '}':
        result += "%7D";
        break;
      case '~':
        result += "%7E";
        break;
      case 0x7F:
        result += "%7F";
        break;
      case '%': {
        // An escape already there: the one or two characters after it are hexadecimal.
        const std::string_view next = text.substr(at + 1, 2);
        // "%20" stays, and so does "%2" at the end of the text, while "100%" becomes "100%25" and
        // "%zz" becomes "%25zz". Without this test a second pass would escape an escape again.
        bool escape = !next.empty();
        for (const char digit : next) escape = escape && IsHexDigit(digit);
        result += escape ? "%" : "%25";
        break;
      }
      default:
        result += ch;
        break;
    }
  }
  return result;
}

// Tries the text as a formula and throws the code away: only whether it encodes matters. Without a
// model or with an empty text the answer is no.
bool TXLSHyperlink::EncodesAsFormula(std::string_view text) const {
  ssruntime::TXc12FormulaModel* model = FHyperlinks != nullptr ? FHyperlinks->Model() : nullptr;
  if (model == nullptr || text.empty()) return false;
  TErrorsOff errorsOff(model->Errors());
  std::vector<std::uint8_t> code;
  try {
    return ssruntime::EncodeFormulaText(*model, text, code, -1) > 0 && !code.empty();
  } catch (const ssruntime::ESpreadsheet&) {
    return false;  // a text the encoder refuses is no place in the workbook
  }
}

// The order decides where a text fits several rules. The scheme, network and drive tests come
// before the trial encoding, which needs the model, and whatever matches nothing, such as a
// relative path, is a file.
std::uint8_t TXLSHyperlink::Classify(std::string_view address) const {
  if (IsWeb(address)) return kHyperlinkUrl;
  if (address.starts_with("\\\\")) return kHyperlinkNetworkPath;
  if (IsFileUrl(address) || HasDrive(address)) return kHyperlinkFile;
  if (address.starts_with("mailto:")) return kHyperlinkUrl;
  if (EncodesAsFormula(address)) return kHyperlinkWorkbook;
  return kHyperlinkFile;
}

void TXLSHyperlink::SetKinds(std::uint8_t kind) {
  SetKind(kind);
  SetLinkKind(kind);
}

void TXLSHyperlink::ParseAddress(std::string_view address) {
  std::string text(address);
  const std::uint8_t kind = Classify(address);
  if (IsWeb(address)) {
    // Without a query the address is escaped as a whole; with one, the part before the last "?"
    // stays as given.
    if (text.find('?') == std::string::npos) {
      text = EscapeUrl(text);
    } else {
      std::string query;
      SplitLast(text, '?', query);
      // Every piece between "&" separators, empty ones included, so that none is lost.
      std::string joined;
      std::size_t pieceStart = 0;
      // The query "a=x y&b" gives the pieces "a=x y" and "b", joined again as "a=x%20y&b".
      while (true) {
        const auto pieceEnd = query.find('&', pieceStart);
        std::string piece = query.substr(pieceStart, pieceEnd - pieceStart);
        if (piece.find('=') == std::string::npos) {
          joined += EscapeUrl(piece);
        } else {
          std::string value;
          // The split is at the last "=", so "a=b=c d" keeps "a=b" and escapes only "c d".
          SplitLast(piece, '=', value);
          joined += piece + "=" + EscapeUrl(value);
        }
        if (pieceEnd == std::string::npos) break;
        joined += '&';
        pieceStart = pieceEnd + 1;
      }
      text += "?" + joined;
    }
  } else if (kind == kHyperlinkNetworkPath) {
    text = std::string(kFilePrefix) + EscapeUrl(text);
  } else if (kind == kHyperlinkFile && (IsFileUrl(text) || HasDrive(text))) {
    // An address that already has the file prefix is kept as given, without escaping.
    if (!IsFileUrl(text)) text = std::string(kFilePrefix) + EscapeUrl(text);
  } else if (kind == kHyperlinkWorkbook) {
    // The address keeps the plain text; only the location gets the "#".
    SetLocation("#" + text);
  } else if (kind == kHyperlinkFile) {
    // What is left is a file name without drive or prefix: it is escaped but stays relative.
    text = EscapeUrl(text);
  }
  // A "mailto:" address matched no branch above and arrives here unchanged.
  SetAddressText(std::move(text));
  SetKinds(kind);
}

void TXLSHyperlink::AddressChanged() {
  TXc12Hyperlink::AddressChanged();
  // ParseAddress takes a view and ends by replacing the stored address text, so it is given a copy
  // to look at.
  ParseAddress(std::string(Address()));
}

void TXLSHyperlink::StoredAddressChanged() {
  TXc12Hyperlink::StoredAddressChanged();
  const std::uint8_t kind = Classify(Address());
  if (kind == kHyperlinkWorkbook) SetLocation("#" + Address());
  SetKinds(kind);
}

// The item is given this collection, through which it reaches the model for the trial encoding.
std::unique_ptr<TCellArea> TXLSHyperlinks::CreateArea() {
  return std::make_unique<TXLSHyperlink>(this);
}

}  // namespace sscore
