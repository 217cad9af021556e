#include "platform/Http.h"

#include "platform/EPlatform.h"

#include <curl/curl.h>

#include <cstdio>
#include <filesystem>
#include <memory>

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

int ProgressCallback(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
  const auto* progress = static_cast<const THttpProgressFn*>(user);
  return (*progress)(received, total) ? 0 : 1;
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
  const std::string partial = path + ".part";
  TFileSink sink;
  sink.File = std::fopen(partial.c_str(), "wb");
  if (sink.File == nullptr) throw EPlatform("Cannot create file \"" + partial + "\".");
  long status = 0;
  try {
    TCurl curl = NewHandle(url, timeoutSeconds);
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
    if (progress) {
      curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, ProgressCallback);
      curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &progress);
    }
    Perform(curl.get(), "HTTP GET " + url, errorBuffer);
    status = StatusOf(curl.get());
  } catch (...) {
    std::fclose(sink.File);
    std::filesystem::remove(partial);
    if (sink.Failed) throw EPlatform("Cannot write file \"" + partial + "\".");
    throw;
  }
  const bool closed = std::fclose(sink.File) == 0;
  if (!closed || status != 200) {
    std::filesystem::remove(partial);
    if (!closed) throw EPlatform("Cannot write file \"" + partial + "\".");
    throw EPlatform("HTTP GET " + url + ": status " + std::to_string(status));
  }
  std::error_code error;
  std::filesystem::rename(partial, path, error);
  if (error) {
    std::filesystem::remove(partial);
    throw EPlatform("Cannot rename \"" + partial + "\" to \"" + path + "\". " + error.message());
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
