// Small file and folder operations and the program's per-user folders.
#pragma once

#include <string>
#include <string_view>

namespace foundation {

// Creates or truncates the file and writes the text and a line break (CR LF), UTF-8. Nothing when
// the file name is empty. Throws platform::EPlatform naming the file and the reason.
void WriteTextFile(std::string_view text, const std::string& fileName);

// Tests that an output, log or bad-row path can be written: creates an empty file when it is
// missing, otherwise opens it for appending without writing (an existing file keeps its content).
// Returns an empty text on success, else the error message.
std::string TryCreateFile(const std::string& fileName);

// The whole file as text (UTF-8, UTF-16 with a mark, else Windows-1252), lines joined with CR LF
// and a CR LF after the last line. Throws platform::EPlatform when the file cannot be read.
std::string ReadTextFile(const std::string& fileName);

// Creates every missing folder of the path; folders that cannot be made are skipped (the caller's
// next file operation then fails with its own error).
void ForceDirectoryPath(const std::string& path);

// The name without its extension (the last "." of the file-name part and what follows).
std::string RemoveFileExt(std::string_view fileName);
// The file-name part of the path (after the last "/"), without its extension.
std::string FileNameWithoutExt(std::string_view path);

// The product's folder name under the user's application-data and documents folders. It does not
// follow the executable's name, so a renamed or wrapped program still finds its settings.
inline constexpr const char* kProductName = "Brannoch";

// The user's application-data and documents folders, no trailing "/"; empty when unknown.
std::string GetAppDataPath();
std::string GetDocumentsPath();

// Where a file or folder name that a user wrote (a session's DestFile or DestFolder, a page's
// edit) lies: "~" and "~/..." in the home folder, as a shell reads them; any other relative name
// in the documents folder, "x.csv" and "sub/x.csv" alike, so that a session writes the same
// files wherever and by whomever (cron, a shell, the window) it is run; an absolute name where
// it says. The result is lexically normal; an empty name stays empty.
std::string UserPath(const std::string& name);

// The program's own folder in the application-data folder, with a trailing "/", created with its
// parents when missing. Throws EFoundation "Cannot create \"<folder>\"" when it cannot be made.
std::string GetAppDataDir(std::string_view name);

// GetAppDataDir(name) + "exception.log".
std::string GetExceptionLogPath(std::string_view name);

}  // namespace foundation
