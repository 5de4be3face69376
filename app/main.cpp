/*
 * Passes the arguments and exit code straight through to application_main.
 */
#include "app/application_main.h"

int main(int argc, char** argv) { return app::application_main(argc, argv); }
