#include "cli/standardstreams.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <cstdio>
#include <cstdlib>

namespace {

UINT g_consoleCodePage = 0;  // the console's own output code page, put back at exit

void RestoreConsoleCodePage() {
    if (g_consoleCodePage != 0)
        SetConsoleOutputCP(g_consoleCodePage);
}

bool IsConsole(DWORD which) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

}  // namespace

void PrepareStandardStreams() {
    // Text mode would end a piped list at a Ctrl-Z byte and turn each LF written into CR LF.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // The code page belongs to the console, which outlives this process: leave it as found.
    if ((IsConsole(STD_OUTPUT_HANDLE) || IsConsole(STD_ERROR_HANDLE)) && g_consoleCodePage == 0) {
        const UINT previous = GetConsoleOutputCP();
        if (previous != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
            g_consoleCodePage = previous;
            std::atexit(RestoreConsoleCodePage);
        }
    }
}

#else

void PrepareStandardStreams() {}

#endif
