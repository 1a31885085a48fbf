#pragma once

#include "config/config_client.h"
#include "discovery/device_searcher.h"

#include <QApplication>

namespace vexor {

// The name of the installed .desktop file without its suffix. Wayland compositors and X11
// desktops match the window to the menu entry, its icon and its AppStream data by it.
inline constexpr char kDesktopFileName[] = "com.vexor.VexorUtility";

// The application object: runs the main window modally once and ends.
class Application : public QApplication {
    Q_OBJECT

public:
    Application(int& argc, char** argv);

    // The names, version and desktop entry of the program. They need no application object, so
    // that --version can be answered before the one that needs a display exists.
    static void SetIdentity();

    // Creates the main window, runs it until it closes and destroys it.
    void RunMainWindow();

    // Where the window searches and sends; set before RunMainWindow.
    SearchOptions searchOptions;
    ClientOptions clientOptions;
};

}  // namespace vexor
