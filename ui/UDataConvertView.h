// The controller, view and UI-package framework of the option pages: a UI package finds a page's
// controls by name, a view hooks their user-change signals and can detach them while a
// controller writes model values, a controller moves values between its view and its model and
// passes changes up, and the form mapper loads, saves and validates a tree of controllers.
#pragma once

#include "foundation/URttiUtil.h"

#include <QMetaObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;
class QWidget;

namespace conversion {
class TDataConvertModel;
}

namespace ui {

class TUIPackage : public foundation::TObject {
 public:
  virtual void Bind(QWidget* form);
};

// The package of one part; concrete packages look their controls up in Bind with FindControl.
class TPartUIPackage : public TUIPackage {};

// The control of that name (case ignored) among the form's descendants; throws EUi
// "Can not find '<name>' in '<form name>'".
QWidget* FindControlOrFail(QWidget* form, const std::string& name);
QWidget* FindControlOrNil(QWidget* form, const std::string& name);
[[noreturn]] void FailControlLookup(QWidget* form, const std::string& name);

// The control of that name and class; a missing one, or one of another class, fails with the
// lookup's message.
template <class T>
T* FindControlOrFailAs(QWidget* form, const std::string& name) {
  auto* control = dynamic_cast<T*>(FindControlOrFail(form, name));
  if (control == nullptr) FailControlLookup(form, name);
  return control;
}

using TNotifyEvent = std::function<void(QObject* sender)>;

// Connects one user-change signal of a control and answers the connection.
using TEventConnector = std::function<QMetaObject::Connection()>;

// Saved handlers by key ("edtName.OnChange"); Add appends even when the key is present, Get
// answers the first entry of the key (case ignored).
class TNotifyEventMap {
 public:
  void Add(const std::string& key, TEventConnector handler);
  const TEventConnector* Get(const std::string& key) const;
  std::size_t Count() const { return FEntries.size(); }

 private:
  std::vector<std::pair<std::string, TEventConnector>> FEntries;
};

// What the pages are checked for: on the way to a run, or for saving the session.
enum class TCheck { BeforeRun, ForSave };

class TDataConvertView : public foundation::TObject {
 public:
  ~TDataConvertView() override;

  // Hooks a control's user-change signal to DoChange and registers it under
  // "<control name>.<event name>"; connect makes (and remakes) the connection.
  void RegisterEvent(
      QWidget* control, const std::string& eventName,
      std::function<QMetaObject::Connection(std::function<void()> onChange)> connect);
  void DoChange(QObject* sender);
  // Detaches every registered event, in registration order; Detached becomes true.
  void DisableEvents();
  void EnableEvents();
  bool Detached() const { return FDetached; }
  // Each registered entry: "<control name>.<event name>".
  std::vector<std::string> RegisteredEvents() const;

  virtual bool Validate() { return true; }
  // Asked after Validate on the way to a run only: what the run would lose in the user's files
  // (false when the user declines).
  virtual bool ConfirmRun() { return true; }

  TNotifyEvent OnChange;

 private:
  struct TRegistered {
    std::string Key;
    QPointer<QWidget> Control;
    TEventConnector Connector;
    QMetaObject::Connection Connection;
  };
  std::vector<TRegistered> FRegistered;
  bool FDetached = false;
  TNotifyEventMap FSaved;
};

class TDataConvertController : public foundation::TObject {
 public:
  ~TDataConvertController() override;

  // Keeps the package, InitUI, hooks the view's changes to ViewChanged, then the sub-controllers.
  void Init(TPartUIPackage* package);
  void ViewChanged(QObject* sender);
  // Refreshes the model (when set), then OnChange; nothing without OnChange.
  void NotifyChange(QObject* sender);

  // Model to views, recursively; a failure is logged once per level ("Class: <name>.
  // LoadSessionOptions, <message>") and raised as "Can not load session".
  void LoadSessionOptions();
  // Views to model, children first; failures as above with "Can not save session".
  void SaveSessionOptions();
  // False at the first view or controller that refuses (only one message is shown). Before a
  // run the views also ask what the run would lose (ConfirmRun); saving the session writes
  // nothing else, so it only checks the values.
  bool ValidateAll(TCheck check = TCheck::BeforeRun);
  void SaveAndNotify();

  virtual void UpdateModel() {}
  virtual void UpdateView() {}
  virtual void InitUI() {}
  // Throws "Should inherited InitUIForSubControllers for <class>" when sub-controllers exist.
  virtual void InitUIForSubControllers();
  virtual bool Validate() { return true; }
  virtual void SetModel(conversion::TDataConvertModel* model) { FModel = model; }

  TNotifyEvent OnChange;
  TPartUIPackage* UIPackage() const { return FUIPackage; }
  conversion::TDataConvertModel* Model() const { return FModel; }
  TDataConvertView* View() const { return FView.get(); }
  void AddSubController(TDataConvertController* controller) {
    FSubControllers.push_back(controller);
  }
  const std::vector<TDataConvertController*>& SubControllers() const { return FSubControllers; }

 protected:
  void SetView(std::unique_ptr<TDataConvertView> view) { FView = std::move(view); }

 private:
  TPartUIPackage* FUIPackage = nullptr;
  conversion::TDataConvertModel* FModel = nullptr;
  std::unique_ptr<TDataConvertView> FView;
  std::vector<TDataConvertController*> FSubControllers;  // not owned
};

// The top-level controllers of a wizard, in the order added (not owned).
class TConvertSessionFormMapper {
 public:
  void AddController(TDataConvertController* controller) { FControllers.push_back(controller); }
  void LoadSessionOptions();
  void SaveSessionOptions();
  bool ValidateAll(TCheck check = TCheck::BeforeRun);
  const std::vector<TDataConvertController*>& Controllers() const { return FControllers; }

 private:
  std::vector<TDataConvertController*> FControllers;
};

}  // namespace ui
