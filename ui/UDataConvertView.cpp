/*
 * Carries option values between a page's controls and its model, and passes user changes upwards.
 * A control's signal reaches the view's DoChange and, through the view's OnChange, the
 * controller's ViewChanged, which updates the model before it tells the controller's own listener.
 * Init sets up this chain, so it has to run before changes can arrive. The view keeps a way to
 * remake each connection, which lets events be switched off and on again around writes to the
 * controls. Loading goes from a controller down to its sub-controllers, saving goes the other way,
 * and validation ends at the first refusal.
 */
#include "ui/UDataConvertView.h"

#include "ui/EUi.h"

#include "conversion/UDataConvertModel.h"
#include "foundation/ULog.h"
#include "platform/TypeName.h"

#include <QWidget>

namespace ui {

namespace {

bool SameTextIgnoringCase(const std::string& left, const std::string& right) {
  return QString::fromStdString(left).compare(QString::fromStdString(right), Qt::CaseInsensitive) ==
         0;
}

// typeid on a reference to a polymorphic object gives its actual class, so messages name the
// derived controller and not the base.
std::string ClassNameOf(const foundation::TObject& object) {
  return platform::ShortClassName(typeid(object));
}

}  // namespace

void TUIPackage::Bind(QWidget*) {}

QWidget* FindControlOrNil(QWidget* form, const std::string& name) {
  if (form == nullptr) return nullptr;
  const QString wanted = QString::fromStdString(name);
  // findChildren searches the whole tree of descendants, not just direct children; the first match
  // is taken, so names that differ only in case hide one another.
  for (QWidget* child : form->findChildren<QWidget*>()) {
    if (child->objectName().compare(wanted, Qt::CaseInsensitive) == 0) return child;
  }
  return nullptr;
}

void FailControlLookup(QWidget* form, const std::string& name) {
  // A null form is reported with an empty name instead of being dereferenced.
  const std::string formName = form == nullptr ? "" : form->objectName().toStdString();
  throw EUi("Can not find '" + name + "' in '" + formName + "'");
}

QWidget* FindControlOrFail(QWidget* form, const std::string& name) {
  QWidget* control = FindControlOrNil(form, name);
  if (control == nullptr) FailControlLookup(form, name);
  return control;
}

void TNotifyEventMap::Add(const std::string& key, TEventConnector handler) {
  FEntries.emplace_back(key, std::move(handler));
}

// The pointer refers into the vector and may be invalid after the next Add, so use it at once and
// don't keep it.
const TEventConnector* TNotifyEventMap::Get(const std::string& key) const {
  for (const auto& entry : FEntries) {
    if (SameTextIgnoringCase(entry.first, key)) return &entry.second;
  }
  return nullptr;
}

TDataConvertView::~TDataConvertView() {
  // The connected handlers hold a pointer to this view; a control that outlives the view must not
  // call them.
  for (TRegistered& entry : FRegistered) QObject::disconnect(entry.Connection);
}

void TDataConvertView::RegisterEvent(
    QWidget* control, const std::string& eventName,
    std::function<QMetaObject::Connection(std::function<void()> onChange)> connect) {
  // Becomes null when the control is destroyed, so the handler and EnableEvents never see a
  // dangling pointer. The control itself must not be null, as its name is read next.
  QPointer<QWidget> guarded(control);
  TRegistered entry;
  // For example "edtName.OnChange". EnableEvents finds the connector by this key alone, so a
  // control name and event should be registered once per view.
  entry.Key = control->objectName().toStdString() + "." + eventName;
  entry.Control = guarded;
  // Wrapped so that the same connection can be made again later; it is called once right below for
  // the first one.
  entry.Connector = [this, guarded, connect] {
    return connect([this, guarded] { DoChange(guarded.data()); });
  };
  entry.Connection = entry.Connector();
  FRegistered.push_back(std::move(entry));
}

void TDataConvertView::DoChange(QObject* sender) {
  if (OnChange) OnChange(sender);
}

void TDataConvertView::DisableEvents() {
  for (TRegistered& entry : FRegistered) {
    FSaved.Add(entry.Key, entry.Connector);
    QObject::disconnect(entry.Connection);
    entry.Connection = {};
  }
  FDetached = true;
}

void TDataConvertView::EnableEvents() {
  for (TRegistered& entry : FRegistered) {
    const TEventConnector* saved = FSaved.Get(entry.Key);
    // An entry registered since the last DisableEvents has nothing saved and keeps its live
    // connection; one whose control is gone is left out.
    if (saved == nullptr || entry.Control.isNull()) continue;
    QObject::disconnect(entry.Connection);  // never two connections for one entry
    entry.Connection = (*saved)();
  }
  FDetached = false;
}

std::vector<std::string> TDataConvertView::RegisteredEvents() const {
  std::vector<std::string> keys;
  for (const TRegistered& entry : FRegistered) keys.push_back(entry.Key);
  return keys;
}

TDataConvertController::~TDataConvertController() = default;

void TDataConvertController::Init(TPartUIPackage* package) {
  FUIPackage = package;
  InitUI();
  // Comes after InitUI, where a derived controller can still call SetView; a view set later than
  // this would not be hooked.
  if (FView) FView->OnChange = [this](QObject* sender) { ViewChanged(sender); };
  InitUIForSubControllers();
}

void TDataConvertController::ViewChanged(QObject* sender) {
  // The model is updated first, so that listeners find the new values in it.
  UpdateModel();
  NotifyChange(sender);
}

void TDataConvertController::NotifyChange(QObject* sender) {
  if (!OnChange) return;
  if (FModel != nullptr) FModel->Refresh();
  OnChange(sender);
}

void TDataConvertController::InitUIForSubControllers() {
  // A controller that has sub-controllers must override this method and not call the base version,
  // which would throw.
  if (!FSubControllers.empty())
    throw EUi("Should inherited InitUIForSubControllers for " + ClassNameOf(*this));
}

void TDataConvertController::LoadSessionOptions() {
  try {
    UpdateView();
    for (TDataConvertController* sub : FSubControllers) sub->LoadSessionOptions();
  } catch (const std::exception& error) {
    // The cause is logged before the fixed text replaces it, so the deepest log entry is the one
    // with the real message.
    foundation::TLog::Global().Error("Class: " + ClassNameOf(*this) + ".LoadSessionOptions, " +
                                     error.what());
    throw EUi("Can not load session");
  }
}

void TDataConvertController::SaveSessionOptions() {
  try {
    // Children write first, so this controller's UpdateModel sees their values. A failure part way
    // does not take back what was already written.
    for (TDataConvertController* sub : FSubControllers) sub->SaveSessionOptions();
    UpdateModel();
  } catch (const std::exception& error) {
    foundation::TLog::Global().Error("Class: " + ClassNameOf(*this) + ".SaveSessionOptions, " +
                                     error.what());
    throw EUi("Can not save session");
  }
}

bool TDataConvertController::ValidateAll(TCheck check) {
  // Checks go from the outside in: the view, this controller, then each sub-controller with the
  // same check value. A controller without a view starts at its own Validate.
  if (FView && !FView->Validate()) return false;
  if (FView && check == TCheck::BeforeRun && !FView->ConfirmRun()) return false;
  if (!Validate()) return false;
  for (TDataConvertController* sub : FSubControllers) {
    if (!sub->ValidateAll(check)) return false;
  }
  return true;
}

void TDataConvertController::SaveAndNotify() {
  SaveSessionOptions();
  // The null sender means that no control caused the change. A failed save throws before this
  // line, so listeners hear of successful saves only.
  NotifyChange(nullptr);
}

void TConvertSessionFormMapper::LoadSessionOptions() {
  // An exception from one controller ends the loop, and those added after it are not loaded.
  for (TDataConvertController* controller : FControllers) controller->LoadSessionOptions();
}

void TConvertSessionFormMapper::SaveSessionOptions() {
  for (TDataConvertController* controller : FControllers) controller->SaveSessionOptions();
}

bool TConvertSessionFormMapper::ValidateAll(TCheck check) {
  for (TDataConvertController* controller : FControllers) {
    if (!controller->ValidateAll(check)) return false;
  }
  return true;
}

}  // namespace ui
