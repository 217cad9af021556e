#include "conversion/UConvertSession.h"

#include "conversion/EConversion.h"
#include "conversion/UFileSourceOptions.h"

#include "foundation/ULog.h"
#include "foundation/UMyIniFile.h"
#include "platform/PrivateFile.h"

#include <filesystem>

namespace conversion {

namespace {

constexpr const char* kProductKey = "Software\\Tarvolin\\Brannoch\\";
constexpr const char* kDefaultSection = "Convert";  // a session without a file setting

std::string Extension(const std::string& fileName) {
  return std::filesystem::path(fileName).extension().string();
}

// A logon section keeps an encrypted password.
bool HoldsLogonSection(const std::string& fileName) {
  const foundation::TMyIniFile ini(fileName);
  return ini.SectionExists("SourceDB") || ini.SectionExists("TargetDB");
}

}  // namespace

void TTaskSession::SaveToFile(const std::string& fileName) {
  FFileName = fileName;
  std::error_code error;
  if (std::filesystem::exists(fileName, error)) {
    // The file and its copy are made private before the copy, so the password is never
    // readable by others, whatever modes the two files had.
    if (HoldsLogonSection(fileName)) {
      platform::MakeFileOwnerOnly(fileName);
      platform::MakeFileOwnerOnly(fileName + ".bak");
    }
    std::filesystem::copy_file(fileName, fileName + ".bak",
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error)
      foundation::TLog::Global().Error("Can not copy " + fileName + " to " + fileName +
                                       ".bak: " + error.message());
  }
  FRecentFiles.Add(FFileName);
}

void TTaskSession::LoadFromFile(const std::string& fileName) {
  FFileName = fileName;
  FRecentFiles.Add(FFileName);
}

void TTaskSession::SetFileSetting(const TSessionFileSetting& setting) {
  FRecentFiles.SetKey(kProductKey + setting.MruSubKey);
  FFilter = setting.Filter;
  FDefaultExt = setting.DefaultExt;
  FSection = setting.Section;
}

bool TTaskSession::IsModified() const {
  if (FFileName.empty()) return true;
  std::unique_ptr<TTaskSession> fresh = NewEmptySession();
  fresh->LoadFromFile(FFileName);
  return !fresh->SameAs(*this);
}

std::string TTaskSession::GetFileName() const {
  return FFileName.empty() ? GetSummary() : FFileName;
}

TConvertSession::TConvertSession(std::unique_ptr<TConvertTypeOptions> convertTypeOptions)
    : FConvertTypeOptions(std::move(convertTypeOptions)) {
  const TConvertSessionObjectFactory& factory = SessionObjectFactory();
  FSourceSetOptions = factory.NewSourceSetOptions(*FConvertTypeOptions);
  FDestSetOptions = factory.NewDestSetOptions(*FConvertTypeOptions);
  FItemMapOptions = factory.NewItemMapOptions(*FConvertTypeOptions);
  FRowsSelectOptions = std::make_unique<TConvertRowsSelectOptions>();
  FMiscOptions = std::make_unique<TConvertMiscOptions>();
  FItemMapOptions->SetSourceSetOptions(FSourceSetOptions.get());
  FItemMapOptions->SetDestSetOptions(FDestSetOptions.get());
  FModels = {FConvertTypeOptions.get(), FSourceSetOptions.get(),  FDestSetOptions.get(),
             FItemMapOptions.get(),     FRowsSelectOptions.get(), FMiscOptions.get()};
  FConvertItem = std::make_unique<TConvertItem>();
}

TConvertSession::~TConvertSession() = default;

void TConvertSession::SaveToFile(const std::string& fileName) {
  TTaskSession::SaveToFile(fileName);
  SaveModels(fileName);
}

void TConvertSession::SaveModels(const std::string& fileName) {
  if (Section().empty()) SetSection(kDefaultSection);
  for (TDataConvertModel* model : FModels) model->SaveToFile(fileName, Section());
}

void TConvertSession::LoadFromFile(const std::string& fileName) {
  TTaskSession::LoadFromFile(fileName);
  if (Section().empty()) SetSection(kDefaultSection);
  // Old files name their kind only by extension and file type, and newer ones keep the
  // placeholder "SelectFile"; the session keeps the types it was built for, so that a copy saved
  // elsewhere still names its file kind.
  const std::string sourceType = FConvertTypeOptions->SourceType();
  const std::string destType = FConvertTypeOptions->DestType();
  for (TDataConvertModel* model : FModels) {
    model->LoadFromFile(fileName, Section());
    model->Refresh();
  }
  if (FConvertTypeOptions->SourceType().empty()) FConvertTypeOptions->SetSourceType(sourceType);
  const std::string& loadedDestType = FConvertTypeOptions->DestType();
  if (loadedDestType.empty() || loadedDestType == "SelectFile" || loadedDestType == "SelectFileSet")
    FConvertTypeOptions->SetDestType(destType);
  if (FConvertTypeOptions->ConvertType().empty())
    FConvertTypeOptions->SetConvertType(
        SessionObjectFactory().GetConvertTypeOfExt(Extension(fileName)));
}

bool TConvertSession::SameAs(const TTaskSession& other) const {
  const auto* o = dynamic_cast<const TConvertSession*>(&other);
  if (o == nullptr || FModels.size() != o->FModels.size()) return false;
  for (std::size_t i = 0; i < FModels.size(); ++i)
    if (!FModels[i]->SameAs(*o->FModels[i])) return false;
  return true;
}

bool TConvertSession::IsEmpty() const {
  if (!FileName().empty()) return false;
  if (FDestSetOptions->GetDestDescription().empty()) return true;
  return GetItemCount() == 0;
}

std::unique_ptr<TTaskSession> TConvertSession::NewEmptySession() const {
  return SessionObjectFactory().NewSession(TConvertTypeOptions::Clone(*FConvertTypeOptions));
}

std::string TConvertSession::GetSummary() const {
  return "From : " + FSourceSetOptions->GetSourceDescription() +
         "\r\nTo : " + FDestSetOptions->GetDestDescription();
}

int TConvertSession::GetItemCount() const {
  return FItemMapOptions->GetItemCount();
}

void TConvertSession::ConfigOne(int itemIndex) {
  FItemMapOptions->ConfigOne(itemIndex);
  LogModelDescriptions();
  FConvertItem->SetIsMultiItem(GetItemCount() > 1);
  FConvertItem->SetSourceType(ConvertTypeOptions().SourceType());
  FConvertItem->SetSourceOptions(&FSourceSetOptions->SourceOptions());
  FConvertItem->SetDestOptions(&FDestSetOptions->DestOptions());
  FConvertItem->SetRowsSelectOptions(FRowsSelectOptions.get());
  FConvertItem->SetMiscOptions(FMiscOptions.get());
  const auto* fileSource =
      dynamic_cast<const TFileSourceOptions*>(&FSourceSetOptions->SourceOptions());
  if (fileSource != nullptr && fileSource->GetSourceDescription() == FMiscOptions->LogFile())
    throw EConversion("Log File can not set to Source Data File.");
}

bool TConvertSession::ShouldConvert() const {
  return FDestSetOptions->DestOptions().ShouldConvert();
}

void TConvertSession::AfterConvertOne(int itemIndex) {
  FItemMapOptions->AfterConvertOne(itemIndex);
}

std::string TConvertSession::GetSourceItemName() const {
  return FSourceSetOptions->SourceOptions().GetItemName();
}

std::string TConvertSession::GetDestItemName() const {
  return FDestSetOptions->DestOptions().GetItemName();
}

void TConvertSession::LogModelDescriptions() const {
  for (const TDataConvertModel* model : FModels)
    foundation::TLog::Global().Debug(model->GetDescription());
}

}  // namespace conversion
