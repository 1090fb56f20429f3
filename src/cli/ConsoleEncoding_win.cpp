#include "ConsoleEncoding.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

// The console's code page is an OEM one by default; Russian text would come out garbled.
void prepareConsoleEncoding() {
    SetConsoleOutputCP(CP_UTF8);
}

void keepStandardOutputBytes() {
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}
