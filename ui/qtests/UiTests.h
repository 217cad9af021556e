// The QtTest classes of the window layer; main.cpp runs them one after another.
#pragma once

#include <QObject>

class TFormFrameworkTest : public QObject {
  Q_OBJECT
 private slots:
  void writingTheModelIntoTheViewFiresNoChange();
  void aSubControllersChangeReachesItsParentFirst();
  void loadAndSaveFailuresAreLoggedOncePerLevel_data();
  void loadAndSaveFailuresAreLoggedOncePerLevel();
  void validationStopsAtTheFirstFailingPage();
  void misconfiguredTreesAndPagesFailWithNames();
};

class TViewConfigurationTest : public QObject {
  Q_OBJECT
 private slots:
  void changesPropagateInTheirOrder();
};

class TPagerTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void closingATabActivatesItsNeighbour_data();
  void closingATabActivatesItsNeighbour();
  void everyWayOfClosingRemovesExactlyItsTab();
  void renameKeepsBlanksAndRefusesBlankNames();
  void aFailingChildOpensNothing();
};

class TMainWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void exportCommandsHandTheirConvertTypeToTheWizard_data();
  void exportCommandsHandTheirConvertTypeToTheWizard();
  void aClosedFormatDialogStartsNoWizardAndTheChoiceSurvives();
  void sessionCommandsTakeTheKindFromTheCommand_data();
  void sessionCommandsTakeTheKindFromTheCommand();
  void destinationTypesOfTheFormatItems();
  void notConnectedStateAndScreenshots();
  void windowCommandsTileAndArrange();
};

class TSmallWindowsTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void versionLabelFormatsTheFileVersion_data();
  void versionLabelFormatsTheFileVersion();
  void startDialogSettingIsStoredAtOnce();
  void startDialogShowsItselfOncePerRun();
  void returnOnAFocusedLinkFollowsIt();
  void reportDialogShowsTheCategoryAndCollectsFields();
  void sendingTheLogEmptiesIt();
  void everyWindowFitsItsContents();
  void ordinaryFailuresAreSaidAndFaultsReported();
  void realBoxesShowTheirTextAsWritten();
};

// Saves a PNG of the widget under <build>/screenshots/<name>.png.
void SaveScreenshot(class QWidget* widget, const char* name);
// A fresh registry store and application-data folder for one test.
void UseFreshHome();
void DropFreshHome();

class TExportWizardTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void refreshStepFollowsTheTotal_data();
  void refreshStepFollowsTheTotal();
  void anUnknownTotalFollowsThePosition();
  void wizardsAreMadeByTheirKind_data();
  void wizardsAreMadeByTheirKind();
  void everyGridTitleIsShownWhole();
  void pagesStepsAndValidationOfAQueryWizard();
  void cancelOnAnyPageClosesEveryPageOnce();
  void aLoadedSessionKeepsWhatThePagesCannotShow();
  void aFailedSaveIsShownAndKeepsTheRunPageOpen_data();
  void aFailedSaveIsShownAndKeepsTheRunPageOpen();
  void theViewerColoursByTheFilesKind_data();
  void theViewerColoursByTheFilesKind();
  void everyPageButtonHasAnAcceleratorOfItsOwn();
  void newTextPagesStartWithThePagesSettings_data();
  void newTextPagesStartWithThePagesSettings();
  void aLoadedSessionKeepsItsFormatsAndNumericFlags();
  void ctrlTabMovesInTheGridAndAltLettersDoNotType();
};

// The table and query source pages: their parts by role, a source inside a set, the change
// chain of the table page.
class TSourcePagesTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void sourcePartsAreMadeByRole_data();
  void sourcePartsAreMadeByRole();
  void aSourceInASetShowsItsItemWithoutOfferingAnother_data();
  void aSourceInASetShowsItsItemWithoutOfferingAnother();
  void theTablePageFollowsSchemaViewsAndTable();
};

