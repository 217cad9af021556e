// The view configuration wires the parts of a session: a change of the source set reaches the
// destination set, item map, field map and preview in that order; a change of the destination
// set reaches the item map and field map; a change of the field map reaches only the preview.
#include "UiTests.h"

#include "ui/UConvertSessionViewConfiguration.h"

#include "conversion/UConvertSession.h"
#include "conversion/UConvertTypeOptions.h"
#include "conversion/UDestOptions.h"
#include "conversion/USessionObjectFactory.h"
#include "conversion/USourceOptions.h"

#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace {

// One list shared by all the recording parts, so their entries show the order between parts. It is
// cleared before each step that is compared.
std::vector<std::string> gTrace;

// Wraps a controller class so that its calls leave a trace. InitUI only records and does not call
// the base, so no widgets are needed; SetModel runs the base first, so Model() gives the real
// value afterwards. What is not overridden, such as ViewChanged, stays the real code under test.
template <class Base>
class TRecording : public Base {
 public:
  explicit TRecording(std::string name) : FName(std::move(name)) {}
  void InitUI() override { gTrace.push_back(FName + ".Init"); }
  void SetModel(conversion::TDataConvertModel* model) override {
    Base::SetModel(model);
    gTrace.push_back(FName + ".SetModel");
  }
  std::string FName;
};

class TSource : public TRecording<ui::TSourceSetController> {
 public:
  using TRecording::TRecording;
};
class TDest : public TRecording<ui::TDestSetController> {
 public:
  using TRecording::TRecording;
  // Only the trace entry remains of the reaction, so the order of the calls is tested apart from
  // what a real destination would do with them.
  void SourceChanged() override { gTrace.push_back("dest.SourceChanged"); }
  // Keeps the pointer so that the test can compare its address with the session's own options; the
  // object stays the session's.
  void SetSourceSetOptions(conversion::TSourceSetOptions* options) override { SourceSet = options; }
  conversion::TSourceSetOptions* SourceSet = nullptr;
};
class TItemMap : public TRecording<ui::TItemMapController> {
 public:
  using TRecording::TRecording;
  void SourceChanged() override { gTrace.push_back("itemmap.SourceChanged"); }
  void DestChanged() override { gTrace.push_back("itemmap.DestChanged"); }
};
// Gets two objects: the source options as its model, through SetModel, and the destination options
// through SetDestOptions.
class TFieldMap : public TRecording<ui::TFieldMapController> {
 public:
  using TRecording::TRecording;
  void SourceChanged() override { gTrace.push_back("fieldmap.SourceChanged"); }
  void DestChanged() override { gTrace.push_back("fieldmap.DestChanged"); }
  void SetDestOptions(conversion::TDestOptions* options) override { Dest = options; }
  conversion::TDestOptions* Dest = nullptr;
};
class TPreview : public TRecording<ui::TPreviewController> {
 public:
  using TRecording::TRecording;
  void SourceChanged() override { gTrace.push_back("preview.SourceChanged"); }
  void FieldMapChanged() override { gTrace.push_back("preview.FieldMapChanged"); }
};
// Works on the session as a whole and not on a model, which is why the expected trace has
// "execute.Init" but no "execute.SetModel".
class TExecute : public TRecording<ui::TConvertSessionExecuteController> {
 public:
  using TRecording::TRecording;
  void SetSession(conversion::TConvertSession* session) override { Session = session; }
  void Run() override { gTrace.push_back("execute.Run"); }
  conversion::TConvertSession* Session = nullptr;
};

