// What the page tests run against: the session factory, the in-memory tables of the schemas R
// and S, and scripted dialogs whose lines are kept. Start it in a test class's init and stop it
// in its cleanup.
#pragma once

#include "MemoryDatabase.h"

#include "ui/UDialogs.h"
#include "ui/UWizardLauncher.h"

#include "conversion/USessionObjectFactory.h"

#include <memory>
#include <string>
#include <vector>

namespace ui_tests {

class TPageWorld {
 public:
  std::unique_ptr<conversion::TLombericSessionObjectFactory> Factory;
  std::unique_ptr<TTablesDatabase> Database;
  // What the dialogs showed, a line each.
  std::vector<std::string> Lines;

  void Start() {
    Factory = conversion::TLombericSessionObjectFactory::Create();
    conversion::SetSessionObjectFactory(Factory.get());
    Database = std::make_unique<TTablesDatabase>();
    conversion::SetSourceDatabase(Database.get());
    ui::SetSchemaLister([] { return std::vector<std::string>{"R", "S"}; });
    Lines.clear();
    ui::SetDialogs(std::make_unique<ui::TScriptedDialogs>(
        [this](const std::string& line) { Lines.push_back(line); }));
  }

  void Stop() {
    ui::SetDialogs(nullptr);
    ui::SetSchemaLister({});
    conversion::SetSourceDatabase(nullptr);
    Database.reset();
    conversion::SetSessionObjectFactory(nullptr);
    Factory.reset();
  }
};

}  // namespace ui_tests
