// The hand-over from the main window's export and session commands to the export wizards: one
// function gets the convert type options (and, for a saved session, its file) and runs the
// wizard modally. The wizards install it; until then the command says it is not available.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace conversion {
class TConvertTypeOptions;
}

namespace ui {

using TWizardLauncher =
    std::function<void(QWidget* parent, const conversion::TConvertTypeOptions& options,
                       const std::string& sessionFile)>;

void SetWizardLauncher(TWizardLauncher launcher);
// Runs the installed wizard; without one shows "<caption> is not available yet.".
void LaunchWizard(QWidget* parent, const conversion::TConvertTypeOptions& options,
                  const std::string& sessionFile, const std::string& caption);

// The schemas of the connected database for the source pages (the main window publishes them
// while it is logged on); empty without a connection.
void SetSchemaLister(std::function<std::vector<std::string>()> lister);
std::vector<std::string> ListSchemas();

// "The connection to the database is lost and could not be opened again: " + why.
std::string LostConnectionText(const std::string& why);

// Opens the connection again when the server dropped it (the main window installs it while it is
// logged on); answers why the database cannot be reached, or empty.
void SetDatabaseCheck(std::function<std::string()> check);
// True when the database can be reached, its connection opened again first when the server
// dropped it (as the SQL windows and the runs do); otherwise shows why over the parent (the
// active window when null) and answers false. True when nothing is installed.
bool EnsureDatabase(QWidget* parent);

// The table or view selected in the main window's object tree (in the tree's schema), which a
// new table export starts with; empty when none is selected or nobody is logged on.
void SetTreeTablePicker(std::function<std::string()> picker);
std::string TreeSelectedTable();

}  // namespace ui