// Hands each new part to the caller and keeps plain pointers to those the test looks at later. The
// pointers own nothing and are good only while the configuration that took the parts is alive.
class TFactory : public ui::IViewPartFactory {
 public:
  std::unique_ptr<ui::TSourceSetController> NewSourceSetController() override {
    auto made = std::make_unique<TSource>("source");
    // The pointer has to be taken before the return, which moves the ownership out of made.
    Source = made.get();
    return made;
  }
  std::unique_ptr<ui::TDestSetController> NewDestSetController() override {
    auto made = std::make_unique<TDest>("dest");
    Dest = made.get();
    return made;
  }
  std::unique_ptr<ui::TItemMapController> NewItemMapController() override {
    // No pointer is kept: the test neither triggers this part nor reads from it, and its trace
    // entries are enough.
    return std::make_unique<TItemMap>("itemmap");
  }
  std::unique_ptr<ui::TFieldMapController> NewFieldMapController() override {
    auto made = std::make_unique<TFieldMap>("fieldmap");
    FieldMap = made.get();
    return made;
  }
  std::unique_ptr<ui::TPreviewController> NewPreviewController() override {
    return std::make_unique<TPreview>("preview");
  }
  std::unique_ptr<ui::TDataConvertController> NewRowsSelectController() override {
    // The template is used directly, since this part has no notifications of its own to record.
    return std::make_unique<TRecording<ui::TDataConvertController>>("rows");
  }
  std::unique_ptr<ui::TConvertSessionExecuteController> NewExecuteController() override {
    auto made = std::make_unique<TExecute>("execute");
    Execute = made.get();
    return made;
  }
  std::unique_ptr<ui::TDataConvertController> NewMiscController() override {
    return std::make_unique<TRecording<ui::TDataConvertController>>("misc");
  }
  TSource* Source = nullptr;
  TDest* Dest = nullptr;
  TFieldMap* FieldMap = nullptr;
  TExecute* Execute = nullptr;
};

}  // namespace

void TViewConfigurationTest::changesPropagateInTheirOrder() {
  auto sessionFactory = conversion::TLombericSessionObjectFactory::Create();
  conversion::SetSessionObjectFactory(sessionFactory.get());
  // The destructor also runs when a failed check returns early, so the global setting does not
  // outlive sessionFactory. Standing after sessionFactory and before session, it withdraws the
  // factory once session and configuration are gone but before the factory itself is destroyed.
  struct TWithdraw {
    ~TWithdraw() { conversion::SetSessionObjectFactory(nullptr); }
  } withdraw;
  auto session =
      sessionFactory->NewSession(conversion::TConvertTypeOptions::FromConvertType("QueryToCsv"));
  ui::TConvertUIPackage packages;
  TFactory factory;
  gTrace.clear();
  // The constructor does all the wiring: it takes the parts from the factory, sets the models and
  // starts the views, so the whole trace below comes from this one line.
  ui::TConvertSessionViewConfiguration configuration(*session, packages, factory);
  // Models first, in list order, then each controller's view.
  QCOMPARE(gTrace, (std::vector<std::string>{
                       "source.SetModel", "dest.SetModel", "itemmap.SetModel", "fieldmap.SetModel",
                       "preview.SetModel", "rows.SetModel", "misc.SetModel", "source.Init",
                       "dest.Init", "itemmap.Init", "fieldmap.Init", "preview.Init", "rows.Init",
                       "execute.Init", "misc.Init"}));
  // Eight controllers against seven SetModel entries: the execute part is the one without a model.
  QCOMPARE(configuration.FormMapper().Controllers().size(), std::size_t{8});
  // Addresses are compared, because the parts must work on the session's own objects; a copy with
  // equal values would fail.
  QVERIFY(factory.Dest->SourceSet == &session->SourceSetOptions());
  QVERIFY(factory.FieldMap->Dest == &session->DestSetOptions().DestOptions());
  QVERIFY(factory.FieldMap->Model() == &session->SourceSetOptions().SourceOptions());
  QVERIFY(factory.Execute->Session == session.get());

  // The lists are compared in full, so each case also proves who is not told: a change of the
  // destination must not reach the preview, and none of the changes comes back to its own part.
  const struct {
    ui::TDataConvertController* Changed;
    std::vector<std::string> Reached;
  } cases[] = {
      {factory.Source,
       {"dest.SourceChanged", "itemmap.SourceChanged", "fieldmap.SourceChanged",
        "preview.SourceChanged"}},
      {factory.Dest, {"itemmap.DestChanged", "fieldmap.DestChanged"}},
      {factory.FieldMap, {"preview.FieldMapChanged"}},
  };
  for (const auto& item : cases) {
    gTrace.clear();
    // Starts the change as a controller would after an edit in its view; null stands in for the
    // widget that was edited.
    item.Changed->ViewChanged(nullptr);
    QCOMPARE(gTrace, item.Reached);
  }
  gTrace.clear();
  // Running reaches the execute part alone; a further notification to any recording part would
  // lengthen the trace.
  configuration.RunSession();
  QCOMPARE(gTrace, std::vector<std::string>{"execute.Run"});
}
