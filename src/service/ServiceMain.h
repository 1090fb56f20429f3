#pragma once
// korl-service's command line and run, over the real modules or N simulated ones.
#include <QStringList>

namespace service {

// The text of --help (Russian).
QString helpText();
// Runs the service until a termination signal (or the console's quit); returns the exit code.
int serviceMain(int argc, char* argv[]);

} // namespace service
