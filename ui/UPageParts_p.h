// Helpers the page controllers of the export wizards share: text conversions between the
// controls and the models, combo selection, the sample grid and the hooking of a control's
// user-change signal to a view.
#pragma once

#include "ui/EUi.h"
#include "ui/UDataConvertView.h"
#include "ui/UGuard.h"

#include "conversion/USourceOptions.h"
#include "platform/TypeName.h"

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QTableWidget;

namespace ui {

inline std::string Text(const QString& text) {
  return text.toStdString();
}

// The editor shows LF line ends; the model keeps CR LF, as a session file reads them back.
inline std::string ToCrLf(const std::string& text) {
  std::string result;
  for (char c : text) {
    if (c == '\n') result += '\r';
    if (c != '\r') result += c;
  }
  return result;
}

inline std::string ToLf(const std::string& text) {
  std::string result;
  for (char c : text)
    if (c != '\r') result += c;
  return result;
}

// Where a typed file or folder name lies (foundation::UserPath, as for a session file): a relative
// name in the documents folder; "~" and "~/..." in the user's home folder, as a shell reads them.
std::filesystem::path InDocuments(const std::string& name);

// Selects the combo's item equal to the text; an editable combo takes any text, a drop-down
// list without that item keeps its selection and answers false.
bool SelectComboText(QComboBox* combo, const std::string& text);

// The source's first rows under its column names, numbered from 1; a source without rows
// still shows one empty row. A column is as wide as its longest text, at most 200 pixels.
void FillSampleGrid(QTableWidget* grid, const std::vector<std::string>& names,
                    const conversion::TSampleRows& rows);

// Hooks the control's signal to the view's change and registers it under the event name.
template <class Signal, class Control>
void Watch(TDataConvertView& view, Control* control, const std::string& event, Signal signal) {
  view.RegisterEvent(control, event, [control, signal](std::function<void()> onChange) {
    return QObject::connect(control, signal, control,
                            Guarded([onChange](auto&&...) { onChange(); }));
  });
}

// The controller's package as the class its part needs: another class fails the class cast
// ("Cast Error: ..."), no package at all fails with "Cast Error: nil to <class>".
template <class T>
T& PackageAs(const TDataConvertController& controller) {
  T* typed = foundation::TRttiUtil::Cast<T>(controller.UIPackage());
  if (typed == nullptr) throw EUi("Cast Error: nil to " + platform::ShortClassName(typeid(T)));
  return *typed;
}

}  // namespace ui
