#include "ui/UWizardFactory.h"

#include "ui/UConvertSessionViewConfiguration.h"
#include "ui/UDestPages.h"
#include "ui/UExportWizard.h"
#include "ui/URunPagePackages.h"
#include "ui/USourcePages.h"

#include "conversion/UConvertTypeOptions.h"
#include "foundation/ULog.h"

namespace ui {

TConvertKind ConvertKindOf(const conversion::TConvertTypeOptions& options) {
  if (options.IsOneToOne()) return TConvertKind::OneToOne;
  if (options.IsManyToOne()) return TConvertKind::ManyToOne;
  return TConvertKind::ManyToMany;
}

// Every wizard page has its own package: the wizard binds each to the page that shows the part.
// The source of one item is made by its role (the table or query page's own package).
std::unique_ptr<TConvertUIPackage> NewConvertUIPackage(
    const conversion::TConvertTypeOptions& options) {
  const TConvertKind kind = ConvertKindOf(options);
  std::unique_ptr<TConvertUIPackage> packages;
  if (kind == TConvertKind::ManyToMany)
    packages = std::make_unique<TBatchConvertUIPackage>();
  else
    packages = std::make_unique<TConvertUIPackage>();
  if (kind == TConvertKind::OneToOne)
    packages->SourceArea = NewSourceUIPackage(options.SourceType());
  else
    packages->SourceArea = std::make_unique<TPagePackage>();
  // The destination area: the file destination of the type, or the folder part of the item
  // type for one file per item.
  if (kind == TConvertKind::ManyToMany) {
    const std::string& destType = options.DestType();
    packages->DestArea =
        std::make_unique<TNItemDestSetUIPackage>(destType.substr(0, destType.rfind("Set")));
  } else {
    packages->DestArea = NewDestUIPackage(options.DestType());
  }
  packages->ItemMap = std::make_unique<TPagePackage>();
  packages->FieldMap = std::make_unique<TPagePackage>();
  packages->Preview = std::make_unique<TPagePackage>();
  packages->RowsSelect = std::make_unique<TPagePackage>();
  if (kind == TConvertKind::OneToOne)
    packages->Execute = std::make_unique<TConvertExecuteUIPackage>();
  else
    packages->Execute = std::make_unique<TNItemConvertExecuteUIPackage>();
  packages->Misc = std::make_unique<TPagePackage>();
  return packages;
}

std::unique_ptr<TConvertSessionViewConfiguration> NewViewConfiguration(
    conversion::TConvertSession& session, TConvertUIPackage& packages, IViewPartFactory& factory) {
  return std::make_unique<TConvertSessionViewConfiguration>(session, packages, factory);
}

std::unique_ptr<TConvertWizard> NewWizard(const conversion::TConvertTypeOptions& options,
                                          QWidget* parent) {
  foundation::TLog::Global().Debug("NewWizard, ConvertTypeOptions, " + options.ToText());
  return std::make_unique<TConvertWizard>(options, parent);
}

}  // namespace ui
