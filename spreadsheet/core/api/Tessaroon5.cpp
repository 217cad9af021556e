#include "spreadsheet/core/api/Tessaroon5.h"

#include "spreadsheet/core/ESpreadsheetCore.h"
#include "spreadsheet/core/api/XLSClassFactoryImpl5.h"
#include "spreadsheet/core/api/XLSDrawing5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/styles/Xc12DataSST5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"
#include "spreadsheet/core/xlsx/XLSReadXLSX5.h"
#include "spreadsheet/core/xlsx/XLSWriteXLSX5.h"
#include "spreadsheet/runtime/ReadBounds.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSFormula5.h"
#include "spreadsheet/runtime/XLSUtils5.h"
#include "spreadsheet/runtime/XLSZip5.h"

#include "platform/CompoundFile.h"
#include "platform/Files.h"
#include "platform/TextCase.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <utility>

namespace sscore {

namespace {

constexpr int kMaxSheetsOnClear = 255;
constexpr int kWarningDataDiscarded = 6003;  // a workbook with data switched to xls

TXLSXlsStateFactory& XlsStateFactory() {
  static TXLSXlsStateFactory factory;
  return factory;
}

bool& XlsStateWritesFlag() {
  static bool writes = false;
  return writes;
}

// A zip archive starts with a local file header (or, empty, with the end record).
bool StartsLikeZip(ssruntime::TStream& stream) {
  const std::int64_t start = stream.Position();
  std::uint8_t magic[2] = {};
  const std::size_t got = stream.Read(magic, sizeof magic);
  stream.Seek(start, ssruntime::TSeekOrigin::soBeginning);
  return got == 2 && magic[0] == 'P' && magic[1] == 'K';
}

bool FileStartsLikeZip(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  char magic[2] = {};
  return in.read(magic, sizeof magic) && magic[0] == 'P' && magic[1] == 'K';
}

std::string LowerExtension(const std::string& fileName) {
  return platform::LowerCaseText(std::filesystem::path(fileName).extension().string());
}

// The content types of a workbook's main part (workbook, template, with macros, add-in), in
// lower case: content types compare without regard to case.
constexpr std::array<std::string_view, 5> kWorkbookMainTypes = {
    "spreadsheetml.sheet.main+xml", "spreadsheetml.template.main+xml",
    "ms-excel.sheet.macroenabled.main+xml", "ms-excel.template.macroenabled.main+xml",
    "ms-excel.addin.macroenabled.main+xml"};
// Real content-type parts hold a few kilobytes; a larger one is left to the package reader.
constexpr std::int64_t kMaxContentTypesProbe = std::int64_t{1} << 24;

// Whether a zip archive is a package whose content types name a workbook's main part; an
// archive of other content (a document of another program, a zip of files) is not. A damaged
// archive is left to the package reader's messages.
bool ZipHoldsWorkbook(const std::string& fileName) {
  ssruntime::TFileStream stream(fileName, ssruntime::TFileMode::fmOpenRead);
  ssruntime::TXLSZipArchiveIntfXLS archive;
  try {
    archive.OpenRead(stream);
  } catch (const ssruntime::ESpreadsheet&) {
    return true;
  }
  const std::string name = "[Content_Types].xml";
  if (archive.IndexOf(name) < 0) return false;
  std::unique_ptr<ssruntime::TStream> types = archive.OpenFile(name);
  if (types->Size() > kMaxContentTypesProbe) return true;
  std::string text(static_cast<std::size_t>(types->Size()), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const std::size_t read = types->Read(text.data() + got, text.size() - got);
    if (read == 0) break;
    got += read;
  }
  text.resize(got);
  text = platform::LowerCaseText(text);
  return std::any_of(kWorkbookMainTypes.begin(), kWorkbookMainTypes.end(),
                     [&text](std::string_view type) { return text.find(type) != text.npos; });
}

// A file that is no workbook package is refused by what it is: a password-protected workbook
// (a compound file holding the encrypted package), a zip of other content or something else.
// A file that can not be opened is left to the stream's own message; other compound files
// (workbooks of the binary format) to the package reader's.
void CheckPackageFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return;
  std::array<char, 4> head{};
  in.read(head.data(), head.size());
  if (in.gcount() == 4 && head[0] == 'P' && head[1] == 'K') {
    if (!ZipHoldsWorkbook(fileName)) throw ESpreadsheetCore(fileName + " is not an Excel workbook");
    return;
  }
  if (platform::TCompoundFile::IsCompoundFileAt(fileName)) {
    bool encrypted = false;
    try {
      encrypted =
          platform::TCompoundFile::OpenFile(fileName).Root().Find("EncryptedPackage") != nullptr;
    } catch (const platform::ECompoundFile&) {
    }
    if (encrypted)
      throw ESpreadsheetCore(fileName + " is encrypted: remove the password and try again");
    return;
  }
  throw ESpreadsheetCore(fileName + " is not an Excel workbook");
}

}  // namespace

const char* const kXlsNotAvailable =
    "Xls (Excel) output is not available yet, please try Xlsx (Excel 2007) format.";

