/*
 * Keeps a conversion's source file path and optional URL, stores both in a session section and
 * hands two file-name settings to the reader. Loading sets the path first and may then fetch the
 * URL into that path, so a load can reach the network and throw. The process-wide window-mode flag
 * decides whether a file that already exists is kept or fetched again.
 */
#include "conversion/UFileSourceOptions.h"

#include "conversion/EConversion.h"
#include "conversion/UFileDownloader.h"
#include "conversion/UFileReader.h"
#include "conversion/USessionIni.h"

#include "foundation/ULog.h"
#include "foundation/ULogger.h"
#include "foundation/URttiUtil.h"

#include "platform/TextCase.h"

#include <atomic>
#include <filesystem>

namespace conversion {

namespace {

// Starts false, so until SetGUIMode(true) runs, loading a session with a URL downloads even when
// the file exists.
std::atomic<bool> gGUIMode = false;

}  // namespace

bool TFileSourceOptions::IsGUIMode() {
  return gGUIMode;
}

void TFileSourceOptions::SetGUIMode(bool value) {
  gGUIMode = value;
}

void TFileSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TSourceOptions::SaveToFile(fileName, section);
  TSessionIniWriter ini(fileName);
  ini.WriteString(section, "SourceFile", FSourceFile);
  ini.WriteString(section, "SourceUrl", FSourceUrl);
  ini.Save();
}

void TFileSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TSourceOptions::LoadFromFile(fileName, section);
  TSessionIniReader ini(fileName);
  SetSourceFile(ini.ReadString(section, "SourceFile"));
  if (FSourceFile.empty()) SetSourceFile(ini.ReadString(section, "DataFile"));
  FSourceUrl = ini.ReadString(section, "SourceUrl");
  if (!FSourceUrl.empty() && (!IsGUIMode() || !std::filesystem::exists(FSourceFile)))
    DownloadSource();
}

bool TFileSourceOptions::SameAs(const TDataConvertModel& other) const {
  const auto* o = SameClass(*this, other);
  if (o == nullptr) return false;
  // The source itself counts only for this set type. A URL outranks the file: when this object has
  // one, differing FSourceFile values are not compared here.
  if (SetType() == "SetType1To1") {
    if (!FSourceUrl.empty() ? FSourceUrl != o->FSourceUrl : FSourceFile != o->FSourceFile)
      return false;
  }
  return TSourceOptions::SameAs(other);
}

// Settings changed later reach the reader only when this runs again; without a reader it does
// nothing.
void TFileSourceOptions::SetupDataReader() {
  TDataReader* reader = BaseReader();
  if (reader == nullptr) return;
  auto* fileReader = foundation::TRttiUtil::Cast<TFileReader>(reader);
  fileReader->SetAddFileNameColumn(FAddFileNameColumn);
  fileReader->SetFileNameWithoutExt(FFileNameWithoutExt);
}

void TFileSourceOptions::RefreshTableStruct() {
  SelectAllColumns();
  // The names come from the selection, so all columns must be selected before this.
  TableStruct().SetFieldNames(GetSelectedOriginColumnNames());
  TableStruct().ReadSourceSample(SampleRows());
}

std::string TFileSourceOptions::GetSourceDescription() const {
  return FSourceUrl.empty() ? FSourceFile : FSourceUrl;
}

std::string TFileSourceOptions::GetItemName() const {
  return std::filesystem::path(FSourceFile).filename().string();
}

void TFileSourceOptions::SetSourceStoreValue(const std::string& kind, const std::string& value) {
  if (platform::LowerCaseText(kind) == "url") FSourceUrl = value;
}

std::string TFileSourceOptions::GetSourceStoreValue(const std::string& kind) const {
  const std::string lower = platform::LowerCaseText(kind);
  if (lower == "url") return FSourceUrl;
  if (lower == "datafile") return FSourceFile;
  return {};
}

void TFileSourceOptions::SetSourceFile(const std::string& file) {
  FSourceFile = file;
  // Only the last extension goes: /data/orders.2024.csv gives the item name orders.2024, while
  // GetItemName returns orders.2024.csv.
  const std::string name = std::filesystem::path(file).stem().string();
  SetItemNames(name, name);
}

void TFileSourceOptions::DownloadSource() {
  foundation::TLogger& log = foundation::TLog::GetLogger("cmdline");
  log.Info("Start download");
  log.Info("From " + FSourceUrl);
  log.Info("To " + FSourceFile);
  std::string message;
  {
    TMockProgressMonitor monitor;
    TFileDownloader downloader(monitor);
    try {
      downloader.Download(FSourceUrl, FSourceFile);
    } catch (const std::exception& error) {
      // Held until the block ends, so that the downloader and monitor are destroyed and "End
      // download" is logged before the throw.
      message = error.what();
    }
  }
  log.Info("End download");
  if (!message.empty()) throw EConversion("Download exception: " + message);
}

}  // namespace conversion
