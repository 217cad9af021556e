// The answers of the maker's web services: any body of the version check is taken as the latest
// version and compared with the running one. Whatever a server sends ends in a decision, never
// in a crash, and the body reaches the comparison as it came (trimmed).
#include "FuzzSupport.h"

#include "app/UMakerServices.h"
#include "foundation/UTextUtil.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(fuzzing::AsText(data, size));
  const std::string latest =
      app::FetchLatestVersion("5.1", "5.1.0.0", [&body](const std::string&) { return body; });
  if (latest != foundation::TrimText(body))
    fuzzing::Fail("the answer's body is not taken as it is", body, latest);
  if (app::IsUpdateAvailable(latest, "5.1") && latest == "5.1")
    fuzzing::Fail("the running version is announced as an update", latest);
  return 0;
}
