// The controller/view framework: detached events, change propagation, load/save error chains,
// one validation message.
#include "UiTests.h"

#include "ui/EUi.h"
#include "ui/UDataConvertView.h"
#include "ui/UDialogs.h"

#include "conversion/UDataConvertModel.h"
#include "foundation/ULog.h"
#include "foundation/UMemoryLogAppender.h"

#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A model with no file behind it: both file methods do nothing and SameAs() reports equality for
// whatever it is given. That leaves two things to observe, the text that UpdateModel() stored in
// Value and the number of Refresh() calls.
class TCountingModel : public conversion::TDataConvertModel {
 public:
  void SaveToFile(const std::string&, const std::string&) override {}
  void LoadFromFile(const std::string&, const std::string&) override {}
  bool SameAs(const TDataConvertModel&) const override { return true; }
  void Refresh() override { ++Refreshes; }
  std::string Value;
  int Refreshes = 0;
};

// A page with one edit whose user edits are registered.
class TEditView : public ui::TDataConvertView {
 public:
  explicit TEditView(QLineEdit* edit) : Edit(edit) {
    // The view is given a function that makes the connection, not a finished connection, so it can
    // drop the signal and make it again around a load.
    RegisterEvent(edit, "OnChange", [edit](std::function<void()> onChange) {
      // textEdited comes from user edits and not from setText(). With the edit as context object,
      // Qt drops the connection when the edit is destroyed.
      return QObject::connect(edit, &QLineEdit::textEdited, edit, [onChange] { onChange(); });
    });
  }
  bool Validate() override {
    // Only a truly empty text fails; a text of blanks passes this check. The message is built from
    // the object name, so each page's message can be told apart.
    if (!Edit->text().isEmpty()) return true;
    ui::Dialogs().Message(Edit, "Please input " + Edit->objectName().toStdString() + ".");
    Edit->setFocus();
    return false;
  }
  QLineEdit* Edit;
};

// A controller for one edit that can be told to fail. It owns neither the edit nor the trace, so
// both must outlive it, and the trace may be null.
class TEditController : public ui::TDataConvertController {
 public:
  TEditController(QLineEdit* edit, std::vector<std::string>* trace, std::string name)
      : FEdit(edit), FTrace(trace), FName(std::move(name)) {}
  void InitUI() override { SetView(std::make_unique<TEditView>(FEdit)); }
  void InitUIForSubControllers() override {
    // Calling Init() on each child is what carries initialization down the tree: a child with
    // children of its own does the same in its turn.
    for (auto* sub : SubControllers()) sub->Init(nullptr);
  }
  void UpdateModel() override {
    // The trace entry is written before the possible throw, so it records the attempt and not the
    // success.
    if (FTrace) FTrace->push_back(FName + ".UpdateModel");
    if (FailSave) throw ui::EUi("disk full");
    // Without a model of this type the cast gives null and the edit's text is simply not stored.
    if (auto* model = dynamic_cast<TCountingModel*>(Model()))
      model->Value = FEdit->text().toStdString();
  }
  void UpdateView() override {
    // This throws before the events are detached, so a failed load leaves the view's connections
    // as they were.
    if (FailLoad) throw ui::EUi("bad value");
    View()->DisableEvents();
    if (auto* model = dynamic_cast<TCountingModel*>(Model())) {
      // insert() reports itself as a user edit: only the detached events keep it quiet.
      FEdit->selectAll();
      // The text replaces the selection made just before. Without selectAll() a second load of
      // "first" would give "firstfirst".
      FEdit->insert(QString::fromStdString(model->Value));
    }
    View()->EnableEvents();
  }
  bool FailLoad = false;
  bool FailSave = false;

 private:
  QLineEdit* FEdit;
  std::vector<std::string>* FTrace;
  std::string FName;
};

// Collects log lines for as long as it lives: the constructor adds an appender to the global log
// and the destructor takes the same one out again.
struct TLogCapture {
  TLogCapture() : Log(std::make_shared<foundation::TMemoryLogAppender>()) {
    Log->SetErrorLevel();
    foundation::TLog::Global().AddAppender(Log);
  }
  ~TLogCapture() { foundation::TLog::Global().RemoveAppender(Log.get()); }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    // Cuts each line after its first tab, so "x\t[error]\ty" becomes "[error]\ty". A line without
    // a tab stays whole, because npos + 1 wraps round to 0.
    for (const std::string& line : Log->Lines()) lines.push_back(line.substr(line.find('\t') + 1));
    return lines;
  }
  std::shared_ptr<foundation::TMemoryLogAppender> Log;
};

}  // namespace

