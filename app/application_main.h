#pragma once

namespace app {

// Makes the application, loads and shows the window, runs launch once the
// event loop is up, and runs the loop. Returns the loop's exit code.
int application_main(int argc, char** argv);

}  // namespace app
