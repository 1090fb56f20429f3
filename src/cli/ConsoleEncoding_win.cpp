#include "ConsoleEncoding.h"

#include <windows.h>

// The console's code page is an OEM one by default; Russian text would come out garbled.
void prepareConsoleEncoding() {
    SetConsoleOutputCP(CP_UTF8);
}
