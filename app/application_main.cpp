#include "app/application_main.h"

#include <QApplication>
#include <QTimer>

#include "app/main_window.h"

namespace app {

int application_main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Closing the window ends the process (Qt's default: quit when the last
    // window closes); nothing else is left to use once it has gone.
    MainWindow main = load_main_window();
    main.window->show();
    // Launch runs from the event loop, so the window is on screen behind
    // the open dialog.
    QTimer::singleShot(0, main.window.get(),
                       [delegate = main.delegate] { delegate->applicationDidFinishLaunching(); });
    return application.exec();
}

}  // namespace app