void TFormFrameworkTest::writingTheModelIntoTheViewFiresNoChange() {
  QWidget form;
  auto* edit = new QLineEdit(&form);
  // The object name is the first half of the event name "edtName.OnChange" expected below.
  edit->setObjectName("edtName");
  TCountingModel model;
  model.Value = "first";
  TEditController controller(edit, nullptr, "page");
  controller.SetModel(&model);
  int changes = 0;
  controller.OnChange = [&](QObject*) { ++changes; };
  controller.Init(nullptr);
  // Loading several times must neither fire nor pile up connections.
  for (int round = 0; round < 3; ++round) controller.LoadSessionOptions();
  QCOMPARE(changes, 0);
  QCOMPARE(edit->text(), QString("first"));
  QVERIFY(!controller.View()->Detached());
  // One entry after three loads shows that detaching and attaching again registers nothing new.
  QCOMPARE(controller.View()->RegisteredEvents(), std::vector<std::string>{"edtName.OnChange"});

  form.show();
  edit->setFocus();
  // The last insert() left the cursor behind "first", so the typed letter lands at the end.
  QTest::keyClicks(edit, "x");
  // One key gives one change, one stored value and one refresh. A second connection left over from
  // the loads would raise these counts.
  QCOMPARE(changes, 1);
  QCOMPARE(model.Value, std::string("firstx"));
  QCOMPARE(model.Refreshes, 1);
}

void TFormFrameworkTest::aSubControllersChangeReachesItsParentFirst() {
  QWidget form;
  auto* outerEdit = new QLineEdit(&form);
  outerEdit->setObjectName("edtOuter");
  auto* innerEdit = new QLineEdit(&form);
  innerEdit->setObjectName("edtInner");
  std::vector<std::string> trace;
  TCountingModel model;
  TEditController outer(outerEdit, &trace, "outer");
  TEditController inner(innerEdit, &trace, "inner");
  outer.SetModel(&model);
  outer.AddSubController(&inner);
  // The child reports upwards by handing its own sender to the parent's ViewChanged(). That is why
  // the parent's handler below sees the inner edit and not its own.
  inner.OnChange = [&](QObject* sender) { outer.ViewChanged(sender); };
  QObject* seen = nullptr;
  outer.OnChange = [&](QObject* sender) {
    trace.push_back("outer.OnChange");
    seen = sender;
  };
  outer.Init(nullptr);
  form.show();
  QTest::keyClicks(innerEdit, "a");
  // The child stores its edit before the parent is told, and the parent stores its own before its
  // OnChange runs, so a listener at the top finds both saved.
  QCOMPARE(trace,
           (std::vector<std::string>{"inner.UpdateModel", "outer.UpdateModel", "outer.OnChange"}));
  QCOMPARE(seen, static_cast<QObject*>(innerEdit));
}

void TFormFrameworkTest::loadAndSaveFailuresAreLoggedOncePerLevel_data() {
  QTest::addColumn<bool>("load");
  // "innermost" is the text the leaf throws; "raised" is the general text that has replaced it by
  // the time the caller catches the exception.
  QTest::addColumn<QString>("method");
  QTest::addColumn<QString>("raised");
  QTest::addColumn<QString>("innermost");
  QTest::newRow("load") << true << "LoadSessionOptions"
                        << "Can not load session"
                        << "bad value";
  QTest::newRow("save") << false << "SaveSessionOptions"
                        << "Can not save session"
                        << "disk full";
}

