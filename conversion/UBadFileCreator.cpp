/*
 * Collects refused rows in a file that comes into being with the first of them. Init takes the
 * name and columns from the reader, the two write methods share WriteRow, which opens the file
 * when needed, and EndCreate closes it or removes an empty one. Init must come first, and its
 * reader must stay alive while rows are written.
 */
#include "conversion/UBadFileCreator.h"

#include "conversion/EConversion.h"
#include "conversion/UDataReader.h"

#include "foundation/UFileUtil.h"
#include "foundation/ULog.h"

#include <filesystem>

namespace conversion {

namespace {

// The log entry leaves out the file name; the exception adds it.
[[noreturn]] void Fail(const std::string& prefix, const std::string& fileName,
                       const std::string& message) {
  foundation::TLog::Global().Error(prefix + message);
  throw EConversion(prefix + message + " (bad-row file " + fileName + ")");
}

}  // namespace

TBadFileCreator::TBadFileCreator() : FWriter(std::make_unique<TTxtWriter>()) {
  FWriter->SetEncoding("UTF-8 + BOM");
}

TBadFileCreator::~TBadFileCreator() = default;

void TBadFileCreator::Init(TDataReader& reader) {
  FReader = &reader;
  FFileName = reader.GetBadFileName();
  FWriter->SetDelimiterText(",");
  FWriter->SetQuoteChar('"');
  FWriter->SetHeader(reader.HasHeader());
  std::vector<std::string> names;
  FColumnCount = reader.GetColumnCount();
  for (int column = 0; column < FColumnCount; ++column)
    names.push_back(reader.GetFieldName(column));
  // The names are copied here and moved in the next call, so the two calls cannot change places.
  FWriter->SetFieldNames(names);
  FWriter->SetSourceFieldNames(std::move(names));
}

void TBadFileCreator::OpenOnDemand() {
  FWritten = false;
  std::error_code ignored;
  // Looks at the link itself and not its target, so a dangling link also counts as existing.
  const bool existed = std::filesystem::exists(std::filesystem::symlink_status(FFileName, ignored));
  if (foundation::TryCreateFile(FFileName).empty()) {
    // The trial made an empty file where there was none: it is no earlier bad-row file, and
    // the writer would keep it as one (".bak").
    if (!existed) std::filesystem::remove(FFileName, ignored);
  } else {
    // An unwritable place falls back to the program's folder in the user's documents.
    const std::string folder = foundation::GetDocumentsPath() + "/Brannoch";
    std::filesystem::create_directory(folder, ignored);
    // The member itself changes, so FileName and the deletion in EndCreate follow the file to its
    // new folder.
    FFileName = folder + "/" + std::filesystem::path(FFileName).filename().string();
  }
  FWriter->SetFileName(FFileName);
  FWriter->BeforeWork();
  // Set last: if BeforeWork throws, the file does not count as open.
  FOpen = true;
}

void TBadFileCreator::WriteBadRecord() {
  WriteRow([&](int column) { return FReader->GetValue(column); });
}

void TBadFileCreator::WriteBadValues(const std::vector<std::string>& values) {
  WriteRow([&](int column) {
    const auto index = static_cast<std::size_t>(column);
    // A row with fewer values than columns is filled up with empty text.
    return index < values.size() ? values[index] : std::string();
  });
}

void TBadFileCreator::WriteRow(const std::function<std::string(int column)>& valueOf) {
  if (!FOpen) {
    try {
      OpenOnDemand();
    } catch (const std::exception& error) {
      Fail("Create bad file error: ", FFileName, error.what());
    }
  }
  try {
    FWriter->BeginRecord();
    for (int column = 0; column < FColumnCount; ++column)
      FWriter->SetValue(column, valueOf(column));
    FWriter->Write();
  } catch (const std::exception& error) {
    Fail("Write bad file error: ", FFileName, error.what());
  }
  // Reached only after a complete write, so a file whose first row failed is still deleted at the
  // end.
  FWritten = true;
}

void TBadFileCreator::EndCreate() {
  std::string closeError;
  if (FOpen) {
    // Cleared before closing, so a failed close is not tried again by a later call.
    FOpen = false;
    try {
      FWriter->AfterWork();
    } catch (const std::exception& error) {
      closeError = error.what();
    }
  }
  if (!FWritten && !FFileName.empty()) {
    std::error_code ignored;
    std::filesystem::remove(FFileName, ignored);
  }
  // Raised only after the deletion, which a failing close must not prevent.
  if (!closeError.empty()) Fail("Close bad file error: ", FFileName, closeError);
}

}  // namespace conversion
