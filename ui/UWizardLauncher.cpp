/*
 * Keeps four callbacks that other code installs and offers plain functions that call them, so that
 * a caller need not know who provides them. Each callback sits in a function-local static, made on
 * first use, and installing one replaces the one before. An empty callback is a normal state with
 * its own answer: a message, true, an empty list or an empty text.
 */
#include "ui/UWizardLauncher.h"

#include "ui/UDialogs.h"

#include <QApplication>
#include <QWidget>

namespace ui {

namespace {
TWizardLauncher& Launcher() {
  static TWizardLauncher launcher;
  return launcher;
}
}  // namespace

void SetWizardLauncher(TWizardLauncher launcher) {
  Launcher() = std::move(launcher);
}

void LaunchWizard(QWidget* parent, const conversion::TConvertTypeOptions& options,
                  const std::string& sessionFile, const std::string& caption) {
  // Tested before the database check: without a wizard there is no reason to open a connection
  // again.
  if (!Launcher()) {
    Dialogs().Message(parent, caption + " is not available yet.");
    return;
  }
  // The wizard's first page lists schemas and tables: a connection the server dropped is
  // opened again first.
  if (!EnsureDatabase(parent)) return;
  Launcher()(parent, options, sessionFile);
}

namespace {
std::function<std::string()>& DatabaseCheck() {
  static std::function<std::string()> check;
  return check;
}
}  // namespace

void SetDatabaseCheck(std::function<std::string()> check) {
  DatabaseCheck() = std::move(check);
}

std::string LostConnectionText(const std::string& why) {
  return "The connection to the database is lost and could not be opened again: " + why;
}

bool EnsureDatabase(QWidget* parent) {
  if (!DatabaseCheck()) return true;
  const std::string why = DatabaseCheck()();
  if (why.empty()) return true;
  // A null parent falls back to the active window, so that the warning still opens over the window
  // in use.
  Dialogs().Warning(parent != nullptr ? parent->window() : QApplication::activeWindow(),
                    LostConnectionText(why));
  return false;
}

namespace {
std::function<std::vector<std::string>()>& SchemaLister() {
  static std::function<std::vector<std::string>()> lister;
  return lister;
}

std::function<std::string()>& TreeTablePicker() {
  static std::function<std::string()> picker;
  return picker;
}
}  // namespace

void SetSchemaLister(std::function<std::vector<std::string>()> lister) {
  SchemaLister() = std::move(lister);
}

std::vector<std::string> ListSchemas() {
  return SchemaLister() ? SchemaLister()() : std::vector<std::string>();
}

void SetTreeTablePicker(std::function<std::string()> picker) {
  TreeTablePicker() = std::move(picker);
}

std::string TreeSelectedTable() {
  return TreeTablePicker() ? TreeTablePicker()() : std::string();
}

}  // namespace ui
