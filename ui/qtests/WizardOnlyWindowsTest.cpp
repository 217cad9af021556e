/*
 * Drives the URL download page, the preview grid and the LOB options dialog directly, without a
 * wizard around them. The download runs against a web server started on this machine, the preview
 * reads two rows from the in-memory classes below, and the LOB dialog gets its answers from a
 * queue. init installs scripted dialogs that write their messages to gLines, so messages are
 * compared as text and no test waits for a user; cleanup removes them together with the temporary
 * home.
 */
#include "UiTests.h"

#include "ui/UDialogs.h"
#include "ui/UOpenUrlDlg.h"
#include "ui/UPreviewAndLobParts.h"

#include "conversion/UDataReader.h"
#include "conversion/UDestOptions.h"
#include "conversion/URunOptions.h"
#include "conversion/USourceOptions.h"
#include "foundation/UExceptionStat.h"
#include "foundation/UFileUtil.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

void SaveScreenshot(QWidget* widget, const char* name);

namespace {

// Filled by the scripted dialogs, one entry per message with its kind and a tab in front, such as
// "MSG\tPlease enter URL.".
std::vector<std::string> gLines;

// Rows from memory: the names and the rows given.
class TMemoryReader : public conversion::TDataReader {
 public:
  // Each row needs at least as many values as there are names, because GetValue looks them up with
  // at().
  TMemoryReader(std::vector<std::string> names, std::vector<std::vector<std::string>> rows)
      : FNames(std::move(names)), FRows(std::move(rows)) {}
  // Back to the first row, so the same reader can be read again after another Open.
  void Open() override { FRow = 0; }
  void Close() override {}
  void GotoIndex(std::int64_t) override {}
  // FRow is the row to be read now, not the last one read: a caller asks HasNext, reads the
  // values, then calls Next. With two rows the answer is true at 0 and 1 and false at 2.
  bool HasNext() override { return FRow < FRows.size(); }
  void Next() override { ++FRow; }
  std::string GetFieldName(int column) const override {
    return FNames.at(static_cast<std::size_t>(column));
  }
  // Throws std::out_of_range when called after the last row or with a column that does not exist;
  // a negative column turns into a huge index and is refused the same way.
  std::string GetValue(int column) const override {
    return FRows.at(FRow).at(static_cast<std::size_t>(column));
  }
  std::int64_t GetTotalRows() const override { return static_cast<std::int64_t>(FRows.size()); }
  int GetColumnCount() const override { return static_cast<int>(FNames.size()); }
  std::string GetSourceDescription() const override { return "memory"; }
  std::string GetBadFileName() const override { return ""; }

 private:
  std::vector<std::string> FNames;
  std::vector<std::vector<std::string>> FRows;
  std::size_t FRow = 0;
};

class TMemorySource : public conversion::TSourceOptions {
 public:
  // Makes a new reader with its own copy of the rows each time, so one reading cannot disturb the
  // position of another.
  std::unique_ptr<conversion::TDataReader> CreateDataReader() override {
    return std::make_unique<TMemoryReader>(
        std::vector<std::string>{"ID", "NAME", "NOTE"},
        std::vector<std::vector<std::string>>{{"1", "Alpha", "x"}, {"2", "Beta", "y"}});
  }
  void SetupDataReader() override {}
  std::string GetSourceDescription() const override { return "memory"; }
  std::string GetItemName() const override { return "T"; }
  void SetItemName(const std::string&) override {}
  void SetSourceStoreValue(const std::string&, const std::string&) override {}
  std::string GetSourceStoreValue(const std::string&) const override { return ""; }
};

// Carries nothing but the field names added to it; the preview test needs no writer and no file,
// so those overrides are empty.
class TNamesDest : public conversion::TDestOptions {
 public:
  void SaveToFile(const std::string&, const std::string&) override {}
  void LoadFromFile(const std::string&, const std::string&) override {}
  bool SameAs(const conversion::TDataConvertModel&) const override { return true; }
  void InitParts() override {}
  void CreateDataWriter() override {}
  std::string GetDestDescription() const override { return ""; }
  std::string GetItemName() const override { return ""; }
  void SetItemName(const std::string&) override {}
};

template <class T>
T* Find(QWidget& window, const char* name) {
  // Looks for the object name and the type together, so a control of another class under the same
  // name counts as missing. qFatal ends the run at once, which is why callers use the result
  // without a check.
  T* control = window.findChild<T*>(name);
  if (control == nullptr) qFatal("no control %s", name);
  return control;
}

}  // namespace

