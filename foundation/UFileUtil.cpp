#include "foundation/UFileUtil.h"

#include "foundation/EFoundation.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace foundation {

void WriteTextFile(std::string_view text, const std::string& fileName) {
  if (fileName.empty()) return;
  std::string content(text);
  content += "\r\n";
  platform::WriteFileBytes(fileName, content);
}

std::string TryCreateFile(const std::string& fileName) {
  try {
    platform::EnsureFileWritable(fileName);
    return {};
  } catch (const std::exception& error) {
    return error.what();  // the callers show or log the reason; this is their test
  }
}

std::string ReadTextFile(const std::string& fileName) {
  const std::string text = platform::DecodeTextFile(platform::ReadFileBytes(fileName));
  // Lines end at CR LF, CR or LF; each comes back with CR LF.
  std::string result;
  result.reserve(text.size() + text.size() / 32);
  std::size_t lineStart = 0;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (text[pos] != '\r' && text[pos] != '\n') continue;
    result.append(text, lineStart, pos - lineStart);
    result += "\r\n";
    if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ++pos;
    lineStart = pos + 1;
  }
  if (lineStart < text.size()) {
    result.append(text, lineStart);
    result += "\r\n";
  }
  return result;
}

void ForceDirectoryPath(const std::string& path) {
  std::string prefix;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    prefix = path.substr(0, end);
    if (!prefix.empty()) {
      std::error_code ignored;  // skipped on purpose: see the header
      if (!std::filesystem::exists(prefix, ignored))
        std::filesystem::create_directory(prefix, ignored);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
}

namespace {

// Byte offset of the extension's "." in the file-name part, or npos.
std::size_t ExtensionStart(std::string_view fileName) {
  const std::size_t dot = fileName.rfind('.');
  const std::size_t slash = fileName.rfind('/');
  if (dot == std::string_view::npos) return dot;
  if (slash != std::string_view::npos && dot < slash) return std::string_view::npos;
  return dot;
}

}  // namespace

std::string RemoveFileExt(std::string_view fileName) {
  return std::string(fileName.substr(0, ExtensionStart(fileName)));
}

std::string FileNameWithoutExt(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return RemoveFileExt(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string GetAppDataPath() {
  return platform::AppDataFolder();
}

std::string GetDocumentsPath() {
  return platform::DocumentsFolder();
}

std::string UserPath(const std::string& name) {
  if (name.empty()) return name;
  std::filesystem::path path(name);
  if (name == "~" || name.starts_with("~/")) {
    const std::string home = platform::HomeFolder();
    if (!home.empty())
      path = std::filesystem::path(home) / name.substr(std::min<std::size_t>(name.size(), 2));
  }
  if (path.is_relative()) path = std::filesystem::path(GetDocumentsPath()) / path;
  return path.lexically_normal().string();
}

std::string GetAppDataDir(std::string_view name) {
  const std::string base = GetAppDataPath();
  // Without a home folder there is no place for it: never fall back to the file-system root.
  if (base.empty()) throw EFoundation("Cannot create \"" + std::string(name) + "\"");
  const std::string folder = base + "/" + std::string(name);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!std::filesystem::is_directory(folder, error)) {
    throw EFoundation("Cannot create \"" + folder + "\"");
  }
  return folder + "/";
}

std::string GetExceptionLogPath(std::string_view name) {
  return GetAppDataDir(name) + "exception.log";
}

}  // namespace foundation
