#pragma once

#include "config/config_client.h"
#include "discovery/device_searcher.h"

#include <QApplication>

namespace vexor {

// The application object: runs the main window modally once and ends.
class CVexorApp : public QApplication {
    Q_OBJECT

public:
    CVexorApp(int& argc, char** argv);

    // Creates the main window, runs it until it closes and destroys it. Returns false: there is
    // no message loop of the application's own to enter afterwards.
    bool InitInstance();

    // Where the window searches and sends; set before InitInstance.
    SearchOptions searchOptions;
    ClientOptions clientOptions;
};

}  // namespace vexor
