// The window mode of the program: installs the window layer's pieces into the lower layers
// (the GUI runner, the logon window, the exception report) and runs the main window.
#pragma once

#include <memory>

class QApplication;

namespace app {
class TLomberic;
}

namespace ui {

// True when Qt can open windows: QT_QPA_PLATFORM names a platform without a display server
// (offscreen, minimal, vnc), or DISPLAY or WAYLAND_DISPLAY is set.
bool HasDisplay();
// A QApplication whose event delivery hands an escaped exception to the application's handler.
std::unique_ptr<QApplication> NewApplication(int& argc, char** argv);
// What a window run does (the program installs it as TLomberic's GUI runner at start-up):
// the update check, the main window, the message loop; returns the exit status.
int RunWindowMode(app::TLomberic& application);
// Installs the pieces lower layers call (logon window, exception report); idempotent.
void InstallWindowLayer();

}  // namespace ui
