/*
 * Runs the Qt widget test classes one after another in one process and turns their summed failure
 * counts into the exit status. One QApplication serves them all, so environment variables and
 * other process-wide state carry over from class to class. The helpers give tests a throwaway home
 * directory and save widget screenshots.
 */
#include "UiTests.h"

#include "spreadsheet/xls/XlsEngine.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <memory>

namespace {
std::unique_ptr<QTemporaryDir> gHome;
}

void SaveScreenshot(QWidget* widget, const char* name) {
  const char* build = std::getenv("BRANNOCH_BINARY_DIR");
  const QString folder = QString(build != nullptr ? build : ".") + "/screenshots";
  QDir().mkpath(folder);
  // On failure QVERIFY records it and returns from this helper only; the calling test carries on.
  QVERIFY(widget->grab().save(folder + "/" + name + ".png", "PNG"));
}

void UseFreshHome() {
  // Replacing the pointer deletes any earlier home from disk.
  gHome = std::make_unique<QTemporaryDir>();
  const QByteArray path = gHome->path().toUtf8();
  setenv("XDG_CONFIG_HOME", (path + "/config").constData(), 1);
  setenv("XDG_DATA_HOME", (path + "/data").constData(), 1);
  setenv("BRANNOCH_SERVICE_URL", "http://127.0.0.1:9/", 1);
}

void DropFreshHome() {
  // The environment variables keep naming the deleted directory until UseFreshHome runs again.
  gHome.reset();
}

int main(int argc, char** argv) {
  // Must precede QApplication, which picks its platform on construction; the 0 lets a value
  // already set win.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ssxls::RegisterXlsEngine();
  int failures = 0;
  {
    // The block destroys each test object before the next is built.
    TFormFrameworkTest test;
    failures += QTest::qExec(&test, argc, argv);
  }
  {
    TManyItemWizardTest test;
    failures += QTest::qExec(&test, argc, argv);
  }
  {
    TViewConfigurationTest test;
    failures += QTest::qExec(&test, argc, argv);
  }
  {
    TPagerTest test;
    failures += QTest::qExec(&test, argc, argv);
  }
  {
    TMainWindowTest test;
    failures += QTest::qExec(&test, argc, argv);
  }
  {
    TSmallWindowsTest test;
    failures += QTest::qExec(&test, argc, argv);
  }
  {
    TExportWizardTest test;
    failures += QTest::qExec(&test, argc, argv);
  }
  {
    TSourcePagesTest test;
    failures += QTest::qExec(&test, argc, argv);
  }
  {
    TDestPagesTest test;
    failures += QTest::qExec(&test, argc, argv);
  }
  {
    TExcelPagesTest test;
    failures += QTest::qExec(&test, argc, argv);
  }
  {
    TWizardOnlyWindowsTest test;
    failures += QTest::qExec(&test, argc, argv);
  }
  {
    TWindowPlaceTest test;
    failures += QTest::qExec(&test, argc, argv);
  }
  {
    TRunResultTest test;
    failures += QTest::qExec(&test, argc, argv);
  }
  {
    TBatchWindowsTest test;
    failures += QTest::qExec(&test, argc, argv);
  }
  {
    TDefinedValuesTest test;
    failures += QTest::qExec(&test, argc, argv);
  }
  {
    TSqlWindowTest test;
    failures += QTest::qExec(&test, argc, argv);
  }
  {
    TCreateTableDlgTest test;
    failures += QTest::qExec(&test, argc, argv);
  }
  // Exit statuses keep only eight bits on POSIX, so a raw count of 256 would read as success.
  return failures == 0 ? 0 : 1;
}
