// uitool: drives the program's windows from a script for end-to-end tests.
//   uitool [--timeout S] run SCRIPT              the window mode, as brannoch without parameters
//   --real-file-dialogs: the program's file dialogs are Qt's own, worked by the script
//   --real-boxes: so are its message and question boxes (on a display, answered by xkey)
//   uitool [--timeout S] show CLASS [MODE] SCRIPT  one window class alone
//   uitool classes                                the classes show knows
// Script verbs include "gridclick TITLE CONTROL corner|column C|row R|cell R C": what a click on a
// grid's corner, a column title, a row number or a data cell does, "griddblclick TITLE CONTROL
// cell R C" what a double-click on a data cell does; "dblclick TITLE CONTROL PATH"
// double-clicks a tree's node as "tree" names it. On an X display, real input through xdotool:
// "xclick TITLE CONTROL [left|right|double] [cell R C|at X Y]", "xkey TITLE KEYS" (xdotool's
// key names, "ctrl+c"), "xmenu MENU ENTRY" (a shown popup menu by its name) and
// "xdrag TITLE CONTROL DX DY" (a splitter by its handle). "exec COMMAND" runs a shell command
// of the test's to its end at that point of the script. "until TITLE CONTROL TEXT" waits until
// the control shows the text (a text ending in "*": one that begins with it); "heard TEXT" waits
// until an event line (its tab written as a blank) is that text, or begins with it; "framed
// TITLE" until the window manager has put its frame around the window. "type TITLE CONTROL
// TEXT" types the text into the control key by key (a selection is replaced, as by a user).
// Stdout gets one line per event (SHOW, MSG, BOX, ASK, INPUT, FILE, FONT, OPEN; a message box gives
// "MSG\ttext" and then "BOX\ticon\ttext"); a command that does not
// hold ends the run with 1 and "uitool: line N: <why>" on stderr.
// "xclick ... node PATH" clicks a tree's node, named as "tree" names it; "xclick ... item TEXT"
// a radio group's item.
#include "UiScript.h"
#include "WindowClasses.h"

#include "app/UBrannoch.h"
#include "spreadsheet/xls/XlsEngine.h"
#include "ui/UBatchFileCreateDlg.h"
#include "ui/UDialogs.h"
#include "ui/UGuiRunner.h"
#include "ui/UNotifyUpdateDlg.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

int Usage() {
  std::cerr << "usage: uitool [--timeout S] [--real-file-dialogs] [--real-boxes] run SCRIPT\n"
               "       uitool [--timeout S] [--real-file-dialogs] [--real-boxes] show CLASS [MODE] "
               "SCRIPT\n"
               "       uitool classes\n";
  return 1;
}

std::string ReadScript(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read script " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The brannoch of the same build, so that the batch files the windows write run: BRANNOCH_EXE,
// else the first "brannoch" or "app/brannoch" found going up from uitool's folder.
std::string BrannochExe() {
  if (const char* exe = std::getenv("BRANNOCH_EXE"); exe != nullptr && *exe != 0) return exe;
  std::error_code error;
  std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  for (int level = 0; level < 4 && folder.has_parent_path(); ++level) {
    folder = folder.parent_path();
    for (const char* name : {"brannoch", "app/brannoch"}) {
      const std::filesystem::path candidate = folder / name;
      if (std::filesystem::is_regular_file(candidate, error)) return candidate.string();
    }
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  // The windows list and write .xls workbooks as the program does.
  ssxls::RegisterXlsEngine();
  std::vector<std::string> args(argv + 1, argv + argc);
  int timeoutSeconds = 20;
  bool realFileDialogs = false;
  bool realBoxes = false;
  while (!args.empty() && args[0].rfind("--", 0) == 0) {
    if (args[0] == "--real-file-dialogs") {
      realFileDialogs = true;
      args.erase(args.begin());
      continue;
    }
    if (args[0] == "--real-boxes") {
      realBoxes = true;
      args.erase(args.begin());
      continue;
    }
    if (args.size() < 2 || args[0] != "--timeout") return Usage();
    timeoutSeconds = std::atoi(args[1].c_str());
    if (timeoutSeconds <= 0) return Usage();
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return Usage();
  if (args[0] == "classes") {
    for (const uitool::TWindowClass& windowClass : uitool::WindowClasses()) {
      std::cout << windowClass.Name;
      for (const std::string& mode : windowClass.Modes) std::cout << " " << mode;
      std::cout << "\n";
    }
    return 0;
  }
  const bool run = args[0] == "run" && args.size() == 2;
  const bool show = args[0] == "show" && (args.size() == 3 || args.size() == 4);
  if (!run && !show) return Usage();

  std::vector<uitool::TScriptCommand> commands;
  try {
    commands = uitool::ParseScript(ReadScript(args.back()));
  } catch (const std::exception& error) {
    std::cerr << "uitool: " << error.what() << "\n";
    return 1;
  }
  const uitool::TWindowClass* windowClass = nullptr;
  std::string mode;
  if (show) {
    windowClass = uitool::FindWindowClass(args[1]);
    if (windowClass == nullptr) {
      std::cerr << "uitool: unknown window class " << args[1] << "\n";
      return 1;
    }
    if (args.size() == 4) mode = args[2];
    if (!mode.empty() && !windowClass->AcceptsMode(mode)) {
      std::cerr << "uitool: " << args[1] << " has no mode " << mode << "\n";
      return 1;
    }
  }

  // A test driver: without a display it uses Qt's offscreen platform.
  if (!ui::HasDisplay()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qtArgc = 1;
  auto qtApp = ui::NewApplication(qtArgc, argv);
  uitool::TScriptEngine* heard = nullptr;
  auto dialogs = std::make_unique<ui::TScriptedDialogs>([&heard](const std::string& line) {
    std::cout << line << std::endl;
    if (heard != nullptr) heard->Heard(line);
  });
  ui::TScriptedDialogs& scripted = *dialogs;
  scripted.SetReportIcons(true);
  scripted.SetRealFileDialogs(realFileDialogs);
  scripted.SetRealBoxes(realBoxes);
  ui::SetDialogs(std::move(dialogs));
  uitool::TScriptEngine engine(std::move(commands), scripted,
                               std::chrono::milliseconds(timeoutSeconds * 1000));
  heard = &engine;
  qtApp->installEventFilter(&engine);
  engine.Start();

  int status = 0;
  ui::SetBatchFileExe(BrannochExe());
  if (run) {
    try {
      app::TBrannoch& application = app::TBrannoch::Instance(argv[0], {});
      status = application.Run();
      app::TBrannoch::FreeInstance();
    } catch (const std::exception& error) {
      std::cerr << "uitool: " << error.what() << "\n";
      return 2;
    }
  } else {
    ui::InstallWindowLayer();
    qtApp->setQuitOnLastWindowClosed(false);
    try {
      windowClass->Show(mode);
    } catch (const std::exception& error) {
      std::cerr << "uitool: " << error.what() << "\n";
      return 2;
    }
    // The script ends the process (a closed dialog leaves it running until then); File/Exit
    // of a main window ends the loop.
    status = QApplication::exec();
    ui::TNotifyUpdateDlg::StopChecks();
  }
  if (!engine.Finished()) engine.Fail(engine.NextLine(), "the program ended");
  qtApp->removeEventFilter(&engine);
  ui::SetDialogs(nullptr);
  std::cout.flush();
  return status;
}
