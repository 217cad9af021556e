// The tab strip of the child windows, with stand-in children.
#include "UiTests.h"

#include "ui/UDialogs.h"
#include "ui/UMDIPager.h"

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

namespace {

// A main window with a tab strip above an MDI area and the manager that ties the two together.
// Each test builds its own, so no tabs carry over.
struct TFrame {
  TFrame() : Window(new QMainWindow), Area(new QMdiArea), Tabs(new QTabBar) {
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    // Adding the widgets to the layout makes them children of the central widget, which the window
    // owns. That is why Area and Tabs are plain pointers.
    layout->addWidget(Tabs);
    layout->addWidget(Area);
    Window->setCentralWidget(central);
    Window->resize(640, 420);
    Manager = std::make_unique<ui::TDBConvertFormManager>(Window.get(), Area, Tabs);
    Window->show();
  }
  QMdiSubWindow* Open(const QString& caption) {
    // The caption is captured by value, so the factory does not depend on the caller's string.
    return Manager->Pager().OpenChild([caption] { return new QLabel(caption); }, caption);
  }
  QStringList Captions() const {
    QStringList captions;
    for (int index = 0; index < Tabs->count(); ++index) captions << Tabs->tabText(index);
    return captions;
  }
  QString ActiveChild() const {
    return Area->activeSubWindow() == nullptr ? QString() : Area->activeSubWindow()->windowTitle();
  }
  std::unique_ptr<QMainWindow> Window;
  QMdiArea* Area;
  QTabBar* Tabs;
  // Declared last and so destroyed first, while the window, the area and the tabs still exist.
  std::unique_ptr<ui::TDBConvertFormManager> Manager;
};

// Set by init to the list the scripted dialogs write to, so a test can compare what was shown.
std::vector<std::string>* gEvents = nullptr;

}  // namespace

void TPagerTest::init() {
  // Static, so the list outlives init. It is cleared because the same list serves the next test
  // too.
  static std::vector<std::string> events;
  events.clear();
  gEvents = &events;
  ui::SetDialogs(std::make_unique<ui::TScriptedDialogs>(
      [](const std::string& line) { gEvents->push_back(line); }));
}

void TPagerTest::cleanup() {
  ui::SetDialogs(nullptr);
}

// The expected tab is the one before the closed one, and the first wraps round to the last. Of A,
// B, C, closing index 0 leaves B, C with C active, and closing index 1 leaves A, C with A active.
void TPagerTest::closingATabActivatesItsNeighbour_data() {
  QTest::addColumn<int>("closed");
  QTest::addColumn<QString>("active");
  QTest::newRow("first of three: the new last") << 0 << "C";
  QTest::newRow("second: the first") << 1 << "A";
  QTest::newRow("last: the one before") << 2 << "B";
}

void TPagerTest::closingATabActivatesItsNeighbour() {
  QFETCH(int, closed);
  QFETCH(QString, active);
  TFrame frame;
  for (const char* caption : {"A", "B", "C"}) QVERIFY(frame.Open(caption) != nullptr);
  QVERIFY(frame.Tabs->isVisible());
  // CloseTabClick takes no index: it acts on the tab given to PopupAt, so that call must come
  // first.
  frame.Manager->Pager().PopupAt(closed);
  frame.Manager->Pager().CloseTabClick();
  QTRY_COMPARE(frame.Tabs->count(), 2);
  // The strip's current tab and the area's active child are separate states, and both must name
  // the neighbour.
  QCOMPARE(frame.Tabs->tabText(frame.Tabs->currentIndex()), active);
  QCOMPARE(frame.ActiveChild(), active);
}

void TPagerTest::everyWayOfClosingRemovesExactlyItsTab() {
  TFrame frame;
  // Two children with one caption stay apart: tabs and children pair by tag.
  QMdiSubWindow* first = frame.Open("Query");
  QMdiSubWindow* second = frame.Open("Query");
  frame.Open("Other");
  frame.Open("Last");
  SaveScreenshot(frame.Window.get(), "mdi_tabs");
  second->close();  // its own window button
  QTRY_COMPARE(frame.Tabs->count(), 3);
  QCOMPARE(frame.Area->subWindowList().size(), 3);
  // The counts alone would not tell which of the two "Query" children went, so the first one is
  // looked for by its pointer.
  QVERIFY(frame.Area->subWindowList().contains(first));
  // closeActiveSubWindow takes whichever child is active, so the intended one is activated first.
  frame.Area->setActiveSubWindow(first);
  frame.Area->closeActiveSubWindow();  // the Window menu
  QTRY_COMPARE(frame.Captions(), (QStringList{"Other", "Last"}));
  frame.Manager->Pager().PopupAt(-1);  // beside the tabs: the entries do nothing
  frame.Manager->Pager().CloseTabClick();
  QCOMPARE(frame.Tabs->count(), 2);
  QCOMPARE(frame.Manager->GetFormCount(), 2);
  QVERIFY(frame.Manager->CloseAllForms());  // at logoff
  QTRY_COMPARE(frame.Tabs->count(), 0);
  QVERIFY(!frame.Tabs->isVisible());
  QVERIFY(frame.Area->subWindowList().isEmpty());
}

void TPagerTest::renameKeepsBlanksAndRefusesBlankNames() {
  TFrame frame;
  QMdiSubWindow* child = frame.Open("Query");
  const auto rename = [&](const QString& name, bool ok) {
    // RenameTabClick runs a modal dialog and does not return until it closes. The timer is
    // therefore queued beforehand and fires inside the dialog's own event loop, where it fills in
    // the name and ends the dialog.
    QTimer::singleShot(0, [name, ok] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog != nullptr);
      QCOMPARE(dialog->windowTitle(), QString("Rename Tab Name"));
      SaveScreenshot(dialog, "tab_rename");
      auto* edit = dialog->findChild<QLineEdit*>("edtNewName");
      edit->setText(name);
      if (ok)
        dialog->accept();
      else
        dialog->reject();
    });
    frame.Manager->Pager().PopupAt(0);
    frame.Manager->Pager().RenameTabClick();
  };
  rename("  Sales report ", true);
  QCOMPARE(frame.Tabs->tabText(0), QString("  Sales report "));
  QCOMPARE(child->windowTitle(), QString("  Sales report "));
  // Accepting a name of blanks changes nothing, while the blanks around a real name were kept
  // above.
  rename("   ", true);
  QCOMPARE(frame.Tabs->tabText(0), QString("  Sales report "));
  rename("Cancelled", false);
  QCOMPARE(child->windowTitle(), QString("  Sales report "));
}

void TPagerTest::aFailingChildOpensNothing() {
  TFrame frame;
  // The factory's exception must not leave OpenChild. It becomes a null result and a single
  // message, which does not carry the exception's own text.
  QMdiSubWindow* child =
      frame.Manager->Pager().OpenChild([]() -> QWidget* { throw std::runtime_error("no"); }, "X");
  QVERIFY(child == nullptr);
  QCOMPARE(frame.Tabs->count(), 0);
  QVERIFY(!frame.Tabs->isVisible());
  QCOMPARE(*gEvents, std::vector<std::string>{
                         "MSG\tForm create error, please send mail to support@brannoch.example!"});
}