void RegisterXlsState(TXLSXlsStateFactory factory, bool writes) {
  XlsStateFactory() = std::move(factory);
  XlsStateWritesFlag() = writes && XlsStateFactory() != nullptr;
}

bool XlsStateWrites() {
  return XlsStateWritesFlag();
}

TXLSComponentModel::TXLSComponentModel()
    : FErrors(std::make_unique<ssruntime::TXLSErrorManager>()),
      FFactory(std::make_unique<TXLSClassFactoryImpl>()),
      FModel(std::make_unique<TXc12Manager>(FErrors.get(), FFactory.get())) {
  FFactory->SetManager(FModel.get());
  FModel->SetVersion(ssruntime::xvExcel2007);
}

TXLSComponentModel::~TXLSComponentModel() = default;

TTessaroon5::TTessaroon5() : TXLSWorkbook(*FModel) {
  Clear(1);
}

TTessaroon5::~TTessaroon5() {
  // The sheets give their cells' uses back to the model's tables: they go first.
  TXLSWorkbook::Clear();
}

const ssruntime::TUserFunctionEvent& TTessaroon5::GetOnUserFunction() const {
  return GetFormulaHandler().OnUserFunction();
}

void TTessaroon5::SetOnUserFunction(ssruntime::TUserFunctionEvent event) {
  GetFormulaHandler().SetOnUserFunction(std::move(event));
}

void TTessaroon5::Clear(int count) {
  TXLSWorkbook::Clear();
  FNotWritable.clear();
  FModel->Clear();
  FXls.reset();
  count = std::clamp(count, 0, kMaxSheetsOnClear);
  for (int i = 0; i < count; ++i) Add();
}

ssruntime::TExcelVersion TTessaroon5::GetVersion() const {
  return FXls != nullptr ? ssruntime::xvExcel97 : ssruntime::xvExcel2007;
}

void TTessaroon5::SetVersion(ssruntime::TExcelVersion version) {
  if (version == GetVersion()) return;
  if (version == ssruntime::xvExcel97) {
    if (!XlsStateFactory()) throw ESpreadsheetCore(kXlsNotAvailable);
    // "Workbook not empty. Data will be discarded when changing filetype.": the switch goes on.
    if (Count() > 1 || (Count() == 1 && !GetItems(0).IsEmpty()))
      FErrors->Warning("", kWarningDataDiscarded);
    ReadXls([](TXLSXlsState& state) { state.ReadTemplate(); });
    FModel->GetStyleSheet().XFEditor().KeepAll();
    return;
  }
  LeaveXlsState();
  FModel->SetVersion(ssruntime::xvExcel2007);
}

void TTessaroon5::LeaveXlsState() {
  for (int index = 0; index < Count(); ++index)
    if (TXLSDrawing* drawing = GetItems(index).MadeDrawing()) drawing->SetXlsObjects(nullptr);
  FXls.reset();
}

const std::string& TTessaroon5::GetFilename() const {
  return FModel->FileName;
}

void TTessaroon5::SetFilename(std::string name) {
  FModel->FileName = std::move(name);
}

bool TTessaroon5::GetDirectRead() const {
  return FModel->DirectRead;
}

void TTessaroon5::SetDirectRead(bool value) {
  FModel->DirectRead = value;
}

bool TTessaroon5::GetDirectWrite() const {
  return FModel->DirectWrite;
}

void TTessaroon5::SetDirectWrite(bool value) {
  FModel->DirectWrite = value;
}

void TTessaroon5::SetOnReadCell(TCellReadWriteEvent event) {
  FModel->OnReadCell = std::move(event);
}

void TTessaroon5::SetOnWriteCell(TCellReadWriteEvent event) {
  FModel->OnWriteCell = std::move(event);
}

void TTessaroon5::ReadFromFile(const std::string& fileName) {
  const std::string extension = LowerExtension(fileName);
  // A file is read as what it holds: a package renamed to ".xls" is read as a package.
  if ((extension == ".xls" || extension == ".xlm") && !FileStartsLikeZip(fileName)) {
    ReadXls([&](TXLSXlsState& state) { state.ReadFromFile(fileName); });
    return;
  }
  CheckPackageFile(fileName);
  ssruntime::TFileStream stream(fileName, ssruntime::TFileMode::fmOpenRead);
  try {
    ReadFromStream(stream);
  } catch (const ssruntime::EReadBound& bound) {
    throw ssruntime::EReadBound(fileName + ": " + bound.what());
  }
}

void TTessaroon5::ReadXls(const std::function<void(TXLSXlsState& state)>& read) {
  if (!XlsStateFactory()) throw ESpreadsheetCore(kXlsNotAvailable);
  Clear(0);
  FModel->SetVersion(ssruntime::xvExcel97);
  FModel->BeginRead();
  try {
    FXls = XlsStateFactory()(*this);
    read(*FXls);
    FModel->AfterRead();
    AttachModelSheets();
    FXls->AttachDrawings();
    CopyXlsPictures();
    CopyXlsNotes();
  } catch (...) {
    Clear(0);
    FModel->AfterRead();
    FModel->SetVersion(ssruntime::xvExcel2007);
    throw;
  }
}