// The destination pages made of parts: the file or folder part beside the format's part, each
// made by its role, keeping the format's values through Back and Next and through a session
// file.
class TDestPagesTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void formatPartsAreMadeByRole_data();
  void formatPartsAreMadeByRole();
  void backAndNextKeepTheFormatsValues_data();
  void backAndNextKeepTheFormatsValues();
  void aSessionFileGivesThePageBackItsValues_data();
  void aSessionFileGivesThePageBackItsValues();
  void aFileSourceIsNeverProposedAsItsOwnOutput();
  void aFileKindGivesTheFileItsExtension_data();
  void aFileKindGivesTheFileItsExtension();
};

// The wizards for several tables: their pages, the schema and folder pages, the item bar and
// the item grid's columns.
class TManyItemWizardTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void pagesAndStepsOfBothKinds_data();
  void pagesAndStepsOfBothKinds();
  void theSchemaPageChoosesTheTablesAndTheFirstIsShown();
  void theFolderPageRefusesAnEmptyFolderAndKeepsItsEncoding();
  void viewLastOpensTheLastItemsFile_data();
  void viewLastOpensTheLastItemsFile();
  void theItemBarCountsTablesThatDidNotFail();
  void hiddenColumnsShareTheirWidth_data();
  void hiddenColumnsShareTheirWidth();
  void keysTabOrderAndResizing_data();
  void keysTabOrderAndResizing();
};

// The Excel destination pages: the workbook's sheets, the rows per sheet, the folder page.
class TExcelPagesTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void theOneWorkbookPageHasItsControlsAndProposesAnXlsx();
  void sheetListsKeepTheChosenName_data();
  void sheetListsKeepTheChosenName();
  void anUnreadableWorkbookIsReportedAndThePageStaysUsable();
  void theReadOfAWorkbookIsShownWhileItLasts();
  void rowsPerSheetFollowTheWritersRule_data();
  void rowsPerSheetFollowTheWritersRule();
  void newSheetIsAddedAndAnEmptyNameRefused();
  void theFolderPageTypesLimitsAndMessages();
};

// The wizard windows no command opens: the URL page against a local web server, the preview
// grid and the LOB dialog over stand-in options.
class TWizardOnlyWindowsTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void namesFromUrls_data();
  void namesFromUrls();
  void theUrlPageDownloadsStopsAndFails();
  void thePreviewShowsSamplesUnderTheDestinationNames();
  void theLobDialogLoadsDefaultsAndStoresOnOk();
};

// A remembered or default window place is moved and shrunk into the screen's available area.
class TWindowPlaceTest : public QObject {
  Q_OBJECT
 private slots:
  void fitsIntoTheArea_data();
  void fitsIntoTheArea();
  void restoresTheSavedPlaceFittedToTheScreen();
};

// The run page's result line for each way a run ends.
class TRunResultTest : public QObject {
  Q_OBJECT
 private slots:
  void resultLine_data();
  void resultLine();
};

// The batch-file dialog and the scheduled-task windows over a stand-in crontab.
class TBatchWindowsTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void cronTimesOfTheWizard_data();
  void cronTimesOfTheWizard();
  void entriesOpenAsTheirKind_data();
  void entriesOpenAsTheirKind();
  void wizardWritesOnlyWhatItChecked();
  void taskListReadsTheBlockAndDeletesOneEntry();
  void batchDialogChecksInOrderThenWrites();
  void tabOrderAndEscape();
};

// The SQL window's variables: DEFINE values, their references and the macros asked.
class TDefinedValuesTest : public QObject {
  Q_OBJECT
 private slots:
  void words_data();
  void words();
  void definesAndReferences_data();
  void definesAndReferences();
  void macrosOutsideQuotesAndComments_data();
  void macrosOutsideQuotesAndComments();
};

// Which results of the SQL window take edits.
class TSqlWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void singleBaseTable_data();
  void singleBaseTable();
  void queryOpensOnceMoreAfterInvalidExpression_data();
  void queryOpensOnceMoreAfterInvalidExpression();
};

// The create-table dialog on the DB2 table creator, without a server.
class TCreateTableDlgTest : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void validationsInOrderWithTheirCell_data();
  void validationsInOrderWithTheirCell();
  void notNullRuleModesAndGather();
  void viewingFillsFromTheDescription();
};
