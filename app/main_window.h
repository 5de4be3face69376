#pragma once
// The window built from its interface description (resources/main_window.ui)
// and bound to the application delegate.

#include <QMainWindow>
#include <memory>

#include "app/app_delegate.h"

namespace app {

struct MainWindow {
    // Declared first so that it outlives the window: the window's
    // responder chain and the view refer to it until the window goes.
    std::shared_ptr<AppDelegate> delegate;
    std::unique_ptr<QMainWindow> window;
};

// Loads the description, makes the scroll view's document view, binds the
// outlets of both classes and the four actions by object name and makes the
// delegate the window's delegate; the node labels then follow their bands.
// The window is not shown yet, and launch
// (applicationDidFinishLaunching) has not run.
MainWindow load_main_window();

}  // namespace app