void TTessaroon5::CopyXlsPictures() {
  if (FXls != nullptr) FXls->CopyPictures();
}

void TTessaroon5::CopyXlsNotes() {
  if (FXls != nullptr) FXls->CopyNotes();
}

bool TTessaroon5::AddXlsPicture(int sheetIndex, const TXLSXlsPicture& picture) {
  return FXls != nullptr && FXls->AddPicture(sheetIndex, picture);
}

void TTessaroon5::ReadFromStream(ssruntime::TStream& stream) {
  if (!StartsLikeZip(stream) && XlsStateFactory()) {
    ReadXls([&](TXLSXlsState& state) { state.ReadFromStream(stream); });
    return;
  }
  if (FXls != nullptr) {
    // An xlsx package ends the xls state.
    LeaveXlsState();
    FModel->SetVersion(ssruntime::xvExcel2007);
  }
  Clear(0);
  try {
    TXLSReadXLSX reader(*FModel);
    reader.LoadFromStream(stream);
    FNotWritable = reader.NotWritable();
  } catch (...) {
    Clear(0);
    throw;
  }
  AttachModelSheets();
}

void TTessaroon5::WriteToFile(const std::string& fileName) {
  if (FXls != nullptr) {
    FXls->WriteToFile(fileName);
    return;
  }
  CheckWritable();  // before the file is made
  // A write refused or failed half-way leaves no file behind, and the file it would have
  // replaced as it was: the package goes to a temporary file that takes its place at the end.
  platform::ReplaceFileBy(fileName, [this, &fileName](const std::string& temporaryPath) {
    try {
      ssruntime::TFileStream stream(temporaryPath, ssruntime::TFileMode::fmCreate);
      WriteToStream(stream);
      stream.Close();
    } catch (const ssruntime::ESpreadsheet& error) {
      // A failing file names the file the caller chose, not the temporary one.
      std::string text = error.what();
      const std::string temporary = "\"" + temporaryPath + "\"";
      const std::size_t at = text.find(temporary);
      if (at == std::string::npos) throw;
      text.replace(at, temporary.size(), "\"" + fileName + "\"");
      throw ssruntime::ESpreadsheet(text);
    }
  });
}

void TTessaroon5::SheetsInserted(int index, int count) {
  if (FXls == nullptr) return;
  FXls->SheetsInserted(index, count);
  FXls->AttachDrawings();
}

void TTessaroon5::SheetsDeleted(int index, int count) {
  if (FXls != nullptr) FXls->SheetsDeleted(index, count);
}

void TTessaroon5::SheetReplaced(int from, int to) {
  if (FXls != nullptr) FXls->SheetReplaced(from, to);
}

void TTessaroon5::SheetRenamed(int index, const std::string& name) {
  if (FXls != nullptr) FXls->SheetRenamed(index, name);
}

void TTessaroon5::SheetsCleared() {
  FXls.reset();
}

void TTessaroon5::CheckWritable() const {
  if (FXls != nullptr) {
    FXls->CheckWritable();
    return;
  }
  if (!FNotWritable.empty())
    throw ESpreadsheetCore("The workbook holds content that can not be written back yet: " +
                           FNotWritable);
}

std::string TTessaroon5::CellTextRefusal(const std::string& text) const {
  return FXls != nullptr ? FXls->CellTextRefusal(text) : std::string();
}

void TTessaroon5::WriteToStream(ssruntime::TStream& stream) {
  if (FXls != nullptr) {
    FXls->WriteToStream(stream);
    return;
  }
  CheckWritable();
  TXLSWriteXLSX writer(*FModel, *this);
  writer.SetMacroEnabled(LowerExtension(GetFilename()) == ".xlsm");
  BeforeWrite();
  FModel->BeforeWrite();
  writer.SaveToStream(stream);
}

bool TTessaroon5::WriteOutRows(int sheetIndex) {
  if (sheetIndex < 0 || sheetIndex >= Count()) return false;
  if (FXls != nullptr) return FXls->WriteOutRows(sheetIndex, true);
  TXLSWriteXLSX writer(*FModel, *this);
  return writer.WriteOutRows(GetItems(sheetIndex));
}

bool TTessaroon5::WriteOutRowsSoFar(int sheetIndex) {
  if (sheetIndex < 0 || sheetIndex >= Count()) return false;
  if (FXls != nullptr) return FXls->WriteOutRows(sheetIndex, false);
  TXLSWriteXLSX writer(*FModel, *this);
  return writer.WriteOutRowsSoFar(GetItems(sheetIndex));
}

void TTessaroon5::SpillStringsPast(std::size_t bytes) {
  FModel->GetSST().SpillPast(bytes);
}

std::uint64_t TTessaroon5::PrefetchString(std::string_view text) const {
  return FModel->GetSST().Prefetch(text);
}

}  // namespace sscore