void TWizardOnlyWindowsTest::init() {
  // The fresh home comes first, so that files a test saves under the application-data folder land
  // in a folder of its own.
  UseFreshHome();
  gLines.clear();
  ui::SetDialogs(std::make_unique<ui::TScriptedDialogs>(
      [](const std::string& line) { gLines.push_back(line); }));
}

void TWizardOnlyWindowsTest::cleanup() {
  ui::SetDialogs(nullptr);
  DropFreshHome();
}

void TWizardOnlyWindowsTest::namesFromUrls_data() {
  QTest::addColumn<QString>("url");
  QTest::addColumn<QString>("name");
  QTest::newRow("file") << "http://host/path/data.csv"
                        << "data";
  // The query goes before the extension is looked for; otherwise its text would end up in the
  // name.
  QTest::newRow("query cut") << "https://host/get/data.csv?id=1&x=2"
                             << "data";
  QTest::newRow("last extension only") << "http://host/a.b.json"
                                       << "a.b";
  QTest::newRow("no extension") << "http://host/dir/export"
                                << "export";
  // Nothing is left to name the file after, so the fixed name "a" is expected, as in the next row,
  // where cutting the query leaves nothing.
  QTest::newRow("nothing after the slash") << "http://host/"
                                           << "a";
  QTest::newRow("only a query") << "http://host/?q=1"
                                << "a";
  // Without a slash the whole text is taken as the file name.
  QTest::newRow("no slash") << "data.txt"
                            << "data";
}

void TWizardOnlyWindowsTest::namesFromUrls() {
  QFETCH(QString, url);
  QFETCH(QString, name);
  QCOMPARE(QString::fromStdString(ui::TOpenUrlDlg::NameFromUrl(url.toStdString())), name);
}

