// The view configuration of a session: the eight top-level controllers of a wizard, bound to
// the session's models and to their UI packages, with the change propagation between the parts,
// and the form mapper that loads, saves and validates them all. The wizards supply the concrete
// packages and controllers through an IViewPartFactory.
#pragma once

#include "ui/UDataConvertView.h"

#include <memory>
#include <string>
#include <vector>

namespace conversion {
class TConvertSession;
class TDestOptions;
class TSourceOptions;
class TSourceSetOptions;
}  // namespace conversion

namespace ui {

// The source of one item. Inside a set of several items the set fixes the item, so the page's
// choices are shown but not offered ("SetType1To1" is the one-item source of its own page).
class TSourceController : public TDataConvertController {
 public:
  const std::string& SetType() const { return FSetType; }
  virtual void SetSetType(const std::string& setType) { FSetType = setType; }
  virtual void SelectItem(const std::string& /*itemName*/) {}

 private:
  std::string FSetType = "SetType1To1";
};

// A destination of one item (a file, a folder); SourceOptions is the session's source.
class TDestController : public TDataConvertController {
 public:
  conversion::TSourceOptions* SourceOptions() const { return FSourceOptions; }
  void SetSourceOptions(conversion::TSourceOptions* options) { FSourceOptions = options; }
  virtual void SourceChanged() {}
  virtual void ViewOutput() = 0;

 private:
  conversion::TSourceOptions* FSourceOptions = nullptr;
};

// The options of one file format on a destination page.
class TFileExportController : public TDataConvertController {
 public:
  virtual void FileNameChanged(const std::string& /*fileName*/) {}
  virtual void SourceChanged(conversion::TSourceOptions* /*source*/) {}
};

// What holds the outputs of a set of items (a folder and the format's options).
class TDestSetContainController : public TDataConvertController {
 public:
  virtual void SourceChanged(conversion::TSourceOptions* /*source*/) {}
};

class TSourceSetController : public TDataConvertController {
 public:
  // What names the source the model holds: another table, schema or query text gives another
  // key, and only then do the destination and the field map start over.
  virtual std::string SourceKey() const;
};

class TDestSetController : public TDataConvertController {
 public:
  virtual void SetSourceSetOptions(conversion::TSourceSetOptions* /*options*/) {}
  virtual void SourceChanged() {}
  virtual void ViewOutput() {}
};

class TItemMapController : public TDataConvertController {
 public:
  virtual void SourceChanged() {}
  virtual void DestChanged() {}
  virtual void AfterConvert() {}
};

class TFieldMapController : public TDataConvertController {
 public:
  virtual void DetectColumnFormat() {}
  virtual void FillDefaultMap() {}
  virtual void SetDestOptions(conversion::TDestOptions* /*options*/) {}
  virtual void SourceChanged() {}
  virtual void DestChanged() {}
};

// The field map of a destination that takes the source's columns as they are.
class TNullFieldMapController : public TFieldMapController {};

class TPreviewController : public TDataConvertController {
 public:
  virtual void SelectColumn() {}
  virtual void SetDestOptions(conversion::TDestOptions* /*options*/) {}
  virtual void SourceChanged() {}
  virtual void FieldMapChanged() {}
};

class TConvertSessionExecuteController : public TDataConvertController {
 public:
  virtual void SetSession(conversion::TConvertSession* /*session*/) {}
  virtual void Run() {}
  virtual void Stop() {}
};

// The part packages of one wizard; Bind binds all eight to one form.
class TConvertUIPackage : public TUIPackage {
 public:
  std::unique_ptr<TPartUIPackage> SourceArea;
  std::unique_ptr<TPartUIPackage> DestArea;
  std::unique_ptr<TPartUIPackage> ItemMap;
  std::unique_ptr<TPartUIPackage> FieldMap;
  std::unique_ptr<TPartUIPackage> Preview;
  std::unique_ptr<TPartUIPackage> RowsSelect;
  std::unique_ptr<TPartUIPackage> Misc;
  std::unique_ptr<TPartUIPackage> Execute;
  // Source area, destination area, item map, field map, preview, rows selection, execute, misc.
  void Bind(QWidget* form) override;
};

// Makes the controllers of a session's parts (the wizards install the concrete one).
class IViewPartFactory {
 public:
  virtual ~IViewPartFactory() = default;
  virtual std::unique_ptr<TSourceSetController> NewSourceSetController() = 0;
  virtual std::unique_ptr<TDestSetController> NewDestSetController() = 0;
  virtual std::unique_ptr<TItemMapController> NewItemMapController() = 0;
  virtual std::unique_ptr<TFieldMapController> NewFieldMapController() = 0;
  virtual std::unique_ptr<TPreviewController> NewPreviewController() = 0;
  virtual std::unique_ptr<TDataConvertController> NewRowsSelectController() = 0;
  virtual std::unique_ptr<TConvertSessionExecuteController> NewExecuteController() = 0;
  virtual std::unique_ptr<TDataConvertController> NewMiscController() = 0;
};

class TConvertSessionViewConfiguration {
 public:
  TConvertSessionViewConfiguration(conversion::TConvertSession& session,
                                   TConvertUIPackage& packages, IViewPartFactory& factory);
  ~TConvertSessionViewConfiguration();
  TConvertSessionViewConfiguration(const TConvertSessionViewConfiguration&) = delete;
  TConvertSessionViewConfiguration& operator=(const TConvertSessionViewConfiguration&) = delete;

  void SaveAllViews() { FFormMapper.SaveSessionOptions(); }
  void LoadAllViews() { FFormMapper.LoadSessionOptions(); }
  bool ValidateAll() { return FFormMapper.ValidateAll(); }
  void RunSession() { FExecute->Run(); }
  void StopSession() { FExecute->Stop(); }
  void ViewOutput() { FDestSet->ViewOutput(); }
  TConvertSessionFormMapper& FormMapper() { return FFormMapper; }

 private:
  void SourceSetChanged();
  void DestSetChanged();
  void FieldMapChanged();

  conversion::TConvertSession& FSession;
  TConvertUIPackage& FPackages;
  TConvertSessionFormMapper FFormMapper;
  TSourceSetController* FSourceSet = nullptr;
  TDestSetController* FDestSet = nullptr;
  TItemMapController* FItemMap = nullptr;
  TFieldMapController* FFieldMap = nullptr;
  TPreviewController* FPreview = nullptr;
  TDataConvertController* FRowsSelect = nullptr;
  TConvertSessionExecuteController* FExecute = nullptr;
  TDataConvertController* FMisc = nullptr;
  // Source set, destination set, item map, field map, preview, rows selection, execute, misc.
  std::vector<std::unique_ptr<TDataConvertController>> FControllers;
};

}  // namespace ui
