// The one HTTP layer of the program (libcurl): a GET that returns the status and the body, a GET
// into a file with progress, and a multipart/form-data POST. TLS 1.2 or later with the
// certificates checked; every call has a time-out.
#pragma once

#include "platform/EPlatform.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

constexpr long kHttpTimeoutSeconds = 15;  // the maker's services answer within this or not at all
// A download that receives no byte for this long has stalled (a silent or hung server).
constexpr long kHttpStallSeconds = 60;

// A download ended because no byte arrived for kHttpStallSeconds, or less than a byte a second.
class EHttpStalled : public EPlatform {
 public:
  using EPlatform::EPlatform;
};

struct THttpResponse {
  long Status = 0;
  std::string Body;
};

// One part of a multipart/form-data body: a text field, or a file when FilePath is set.
struct THttpFormPart {
  std::string Name;
  std::string Value;        // the text of a text part
  std::string FilePath;     // the file of a file part
  std::string ContentType;  // of a file part ("mime/jpeg"); text parts are UTF-8 text
};

// Throws EPlatform "HTTP GET <url>: <reason>" for a transport failure (no connection, time-out,
// certificate); an error status is an answer, not a failure.
THttpResponse HttpGet(const std::string& url, long timeoutSeconds = kHttpTimeoutSeconds);

// Receives the body into the file (written under a temporary name of its own beside it,
// ".<name>.XXXXXX.part", created exclusively, renamed into place only when the whole body
// arrived with status 200). One download at a time writes a file, under the lock the exports
// take (TDestinationLock); partial files that killed downloads of it left are removed first.
// progress(received, total) may answer false to stop; total is 0 when the server does not say.
// Throws EPlatform naming the URL or the file: EHttpStalled "HTTP GET <url>: no data for 60 s"
// when no byte arrives for kHttpStallSeconds (": less than 1 byte a second for 60 s" for a
// trickle), "HTTP GET <url>: N bytes are larger than the M bytes free for \"FILE\"" when the
// length the server announced does not fit the file's folder, and the lock's EOutputFile
// "Cannot write "FILE": another run is writing it".
using THttpProgressFn = std::function<bool(std::int64_t received, std::int64_t total)>;
void HttpGetToFile(const std::string& url, const std::string& path,
                   const THttpProgressFn& progress = {}, long timeoutSeconds = kHttpTimeoutSeconds);

// Posts the parts in order. Text parts carry "charset=UTF-8" and "8bit"; a file part is read
// from its path. Throws EPlatform "HTTP POST <url>: <reason>".
THttpResponse HttpPostMultipart(const std::string& url, const std::vector<THttpFormPart>& parts,
                                long timeoutSeconds = kHttpTimeoutSeconds);

}  // namespace platform
