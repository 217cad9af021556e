/*
 * Runs the about box and the start dialog through Dialogs().Exec, so a scripted service can answer
 * them.
 */
#include "ui/UDialogFactory.h"

#include "ui/UDialogs.h"
#include "ui/UInfoDialogs.h"
#include "ui/UNotifyUpdateDlg.h"
#include "ui/UStartTaskDlg.h"

#include "app/UAppSettings.h"

namespace ui {

void TDialogFactory::ShowAbout(QWidget* parent) {
  TAboutBox box(parent, "Brannoch", MakerNotice(), {}, {}, {});
  Dialogs().Exec(box);
}

void TDialogFactory::ShowStartTask(QWidget* parent, IStartTaskCommands& commands) {
  TStartTaskDlg dialog(parent, commands);
  Dialogs().Exec(dialog);
}

void TDialogFactory::ShowStartTaskOnce(QWidget* parent, IStartTaskCommands& commands) {
  if (!app::TAppSettings::ShowLaunch() || FStartTaskShown) return;
  // Set before the dialog runs its own event loop, so a call arriving meanwhile returns; a start
  // the setting forbids leaves it false.
  FStartTaskShown = true;
  ShowStartTask(parent, commands);
}

void TDialogFactory::CheckUpdate() {
  TNotifyUpdateDlg::CheckUpdate();
}

}  // namespace ui
