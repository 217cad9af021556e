/*
 * Builds the eight controllers through the factory, hands them the session's models and binds them
 * to the UI packages. Construction runs in stages: create and register with the form mapper, then
 * set the models, then Init. Afterwards changes flow one way: the source set informs destination,
 * item map, field map and preview, the destination set informs both maps, and the field map
 * informs the preview.
 */
#include "ui/UConvertSessionViewConfiguration.h"

#include "conversion/UConvertSession.h"
#include "conversion/UDestOptions.h"
#include "conversion/USourceOptions.h"

namespace ui {

namespace {

template <class T>
T* Keep(std::vector<std::unique_ptr<TDataConvertController>>& list, std::unique_ptr<T> made) {
  // Taken before the move empties made. The list owns the controller; the pointer stays good when
  // the vector grows, because only the unique_ptr is moved.
  T* controller = made.get();
  list.push_back(std::move(made));
  return controller;
}

}  // namespace

std::string TSourceSetController::SourceKey() const {
  const auto* sourceSet = dynamic_cast<const conversion::TSourceSetOptions*>(Model());
  // No model, or one of another type, gives an empty key.
  if (sourceSet == nullptr) return {};
  return sourceSet->SourceOptions().GetSourceDescription();
}

void TConvertUIPackage::Bind(QWidget* form) {
  for (TPartUIPackage* package : {SourceArea.get(), DestArea.get(), ItemMap.get(), FieldMap.get(),
                                  Preview.get(), RowsSelect.get(), Execute.get(), Misc.get()}) {
    // An absent part has a null package and is skipped.
    if (package != nullptr) package->Bind(form);
  }
}

TConvertSessionViewConfiguration::TConvertSessionViewConfiguration(
    conversion::TConvertSession& session, TConvertUIPackage& packages, IViewPartFactory& factory)
    : FSession(session), FPackages(packages) {
  FSourceSet = Keep(FControllers, factory.NewSourceSetController());
  FSourceSet->OnChange = [this](QObject*) { SourceSetChanged(); };
  FDestSet = Keep(FControllers, factory.NewDestSetController());
  FDestSet->OnChange = [this](QObject*) { DestSetChanged(); };
  FItemMap = Keep(FControllers, factory.NewItemMapController());
  FFieldMap = Keep(FControllers, factory.NewFieldMapController());
  FFieldMap->OnChange = [this](QObject*) { FieldMapChanged(); };
  FPreview = Keep(FControllers, factory.NewPreviewController());
  FRowsSelect = Keep(FControllers, factory.NewRowsSelectController());
  FExecute = Keep(FControllers, factory.NewExecuteController());
  FMisc = Keep(FControllers, factory.NewMiscController());
  for (auto& controller : FControllers) FFormMapper.AddController(controller.get());

  // The field map and the preview work on the options inside these two sets, not on copies, so the
  // controllers point into the session, which must outlive them.
  conversion::TSourceSetOptions& sourceSet = session.SourceSetOptions();
  conversion::TDestSetOptions& destSet = session.DestSetOptions();
  FSourceSet->SetModel(&sourceSet);
  FDestSet->SetModel(&destSet);
  FDestSet->SetSourceSetOptions(&sourceSet);
  FItemMap->SetModel(&session.ItemMapOptions());
  FFieldMap->SetModel(&sourceSet.SourceOptions());
  FFieldMap->SetDestOptions(&destSet.DestOptions());
  FPreview->SetModel(&sourceSet.SourceOptions());
  FPreview->SetDestOptions(&destSet.DestOptions());
  FRowsSelect->SetModel(&session.RowsSelectOptions());
  FExecute->SetSession(&session);
  FMisc->SetModel(&session.MiscOptions());

  // Init comes after every SetModel, so no controller meets its package without its model.
  FSourceSet->Init(packages.SourceArea.get());
  FDestSet->Init(packages.DestArea.get());
  FItemMap->Init(packages.ItemMap.get());
  FFieldMap->Init(packages.FieldMap.get());
  FPreview->Init(packages.Preview.get());
  FRowsSelect->Init(packages.RowsSelect.get());
  FExecute->Init(packages.Execute.get());
  FMisc->Init(packages.Misc.get());
}

TConvertSessionViewConfiguration::~TConvertSessionViewConfiguration() = default;

void TConvertSessionViewConfiguration::SourceSetChanged() {
  FDestSet->SourceChanged();
  FItemMap->SourceChanged();
  FFieldMap->SourceChanged();
  FPreview->SourceChanged();
}

void TConvertSessionViewConfiguration::DestSetChanged() {
  FItemMap->DestChanged();
  FFieldMap->DestChanged();
}

void TConvertSessionViewConfiguration::FieldMapChanged() {
  FPreview->FieldMapChanged();
}

}  // namespace ui
