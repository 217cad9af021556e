// Where the export wizards get their parts: the kind of a convert type decides which packages,
// controllers and wizard a session gets, so every wizard is made the same way.
#pragma once

#include <memory>
#include <string>

class QWidget;

namespace conversion {
class TConvertSession;
class TConvertTypeOptions;
}  // namespace conversion

namespace ui {

class IViewPartFactory;
class TDestController;
class TDestSetContainController;
class TConvertSessionViewConfiguration;
class TConvertUIPackage;
class TConvertWizard;

// One table or query into one file, several tables into one file, or several tables into one
// file each.
enum class TConvertKind { OneToOne, ManyToOne, ManyToMany };

// Tested in that order; a set into one item counts as many-to-many, whose wizard takes it.
TConvertKind ConvertKindOf(const conversion::TConvertTypeOptions& options);

// The part packages of a wizard: one per part, each bound to its page by the wizard.
std::unique_ptr<TConvertUIPackage> NewConvertUIPackage(
    const conversion::TConvertTypeOptions& options);

// The controllers of the parts of a convert type's kind (and of its source and destination).
std::unique_ptr<IViewPartFactory> NewViewPartFactory(
    const conversion::TConvertTypeOptions& options);

// The destination controller of a destination type by its role; a file type gets the file
// destination of that type.
std::unique_ptr<TDestController> NewDestController(const std::string& destType);
// The folder part of a set of outputs of the item type ("Csv" of "CsvSet"), by its role.
std::unique_ptr<TDestSetContainController> NewDestSetContainController(const std::string& itemType);

std::unique_ptr<TConvertSessionViewConfiguration> NewViewConfiguration(
    conversion::TConvertSession& session, TConvertUIPackage& packages, IViewPartFactory& factory);

// Logs "NewWizard, ConvertTypeOptions, <options as text>" at debug level, then makes the wizard.
std::unique_ptr<TConvertWizard> NewWizard(const conversion::TConvertTypeOptions& options,
                                          QWidget* parent);

}  // namespace ui
