#include "ConsoleEncoding.h"

// Terminals take UTF-8 as the locale says; nothing to do.
void prepareConsoleEncoding() {}

// POSIX streams never translate line ends.
void keepStandardOutputBytes() {}
