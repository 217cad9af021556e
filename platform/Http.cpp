#include "platform/Http.h"

#include "platform/EPlatform.h"
#include "platform/StagedFile.h"

#include <curl/curl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

namespace platform {

namespace {

struct TCurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct TMimeDeleter {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
struct TSlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using TCurl = std::unique_ptr<CURL, TCurlDeleter>;

void GlobalInit() {
  static const CURLcode status = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (status != CURLE_OK)
    throw EPlatform(std::string("HTTP: cannot initialise libcurl: ") + curl_easy_strerror(status));
}

size_t AppendToString(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

TCurl NewHandle(const std::string& url, long timeoutSeconds) {
  GlobalInit();
  TCurl curl(curl_easy_init());
  if (!curl) throw EPlatform("HTTP " + url + ": cannot create a libcurl handle");
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, timeoutSeconds);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, timeoutSeconds);
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);  // safe on background threads
  curl_easy_setopt(curl.get(), CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
  curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, "Brannoch/" BRANNOCH_VERSION);
  return curl;
}

void Perform(CURL* curl, const std::string& what, const char* errorBuffer) {
  const CURLcode status = curl_easy_perform(curl);
  if (status == CURLE_OK) return;
  std::string reason = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(status);
  throw EPlatform(what + ": " + reason);
}

long StatusOf(CURL* curl) {
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

struct TFileSink {
  std::FILE* File = nullptr;
  bool Failed = false;
};

size_t WriteToFile(char* data, size_t size, size_t count, void* target) {
  auto* sink = static_cast<TFileSink*>(target);
  if (std::fwrite(data, size, count, sink->File) != count) {
    sink->Failed = true;
    return 0;
  }
  return size * count;
}

// What the transfer callback of a download watches besides the caller's progress.
struct TDownloadWatch {
  const THttpProgressFn* Progress = nullptr;
  std::string Folder;  // where the file goes, for its free space
  std::chrono::steady_clock::time_point LastData = std::chrono::steady_clock::now();
  curl_off_t Received = 0;
  bool Stalled = false;
  bool SpaceChecked = false;
  std::uint64_t FreeBytes = 0;  // when the announced length did not fit
  curl_off_t Total = 0;
};

// libcurl calls this about once a second even while no data comes, so a stall and Stop both
// end the transfer promptly.
int DownloadCallback(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
  auto* watch = static_cast<TDownloadWatch*>(user);
  const auto now = std::chrono::steady_clock::now();
  if (received != watch->Received) {
    watch->Received = received;
    watch->LastData = now;
  } else if (now - watch->LastData >= std::chrono::seconds(kHttpStallSeconds)) {
    watch->Stalled = true;
    return 1;
  }
  if (total > 0 && !watch->SpaceChecked) {
    watch->SpaceChecked = true;
    struct statvfs folder {};
    if (::statvfs(watch->Folder.c_str(), &folder) == 0) {
      const std::uint64_t free = static_cast<std::uint64_t>(folder.f_bavail) * folder.f_frsize;
      if (static_cast<std::uint64_t>(total) > free) {
        watch->FreeBytes = free;
        watch->Total = total;
        return 1;
      }
    }
  }
  if (watch->Progress != nullptr && *watch->Progress && !(*watch->Progress)(received, total))
    return 1;
  return 0;
}

// A new file beside path, named ".<name>.brannoch-XXXXXX.part" with random letters, created
// exclusively (nothing planted under a predictable name is followed or overwritten) and held
// (flock) until the file is closed, so that no other download takes it for a dead one's.
std::string CreatePartialFile(const std::string& path, std::FILE*& file) {
  std::string partial;
  const int handle = CreateRunFile(path, ".part", partial);
  if (handle < 0) throw EPlatform("Cannot create file \"" + path + "\".");
  file = ::fdopen(handle, "wb");
  if (file == nullptr) {
    ::close(handle);
    ::unlink(partial.c_str());
    throw EPlatform("Cannot create file \"" + path + "\".");
  }
  return partial;
}

}  // namespace

THttpResponse HttpGet(const std::string& url, long timeoutSeconds) {
  TCurl curl = NewHandle(url, timeoutSeconds);
  char errorBuffer[CURL_ERROR_SIZE] = {};
  THttpResponse response;
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, AppendToString);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &response.Body);
  Perform(curl.get(), "HTTP GET " + url, errorBuffer);
  response.Status = StatusOf(curl.get());
  return response;
}

