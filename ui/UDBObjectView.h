// The left pane of the main window: the schema list and the tree of the chosen schema's tables
// and views, with the tree's popup entries (refresh, create, drop, structure, data).
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <string>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace database {
class TDBDictionary;
class TDBObjectFactory;
}  // namespace database

namespace ui {

class TDBObjectView {
 public:
  TDBObjectView(QTreeWidget* tree, QLabel* schemaLabel, QComboBox* schemaCombo, QMenu* popup);
  ~TDBObjectView();
  TDBObjectView(const TDBObjectView&) = delete;
  TDBObjectView& operator=(const TDBObjectView&) = delete;

  std::function<void()> OnViewTableData;
  // Create Table and View Table Struct open the create-table dialog when one is installed.
  std::function<void(database::TDBObjectFactory& factory)> OnCreateTable;
  std::function<void(database::TDBObjectFactory& factory, const std::string& schema,
                     const std::string& table)>
      OnViewTableStruct;

  // After each successful logon: schemas, tree, popup entries.
  void Attach(database::TDBObjectFactory& factory);
  // After a logoff: empty schema list and tree, popup entries disabled.
  void Clear();
  std::string GetSchema() const;
  // The selected node's text when it is a table (level 2 under "Tables"); else empty.
  std::string GetSelectedTable() const;
  // The selected node's text when it is a table or a view; else empty.
  std::string GetSelectedObject() const;

  void LoadObjects();
  void DropTableClick();
  void ViewTableStructClick();
  void CreateTableClick();

 private:
  void LoadSchemas();
  void BuildTree();
  void AddMenuItems();
  void LoadGroup(const QString& group, bool tables);
  void SchemaChanged();
  void TreeChange();
  bool EnsureConnected();
  QTreeWidgetItem* SelectedItem() const;

  QObject FContext;  // the receiver of every connection: they end with the view
  QPointer<QTreeWidget> FTree;
  QPointer<QLabel> FSchemaLabel;
  QPointer<QComboBox> FSchemaCombo;
  QPointer<QMenu> FPopup;
  database::TDBObjectFactory* FFactory = nullptr;
  database::TDBDictionary* FDictionary = nullptr;
  QAction* FRefreshItem = nullptr;
  QAction* FCreateTableItem = nullptr;
  QAction* FDropTableItem = nullptr;
  QAction* FViewStructItem = nullptr;
  QAction* FViewDataItem = nullptr;
  bool FHooked = false;
};

}  // namespace ui