void TWizardOnlyWindowsTest::theUrlPageDownloadsStopsAndFails() {
  QTemporaryDir served;
  QByteArray small(300000, 'x');
  // Puts a digit at every seventh byte, '0' at 0, '7' at 7, '4' at 14, so that the contents are
  // not uniform and bytes out of place can show in the comparison.
  for (int index = 0; index < small.size(); index += 7) small[index] = char('0' + index % 10);
  QFile smallFile(served.filePath("small.csv"));
  QVERIFY(smallFile.open(QIODevice::WriteOnly));
  smallFile.write(small);
  smallFile.close();
  QFile bigFile(served.filePath("big.csv"));
  QVERIFY(bigFile.open(QIODevice::WriteOnly));
  // Sets the size to 64 MiB without writing the contents; the length gives the stop below time to
  // arrive while the transfer is running.
  QVERIFY(bigFile.resize(64 * 1024 * 1024));
  bigFile.close();

  QProcess server;
  server.setWorkingDirectory(served.path());
  server.setProcessChannelMode(QProcess::MergedChannels);
  // Port 0 lets the system choose a free port, which must then be read from the server's first
  // line. -u keeps Python from holding that line back in its buffer, and the merged channels
  // deliver it whichever stream it is written to.
  server.start("/usr/bin/python3", {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1"});
  QVERIFY(server.waitForStarted());
  QString banner;
  // Each wait lasts at most ten seconds. If the line never comes, the loop ends, port stays empty
  // and the check below shows what the server did say.
  while (!banner.contains("port ") && server.waitForReadyRead(10000))
    banner += QString::fromUtf8(server.readAll());
  // From "... port 43210 (..." the first section leaves "43210 (..." and the second cuts at the
  // blank, giving "43210".
  const QString port = banner.section("port ", 1).section(' ', 0, 0);
  QVERIFY2(!port.isEmpty(), qPrintable(banner));
  const QString base = "http://127.0.0.1:" + port + "/";

  ui::TOpenUrlDlg page(nullptr, "Csv");
  auto* url = Find<QLineEdit>(page, "edtUrl");
  auto* saveTo = Find<QLineEdit>(page, "edtSaveToFileName");
  auto* message = Find<QLabel>(page, "lblMessage");
  auto* bar = Find<QProgressBar>(page, "pgSaveFile");

  // The input check, then the file check of Next.
  QVERIFY(!page.CheckDownload());
  // Entering the address fills in the target by itself: the query is dropped and the csv file is
  // proposed in the application-data folder.
  url->setText(base + "small.csv?from=test");
  const std::string target = foundation::GetAppDataDir("Brannoch") + "small.csv";
  QCOMPARE(saveTo->text().toStdString(), target);
  // A name of blanks only must count as no name.
  saveTo->setText("  ");
  QVERIFY(!page.CheckDownload());
  saveTo->setText(QString::fromStdString(target));
  // Both fields are filled now, so this refusal comes from the file, which has not been downloaded
  // yet.
  QVERIFY(!page.CheckDownload());
  QCOMPARE(gLines, (std::vector<std::string>{"MSG\tPlease enter URL.",
                                             "MSG\tPlease enter \"Save To\" filename.",
                                             "MSG\tFile " + target + " not exists."}));

  // Returns only when the transfer has ended, so the label and the bar can be read straight away.
  page.SaveFile();
  QCOMPARE(message->text(), QString("Download Complete."));
  QCOMPARE(bar->value(), bar->maximum());
  // cmp exits with 0 only if the two files are equal byte for byte.
  QCOMPARE(QProcess::execute("cmp", {served.filePath("small.csv"), QString::fromStdString(target)}),
           0);
  page.show();
  SaveScreenshot(&page, "url_page_downloaded");
  // Drops the three earlier messages, so the empty list below proves that the successful check was
  // silent.
  gLines.clear();
  QVERIFY(page.CheckDownload());
  QCOMPARE(gLines, std::vector<std::string>{});

  // Stop ends the transfer at its next notification; the file is left as it was.
  url->setText(base + "big.csv");
  // Has to be queued beforehand, because SaveFile does not return until the transfer is over; the
  // click runs when events are handled during the download.
  QTimer::singleShot(0, &page, [&page] { Find<QPushButton>(page, "btnStopSave")->click(); });
  page.SaveFile();
  QCOMPARE(message->text(), QString("Download Stopped."));
  // There was no big.csv at the target before, so a stopped download must leave none behind, not
  // even a partial one.
  QVERIFY(!QFileInfo::exists(saveTo->text()));
  // The buttons are back in their resting state, so another download can be started.
  QVERIFY(Find<QPushButton>(page, "btnSaveFile")->isEnabled());
  QVERIFY(!Find<QPushButton>(page, "btnStopSave")->isEnabled());

  // A missing file fails with the server's answer, after the page says so.
  url->setText(base + "missing.csv");
  bool failed = false;
  try {
    page.SaveFile();
  } catch (const std::exception&) {
    // Only noted here, so that the checks after the block can look at the state the page is in
    // once the exception has passed.
    failed = true;
  }
  QVERIFY(failed);
  QCOMPARE(message->text(), QString("Download Failed."));
  // The bar is back at zero and does not keep the progress of an earlier download.
  QCOMPARE(bar->value(), 0);
  QVERIFY(!QFileInfo::exists(saveTo->text()));
  page.hide();
  // The server would run on until it is killed; waiting for its end makes sure it is gone before
  // its folder is removed.
  server.kill();
  server.waitForFinished();
}

void TWizardOnlyWindowsTest::thePreviewShowsSamplesUnderTheDestinationNames() {
  // Confirms that the role name leads to this class; the dialog made for it is destroyed at the
  // end of the statement and the test goes on with its own page.
  QVERIFY(dynamic_cast<ui::TPreviewSummaryDlg*>(ui::NewDialog("Table", "Summary", nullptr).get()));
  ui::TPreviewSummaryDlg page(nullptr);
  ui::TGridPreviewUIPackage package;
  package.Bind(&page);
  TMemorySource source;
  source.Refresh();
  // NOTE goes out first as "N", ID second as "KEY"; NAME stays out.
  source.AddSelectedColumn(2, "NOTE");
  source.AddSelectedColumn(0, "ID");
  TNamesDest dest;
  // Fields pair with the selected columns by position: the first, "N", belongs to source column 2
  // and the second, "KEY", to source column 0.
  dest.AddField({"N", "", "", false});
  dest.AddField({"KEY", "", "", false});
  ui::TGridPreviewController controller;
  controller.SetSourceOptions(&source);
  controller.SetDestOptions(&dest);
  controller.Init(&package);
  controller.UpdateView();
  QTableWidget* grid = package.Grid();
  auto text = [grid](int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    // A cell that was never filled has no item, so it reads as empty text and does not crash the
    // test.
    return item == nullptr ? QString() : item->text();
  };
  // One column for the row numbers plus the three source columns, and one row for the destination
  // names plus the two sample rows.
  QCOMPARE(grid->columnCount(), 4);
  QCOMPARE(grid->rowCount(), 3);
  // The grid keeps the source order and not the order of output: source column c stands in grid
  // column c + 1, so ID shows "KEY" in 1, NAME nothing in 2 and NOTE "N" in 3.
  QCOMPARE((QStringList{text(0, 1), text(0, 2), text(0, 3)}), (QStringList{"KEY", "", "N"}));
  QCOMPARE((QStringList{text(1, 0), text(1, 1), text(1, 2), text(1, 3)}),
           (QStringList{"1", "1", "Alpha", "x"}));
  // NAME is not selected, yet its values are still filled in; the column is hidden by its width of
  // 0 and keeps its place, so the columns after it do not shift.
  QCOMPARE(text(2, 2), QString("Beta"));
  QCOMPARE(grid->columnWidth(2), 0);
  QVERIFY(grid->columnWidth(1) > 0);
  // The number is that of the grid column, with the row numbers as column 0, so 3 selects NOTE.
  controller.SelectColumn(3);
  QCOMPARE(grid->selectedRanges().size(), 1);
  QCOMPARE(grid->selectedRanges()[0].leftColumn(), 3);
  SaveScreenshot(&page, "preview_summary_page");
}

void TWizardOnlyWindowsTest::theLobDialogLoadsDefaultsAndStoresOnOk() {
  ui::TLobUnloadDetailController controller("BLOB", "CLOB");
  QWidget page;
  page.setObjectName("Page");
  auto* button = new QPushButton("LOB", &page);
  // The controller's button is found by this name, and the click on it below is what opens the
  // dialog.
  button->setObjectName("btnBlobFieldSetting");
  ui::TLobUnloadDetailUIPackage package;
  package.Bind(&page);
  conversion::TBlobUnloadOptions options;
  controller.SetModel(&options);
  controller.Init(&package);
  ui::TBlobUnloadOptionForm& form = controller.LobForm();
  auto* separate = Find<QCheckBox>(form, "chkToSeparateFile");
  auto* folder = Find<QLineEdit>(form, "edtBlobFolderRoot");
  auto* count = Find<QSpinBox>(form, "edtFileCount");

  // Cancel keeps the options; the dialog showed the defaults of new options.
  auto& dialogs = dynamic_cast<ui::TScriptedDialogs&>(ui::Dialogs());
  // Queued before the click, since click() comes back only after the dialog has received its
  // answer.
  dialogs.Queue(ui::TAnswer::Cancel);
  button->click();
  // New options hold an empty folder and a count of 0; the dialog shows the documents folder and
  // 1000 in their place.
  QCOMPARE(folder->text().toStdString(), foundation::GetDocumentsPath());
  QCOMPARE(count->value(), 1000);
  QVERIFY(!folder->isEnabled());
  QVERIFY(!count->isEnabled());
  // The folder and the count can be edited only while this box is ticked.
  separate->setChecked(true);
  QVERIFY(folder->isEnabled());
  QVERIFY(count->isEnabled());
  // Still the empty values of new options, although the dialog showed others: neither opening it
  // nor cancelling writes to them.
  QCOMPARE(options.FolderRoot(), std::string());
  QCOMPARE(options.FolderFileCount(), 0);

  // OK stores what the dialog shows, the defaults included.
  dialogs.Queue(ui::TAnswer::OK);
  // Ticks the box from the event loop during the second showing, as the user would before pressing
  // OK; it is set up first because the click below does not return until the dialog is done.
  QTimer::singleShot(0, &form, [separate] { separate->setChecked(true); });
  button->click();
  QVERIFY(form.Confirmed());
  // Folder and count were never edited, so these are the proposed values, stored because OK takes
  // over what is shown.
  QCOMPARE(options.FolderRoot(), foundation::GetDocumentsPath());
  QCOMPARE(options.FolderFileCount(), 1000);
  // The caption contains the first of the two names given to the controller's constructor.
  QCOMPARE(Find<QCheckBox>(form, "chkExportBlob")->text(), QString("Export BLOB"));
  SaveScreenshot(&form, "lob_options_dialog");
}
