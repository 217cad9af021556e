/*
 * Checks how a window's place is fitted to a screen, how it is saved and restored, and how the
 * outcome of a run is worded. The fitting and the wording are table driven: a _data function fills
 * the rows and the function of the same name runs once for each. The restore test goes through the
 * user's stored settings instead, so it works between UseFreshHome and DropFreshHome. It first
 * reads a value written by hand and then makes a round trip through save and restore.
 */
#include "UiTests.h"

#include "ui/UExportWizard.h"
#include "ui/UWindowPlace.h"

#include "app/UAppSettings.h"
#include "conversion/USessionExecutor.h"
#include "foundation/USystemUtil.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <string>

// Lets a test data column hold a TRunOutcome. It must stand at global scope and before the first
// addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(conversion::TRunOutcome)

void TWindowPlaceTest::fitsIntoTheArea_data() {
  QTest::addColumn<QRect>("rect");
  QTest::addColumn<QRect>("area");
  QTest::addColumn<QRect>("fitted");
  const QRect screen(0, 0, 1366, 900);
  QTest::newRow("inside stays") << QRect(100, 50, 800, 600) << screen << QRect(100, 50, 800, 600);
  // 150 % of a 952 x 670 window on a 1,366 x 900 screen with a panel.
  QTest::newRow("too large shrinks to the area")
      << QRect(0, 0, 1428, 1005) << QRect(0, 0, 1366, 860) << QRect(0, 0, 1366, 860);
  // The size is kept and the left edge becomes 1366 - 400 = 966, so the right edge meets the
  // area's.
  QTest::newRow("past the right edge moves left")
      << QRect(1200, 100, 400, 300) << screen << QRect(966, 100, 400, 300);
  // The area begins at y = 40, below a panel, so the top moves to 40 and not to 0.
  QTest::newRow("above the top moves down")
      << QRect(10, -200, 400, 300) << QRect(0, 40, 1366, 860) << QRect(10, 40, 400, 300);
  // The area's own left edge of 1366 is respected: x = 1500 already lies inside it and is not
  // pulled towards 0.
  QTest::newRow("on a second screen stays there")
      << QRect(1500, 100, 400, 300) << QRect(1366, 0, 1920, 1080) << QRect(1500, 100, 400, 300);
}

void TWindowPlaceTest::fitsIntoTheArea() {
  QFETCH(QRect, rect);
  QFETCH(QRect, area);
  QFETCH(QRect, fitted);
  QCOMPARE(ui::FitRect(rect, area), fitted);
}

void TWindowPlaceTest::restoresTheSavedPlaceFittedToTheScreen() {
  UseFreshHome();
  // Taken from the actual screen, so the expectations below hold at whatever size the test runs.
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget window;
  // A place saved on a larger screen comes back inside this one.
  foundation::WriteUserRegString(std::string(app::kProductRegKey) + "\\Windows", "TestWindow",
                                 "-50,20," + std::to_string(area.width() + 300) + ",300");
  // The stored text is left, top, width, height. Here the left edge is off the screen and the
  // width is 300 too large, while the height of 300 comes back unchanged.
  ui::RestoreWindowPlace(&window, "TestWindow");
  QVERIFY(area.contains(window.frameGeometry()));
  QCOMPARE(window.height(), 300);
  // What is saved is what comes back.
  window.resize(420, 310);
  window.move(area.left() + 30, area.top() + 40);
  ui::SaveWindowPlace(&window, "TestWindow");
  // A second widget, so the size and position can only come from the stored value.
  QWidget again;
  ui::RestoreWindowPlace(&again, "TestWindow");
  QCOMPARE(again.size(), QSize(420, 310));
  QCOMPARE(again.pos(), QPoint(area.left() + 30, area.top() + 40));
  DropFreshHome();
}

void TRunResultTest::resultLine_data() {
  QTest::addColumn<conversion::TRunOutcome>("outcome");
  QTest::addColumn<bool>("stopped");
  QTest::addColumn<qint64>("rows");
  QTest::addColumn<qint64>("errorRows");
  QTest::addColumn<QString>("line");
  conversion::TRunOutcome succeeded;
  succeeded.Succeeded = 1;
  conversion::TRunOutcome partly;
  partly.Partly = 1;
  conversion::TRunOutcome failed;
  failed.Failed = 1;
  failed.FirstFailure = "Cannot write \"/tmp/a.csv\": another run is writing it";
  // The entry carries the database and table in front of the reason. The expected lines below show
  // the bare FirstFailure.
  failed.Problems = {"DB: x, Table: SALES.ORDERS: " + failed.FirstFailure};
  // No count and no message is set, only the flag, which leads to the text that points to the log.
  conversion::TRunOutcome runFailed;
  runFailed.RunFailed = true;
  QTest::newRow("succeeded") << succeeded << false << qint64(3) << qint64(0) << "Succeeded";
  QTest::newRow("rows refused") << partly << false << qint64(3) << qint64(2)
                                << "Partly converted (2 rows can not convert)";
  // A stop is no success, and no failure either.
  QTest::newRow("stopped") << partly << true << qint64(591450) << qint64(0)
                           << "Stopped after 591450 rows";
  // One row takes the singular, as does one refused row below.
  QTest::newRow("stopped after one row")
      << partly << true << qint64(1) << qint64(0) << "Stopped after 1 row";
  QTest::newRow("one row refused")
      << partly << false << qint64(3) << qint64(1) << "Partly converted (1 row can not convert)";
  QTest::newRow("failed names the reason only")
      << failed << false << qint64(0) << qint64(0)
      << "Failed: Cannot write \"/tmp/a.csv\": another run is writing it";
  // A failure outranks a stop: stopped is true and ten rows were done, yet the line is the same as
  // without the stop.
  QTest::newRow("failed after a stop is a failure")
      << failed << true << qint64(10) << qint64(0)
      << "Failed: Cannot write \"/tmp/a.csv\": another run is writing it";
  QTest::newRow("failed without a message")
      << runFailed << false << qint64(0) << qint64(0) << "Failed: see the log";
}

void TRunResultTest::resultLine() {
  QFETCH(conversion::TRunOutcome, outcome);
  QFETCH(bool, stopped);
  QFETCH(qint64, rows);
  QFETCH(qint64, errorRows);
  QFETCH(QString, line);
  QCOMPARE(QString::fromStdString(ui::RunResultText(outcome, stopped, rows, errorRows)), line);
}
