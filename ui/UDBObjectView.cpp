/*
 * Fills a schema combo box and a three-level tree (database, the groups Tables and Views, object
 * names) from the attached factory's dictionary, and runs the tree's popup commands. Attach comes
 * first: it stores the factory and the dictionary, fills the schema list, builds the empty tree
 * and then loads the groups. Refresh, a schema choice, a successful drop and a create all come
 * back through LoadObjects, which replaces the children of the groups and keeps the nodes above
 * them. The combo box text is the schema that these reads and commands use, and a node's depth in
 * the tree tells what it stands for.
 */
#include "ui/UDBObjectView.h"

#include "ui/UControls.h"
#include "ui/UDialogs.h"
#include "ui/UGuard.h"

#include "database/UDBDictionary.h"
#include "database/UDBLogon.h"
#include "database/UDBObjectFactory.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QTreeWidget>

namespace ui {

namespace {

// NewNode stores this value under Qt::UserRole and picks the icon by it; the two groups have no
// case of their own there and share the directory icon.
constexpr int kImageRoot = 0;  // image indexes of the tree's nodes
constexpr int kImageTables = 1;
constexpr int kImageViews = 2;
constexpr int kImageTable = 3;
constexpr int kImageView = 4;

// The item comes back without a parent, so the caller owns it until it is added to the tree.
QTreeWidgetItem* NewNode(const QString& text, int image) {
  auto* item = new QTreeWidgetItem(QStringList{text});
  item->setData(0, Qt::UserRole, image);
  // The database, the groups and the objects each have a picture of their own.
  const QStyle* style = QApplication::style();
  const QStyle::StandardPixmap pixmap = image == kImageRoot    ? QStyle::SP_DriveNetIcon
                                        : image == kImageTable ? QStyle::SP_FileIcon
                                        : image == kImageView  ? QStyle::SP_FileLinkIcon
                                                               : QStyle::SP_DirIcon;
  item->setIcon(0, style->standardIcon(pixmap));
  return item;
}

// The first child with exactly this text (case counts).
QTreeWidgetItem* FindGroupNode(QTreeWidgetItem* node, const QString& text) {
  // LoadGroup passes null here when the tree has no root.
  if (node == nullptr) return nullptr;
  for (int index = 0; index < node->childCount(); ++index) {
    if (node->child(index)->text(0) == text) return node->child(index);
  }
  return nullptr;
}

// Shows the wait cursor for the length of a scope. Qt keeps override cursors on a stack, so each
// set needs exactly one restore; the destructor gives it on early returns and exceptions too, and
// a copy, which would restore twice, is ruled out.
class TWaitCursor {
 public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace

TDBObjectView::TDBObjectView(QTreeWidget* tree, QLabel* schemaLabel, QComboBox* schemaCombo,
                             QMenu* popup)
    : FTree(tree), FSchemaLabel(schemaLabel), FSchemaCombo(schemaCombo), FPopup(popup) {}

TDBObjectView::~TDBObjectView() = default;

void TDBObjectView::Attach(database::TDBObjectFactory& factory) {
  FFactory = &factory;
  FDictionary = &factory.GetDictionary();
  // The connections are made once; a second logon would otherwise run each handler twice. The
  // handlers go through this view's fields, so they work with the factory attached last.
  if (!FHooked) {
    // activated: a user's choice only, so filling the list never reloads the tree.
    QObject::connect(FSchemaCombo, &QComboBox::activated, &FContext,
                     Guarded([this](int) { SchemaChanged(); }));
    QObject::connect(FTree, &QTreeWidget::itemSelectionChanged, &FContext,
                     Guarded([this] { TreeChange(); }));
    QObject::connect(FTree, &QTreeWidget::itemDoubleClicked, &FContext,
                     Guarded([this](QTreeWidgetItem*, int) {
                       // Tested at the moment of the double click, so the handler may be set or
                       // changed after Attach.
                       if (OnViewTableData) OnViewTableData();
                     }));
    FHooked = true;
  }
  // The order matters: LoadObjects queries with the schema that LoadSchemas selects and fills the
  // group nodes that BuildTree makes. BuildTree also creates the actions, which the loop below
  // uses without a null test.
  LoadSchemas();
  BuildTree();
  LoadObjects();
  for (QAction* item :
       {FRefreshItem, FCreateTableItem, FDropTableItem, FViewStructItem, FViewDataItem})
    item->setEnabled(true);
}

void TDBObjectView::Clear() {
  FSchemaCombo->clear();
  FTree->clear();
  for (QAction* item :
       {FRefreshItem, FCreateTableItem, FDropTableItem, FViewStructItem, FViewDataItem}) {
    // The actions are null until the first Attach, and Clear may be called before it.
    if (item != nullptr) item->setEnabled(false);
  }
}

void TDBObjectView::LoadSchemas() {
  FSchemaCombo->clear();
  const bool shown = FDictionary->SupportsSchemas();
  FSchemaLabel->setVisible(shown);
  FSchemaCombo->setVisible(shown);
  // Without schemas the combo box stays empty, so GetSchema answers an empty string.
  if (!shown) return;
  const std::string current = FDictionary->GetCurrentSchema();
  int selected = -1;
  // In alphabetical order, as the server may list them in any.
  std::vector<std::string> schemas = FDictionary->GetSchemas();
  // Case is ignored, so "app" comes before "Sales", which a plain byte comparison would turn
  // round. Names that differ only in case count as equal, and std::sort leaves their order open.
  std::sort(schemas.begin(), schemas.end(), [](const std::string& a, const std::string& b) {
    return QString::compare(Q(a), Q(b), Qt::CaseInsensitive) < 0;
  });
  for (const std::string& schema : schemas) {
    // The count before the insertion is the index the new item gets: for the third schema it is 2.
    // Unlike the sort, this comparison is exact.
    if (schema == current) selected = FSchemaCombo->count();
    FSchemaCombo->addItem(Q(schema));
  }
  // Qt may make the first item added the current one, so the index is set even when it is -1,
  // which shows no choice.
  FSchemaCombo->setCurrentIndex(selected);
  FSchemaCombo->setEnabled(true);
  FDictionary->SetCurrentSchema(FSchemaCombo->currentText().toStdString());
}

void TDBObjectView::SchemaChanged() {
  // BuildTree labels the root with the database name; from the first schema choice on it carries
  // the schema's name.
  if (FTree->topLevelItemCount() > 0)
    FTree->topLevelItem(0)->setText(0, FSchemaCombo->currentText());
  // LoadObjects takes the schema from the combo box and not from the dictionary, so it already
  // reads the new schema here.
  LoadObjects();
  FDictionary->SetCurrentSchema(FSchemaCombo->currentText().toStdString());
}

void TDBObjectView::AddMenuItems() {
  // FRefreshItem stands for all five actions, which are created together.
  if (FRefreshItem != nullptr) return;  // repeated logons never duplicate the entries
  // This anchor stays the same for all five insertions, so they end up in the order of the calls,
  // above the entries the menu already had. With an empty menu it is null and insertAction
  // appends.
  QAction* before = FPopup->actions().isEmpty() ? nullptr : FPopup->actions().first();
  const auto add = [&](const char* name, const char* caption, const char* hint,
                       std::function<void()> handler) {
    auto* action = new QAction(caption, FPopup);
    action->setObjectName(name);
    action->setToolTip(hint);
    action->setStatusTip(hint);
    QObject::connect(action, &QAction::triggered, &FContext,
                     Guarded([handler](bool) { handler(); }));
    FPopup->insertAction(before, action);
    return action;
  };
  FRefreshItem = add("RefreshItem", "&Refresh", "Refresh Object Tree", [this] { LoadObjects(); });
  FCreateTableItem =
      add("CreateTableItem", "&Create Table", "Create New Table", [this] { CreateTableClick(); });
  FDropTableItem = add("DropTableItem", "&Drop Table", "Drop Table", [this] { DropTableClick(); });
  FViewStructItem = add("ViewStructItem", "View Table &Struct", "View Table Struct",
                        [this] { ViewTableStructClick(); });
  FViewDataItem = add("ViewDataItem", "&View Table Data", "View Table Data", [this] {
    if (OnViewTableData) OnViewTableData();
  });
}

void TDBObjectView::BuildTree() {
  AddMenuItems();
  FTree->clear();
  auto* root = NewNode(Q(FDictionary->GetDatabaseName()), kImageRoot);
  FTree->addTopLevelItem(root);
  // The group texts also serve as keys: LoadObjects passes them to find the nodes, and
  // GetSelectedTable compares with "Tables". A changed caption has to change there too.
  auto* tables = NewNode("Tables", kImageTables);
  // Shows the expand arrow even while the group has no children.
  tables->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  auto* views = NewNode("Views", kImageViews);
  views->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  root->addChild(tables);
  root->addChild(views);
}

void TDBObjectView::LoadGroup(const QString& group, bool tables) {
  QTreeWidgetItem* root = FTree->topLevelItemCount() > 0 ? FTree->topLevelItem(0) : nullptr;
  QTreeWidgetItem* node = FindGroupNode(root, group);
  if (node == nullptr) return;
  // The names are read before the old ones go: a failed read leaves the group as it was.
  const std::string schema = GetSchema();
  const auto names = tables ? FDictionary->GetTables(schema) : FDictionary->GetViews(schema);
  // takeChildren hands the items over to the caller, so they must be deleted here.
  qDeleteAll(node->takeChildren());
  for (const std::string& name : names)
    node->addChild(NewNode(Q(name), tables ? kImageTable : kImageView));
  FTree->expandItem(root);
  FTree->expandItem(node);
}

// A connection lost since the last command is opened again first; when that fails the
// logon has said why and the tree stays as it was.
bool TDBObjectView::EnsureConnected() {
  // A null factory, before the first Attach, counts as not connected.
  return FFactory != nullptr && FFactory->GetLogon().EnsureConnected();
}

void TDBObjectView::LoadObjects() {
  // This method is public and may run before Attach has set the dictionary.
  if (FDictionary == nullptr) return;
  // Declared before the connection test, so the cursor also covers the time a new logon takes.
  const TWaitCursor wait;
  if (!EnsureConnected()) return;
  LoadGroup("Tables", true);
  LoadGroup("Views", false);
  FTree->scrollToTop();
}

std::string TDBObjectView::GetSchema() const {
  return FSchemaCombo->currentText().toStdString();
}

// Null when nothing or more than one node is selected, so the commands act on a single object.
QTreeWidgetItem* TDBObjectView::SelectedItem() const {
  const auto selected = FTree->selectedItems();
  return selected.size() == 1 ? selected.first() : nullptr;
}

std::string TDBObjectView::GetSelectedTable() const {
  QTreeWidgetItem* item = SelectedItem();
  // Leaves out the database node and the groups, which have no grandparent.
  if (item == nullptr || item->parent() == nullptr || item->parent()->parent() == nullptr)
    return {};
  // The grandparent has to be the root. For "ORDERS" below "Tables" the name is returned; the same
  // name below "Views" gives an empty string.
  if (item->parent()->text(0) != "Tables" || item->parent()->parent()->parent() != nullptr)
    return {};
  return item->text(0).toStdString();
}

std::string TDBObjectView::GetSelectedObject() const {
  QTreeWidgetItem* item = SelectedItem();
  // The same depth test as in GetSelectedTable, but without looking at the group's text, so views
  // pass as well.
  if (item == nullptr || item->parent() == nullptr || item->parent()->parent() == nullptr ||
      item->parent()->parent()->parent() != nullptr)
    return {};
  return item->text(0).toStdString();
}

void TDBObjectView::TreeChange() {
  const bool table = !GetSelectedTable().empty();
  // Attach connects the selection signal before BuildTree creates the actions, hence the null
  // tests. A selected view or group turns both entries off.
  if (FDropTableItem != nullptr) FDropTableItem->setEnabled(table);
  if (FViewStructItem != nullptr) FViewStructItem->setEnabled(table);
}

void TDBObjectView::DropTableClick() {
  const std::string table = GetSelectedTable();
  if (table.empty()) {
    Dialogs().Warning(FTree, "Please select a table.");
    return;
  }
  if (!EnsureConnected()) return;
  const std::string schema = GetSchema();
  // Used for the question only, such as "Drop table SALES.ORDERS?"; the statement is made by the
  // dictionary from the separate schema and table.
  const std::string qualified = schema.empty() ? table : schema + "." + table;
  if (Dialogs().Question(FTree, "Drop table " + qualified + "?", TQuestionButtons::OKCancel) !=
      TAnswer::OK)
    return;
  const std::string statement = FDictionary->GetDropTableSql(schema, table);
  // A failed statement leaves the tree as it is.
  if (!FFactory->GetSqlExecutor().Execute(statement)) return;
  LoadObjects();
}

void TDBObjectView::ViewTableStructClick() {
  const std::string table = GetSelectedTable();
  if (table.empty()) {
    Dialogs().Warning(FTree, "Please select a table.");
    return;
  }
  // The table name was copied before this point, so it does not depend on the tree node any
  // longer.
  if (!EnsureConnected()) return;
  if (!OnViewTableStruct) {
    Dialogs().Message(FTree, "View Table Struct is not available yet.");
    return;
  }
  OnViewTableStruct(*FFactory, GetSchema(), table);
}

void TDBObjectView::CreateTableClick() {
  if (!OnCreateTable) {
    Dialogs().Message(FTree, "Create Table is not available yet.");
    return;
  }
  if (!EnsureConnected()) return;
  OnCreateTable(*FFactory);
  // The handler returns no result, so the tree is reloaded whether or not a table was created.
  LoadObjects();
}

}  // namespace ui
