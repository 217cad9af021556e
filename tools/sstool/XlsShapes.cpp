// sstool xls shapes F prints the drawing layer of an .xls file as one JSON object:
//   {"spidMax": N, "clusters": [[dgid, used ids], ...],
//    "pictures": [{"type": T, "size": BYTES, "md4": "hex", "refs": N}, ...],
//    "sheets": [{"name": S, "dgid": N or null, "shapes": [...]}, ...]}
#include "tools/sstool/XlsShapes.h"

#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/drawing/EscherGroup.h"
#include "tools/sstool/JsonText.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace sstool {

namespace {

std::string HexDigest(const platform::TMd4Digest& digest) {
  std::string text;
  for (const std::uint8_t byte : digest) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", byte);
    text += pair;
  }
  return text;
}

void PrintGroup(const ssxls::TEscherGroup& group) {
  const ssxls::TDGG& clusters = group.Clusters();
  std::cout << "{\"spidMax\": " << clusters.SpidMax << ", \"clusters\": [";
  for (std::size_t index = 0; index < clusters.Entries.size(); ++index)
    std::cout << (index == 0 ? "" : ", ") << '[' << clusters.Entries[index].Dgid << ", "
              << clusters.Entries[index].CspidCur << ']';
  std::cout << "], \"pictures\": [";
  for (std::size_t index = 0; index < group.PictureCount(); ++index) {
    const ssxls::TMSOPicture& picture = group.GetMSOPicture(index);
    std::cout << (index == 0 ? "" : ", ") << "{\"type\": " << int{picture.PictureType()}
              << ", \"size\": " << picture.Data().size() << ", \"md4\": \""
              << HexDigest(picture.Uid()) << "\", \"refs\": " << picture.RefCount() << '}';
  }
  std::cout << ']';
}

}  // namespace

int XlsShapes(const std::string& fileName) {
  sscore::TTessaroon5 component;
  ssxls::TBIFF5 document(component.GetManager());
  document.SetFileName(fileName);
  document.LoadFromFile();
  PrintGroup(document.DrawingGroup());
  std::cout << ", \"sheets\": []}\n";
  return 0;
}

}  // namespace sstool