void TFormFrameworkTest::loadAndSaveFailuresAreLoggedOncePerLevel() {
  QFETCH(bool, load);
  QFETCH(QString, method);
  QFETCH(QString, raised);
  QFETCH(QString, innermost);
  QWidget form;
  auto edits =
      std::vector<QLineEdit*>{new QLineEdit(&form), new QLineEdit(&form), new QLineEdit(&form)};
  TEditController top(edits[0], nullptr, "top");
  TEditController middle(edits[1], nullptr, "middle");
  TEditController leaf(edits[2], nullptr, "leaf");
  top.AddSubController(&middle);
  middle.AddSubController(&leaf);
  top.Init(nullptr);
  (load ? leaf.FailLoad : leaf.FailSave) = true;
  ui::TConvertSessionFormMapper mapper;
  mapper.AddController(&top);
  // Created after Init(), so only lines logged by the load or save itself are compared.
  const TLogCapture capture;
  try {
    if (load)
      mapper.LoadSessionOptions();
    else
      mapper.SaveSessionOptions();
    QFAIL("no exception");
  } catch (const ui::EUi& error) {
    QCOMPARE(QString(error.what()), raised);
  }
  const std::string prefix = "[error]\tClass: TEditController." + method.toStdString() + ", ";
  // Three levels give three lines. The leaf logs the text it threw and raises the general one;
  // middle and top each log that general text and raise it again. The cause therefore appears
  // once, in the first line, and the mapper adds no line of its own.
  QCOMPARE(capture.Lines(), (std::vector<std::string>{prefix + innermost.toStdString(),
                                                      prefix + raised.toStdString(),
                                                      prefix + raised.toStdString()}));
}

void TFormFrameworkTest::validationStopsAtTheFirstFailingPage() {
  std::vector<std::string> events;
  ui::SetDialogs(std::make_unique<ui::TScriptedDialogs>(
      [&](const std::string& line) { events.push_back(line); }));
  QWidget form;
  std::vector<std::unique_ptr<TEditController>> pages;
  ui::TConvertSessionFormMapper mapper;
  for (const char* name : {"edtFirst", "edtSecond", "edtThird"}) {
    auto* edit = new QLineEdit(&form);
    edit->setObjectName(name);
    // Only the first page is filled. The third is as empty as the second, so a check that ran on
    // past the first failure would record a second message.
    if (std::string(name) == "edtFirst") edit->setText("filled");
    pages.push_back(std::make_unique<TEditController>(edit, nullptr, name));
    pages.back()->Init(nullptr);
    // The mapper gets plain pointers while the vector owns the controllers. The vector is declared
    // first and so is destroyed after the mapper.
    mapper.AddController(pages.back().get());
  }
  QVERIFY(!mapper.ValidateAll());
  QCOMPARE(events, std::vector<std::string>{"MSG\tPlease input edtSecond."});
  // Removes the recorder while the local vector its callback writes to still exists.
  ui::SetDialogs(nullptr);
}

void TFormFrameworkTest::misconfiguredTreesAndPagesFailWithNames() {
  QWidget form;
  form.setObjectName("PageForm");
  auto* grid = new QLineEdit(&form);
  grid->setObjectName("grdTables");
  // Controls are found whatever the case of the name: "GRDTABLES" finds "grdTables".
  QCOMPARE(ui::FindControlOrFail(&form, "GRDTABLES"), static_cast<QWidget*>(grid));
  try {
    ui::FindControlOrFail(&form, "btnSelectAll");
    QFAIL("no exception");
  } catch (const ui::EUi& error) {
    QCOMPARE(QString(error.what()), QString("Can not find 'btnSelectAll' in 'PageForm'"));
  }
  ui::TDataConvertController parent;
  ui::TDataConvertController child;
  // The base class is used as it stands, without an override of InitUIForSubControllers(). Having
  // a child is enough to make Init() throw, and the message names the class at fault.
  parent.AddSubController(&child);
  try {
    parent.Init(nullptr);
    QFAIL("no exception");
  } catch (const ui::EUi& error) {
    QCOMPARE(QString(error.what()),
             QString("Should inherited InitUIForSubControllers for TDataConvertController"));
  }
  ui::TNotifyEventMap saved;
  int which = 0;
  saved.Add("edtA.OnChange", [&] {
    which = 1;
    return QMetaObject::Connection();
  });
  // The same name in another case is kept as a second entry and does not replace the first. Get()
  // ignores case and returns the earliest match, so the handler that sets 1 runs and the count is
  // 2.
  saved.Add("EDTA.onchange", [&] {
    which = 2;
    return QMetaObject::Connection();
  });
  (*saved.Get("edta.ONCHANGE"))();
  QCOMPARE(which, 1);
  QCOMPARE(saved.Count(), std::size_t{2});
}