void HttpGetToFile(const std::string& url, const std::string& path, const THttpProgressFn& progress,
                   long timeoutSeconds) {
  // As the exports do: under the file's lock, partial files beside it are those of killed runs.
  TDestinationLock lock;
  lock.Take(path);
  lock.RemoveStaleFiles(".part");
  TFileSink sink;
  const std::string partial = CreatePartialFile(path, sink.File);
  const std::filesystem::path folder = std::filesystem::path(partial).parent_path();
  TDownloadWatch watch;
  watch.Progress = &progress;
  watch.Folder = folder.empty() ? "." : folder.string();
  long status = 0;
  try {
    TCurl curl = NewHandle(url, timeoutSeconds);
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, DownloadCallback);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &watch);
    // A trickle is a stall too: under a byte a second over the same time.
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, kHttpStallSeconds);
    try {
      Perform(curl.get(), "HTTP GET " + url, errorBuffer);
    } catch (const EPlatform&) {
      const std::string seconds = std::to_string(kHttpStallSeconds) + " s";
      if (watch.Stalled) throw EHttpStalled("HTTP GET " + url + ": no data for " + seconds);
      if (std::string_view(errorBuffer).find("too slow") != std::string_view::npos)
        throw EHttpStalled("HTTP GET " + url + ": less than 1 byte a second for " + seconds);
      if (watch.Total > 0)
        throw EPlatform("HTTP GET " + url + ": " + std::to_string(watch.Total) +
                        " bytes are larger than the " + std::to_string(watch.FreeBytes) +
                        " bytes free for \"" + path + "\"");
      throw;
    }
    status = StatusOf(curl.get());
  } catch (...) {
    std::fclose(sink.File);
    std::filesystem::remove(partial);
    if (sink.Failed) throw EPlatform("Cannot write file \"" + path + "\".");
    throw;
  }
  const bool closed = std::fclose(sink.File) == 0;
  if (!closed || status != 200) {
    std::filesystem::remove(partial);
    if (!closed) throw EPlatform("Cannot write file \"" + path + "\".");
    throw EPlatform("HTTP GET " + url + ": status " + std::to_string(status));
  }
  std::error_code error;
  std::filesystem::rename(partial, path, error);
  if (error) {
    std::filesystem::remove(partial);
    throw EPlatform("Cannot write file \"" + path + "\". " + error.message());
  }
}

THttpResponse HttpPostMultipart(const std::string& url, const std::vector<THttpFormPart>& parts,
                                long timeoutSeconds) {
  TCurl curl = NewHandle(url, timeoutSeconds);
  std::unique_ptr<curl_mime, TMimeDeleter> mime(curl_mime_init(curl.get()));
  std::vector<std::unique_ptr<curl_slist, TSlistDeleter>> headers;
  for (const THttpFormPart& part : parts) {
    curl_mimepart* field = curl_mime_addpart(mime.get());
    curl_mime_name(field, part.Name.c_str());
    if (part.FilePath.empty()) {
      curl_mime_data(field, part.Value.data(), part.Value.size());
      curl_mime_type(field, "text/plain; charset=UTF-8");
      curl_mime_encoder(field, "8bit");
      continue;
    }
    if (curl_mime_filedata(field, part.FilePath.c_str()) != CURLE_OK)
      throw EPlatform("HTTP POST " + url + ": cannot read file \"" + part.FilePath + "\"");
    if (!part.ContentType.empty()) curl_mime_type(field, part.ContentType.c_str());
  }
  char errorBuffer[CURL_ERROR_SIZE] = {};
  THttpResponse response;
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(curl.get(), CURLOPT_MIMEPOST, mime.get());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, AppendToString);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &response.Body);
  Perform(curl.get(), "HTTP POST " + url, errorBuffer);
  response.Status = StatusOf(curl.get());
  return response;
}

}  // namespace platform
