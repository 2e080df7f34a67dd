#pragma once

// The Windows host's single instance and hand-over: a named mutex marks the
// running instance, a message-only window receives WM_COPYDATA from later
// starts. Built only for Windows.

#include "handover_receiver.h"

#include <windows.h>

#include <string>
#include <vector>

namespace kestrova::host {

inline constexpr const wchar_t *instanceMutexName = L"Local\\io.kestrova.kestrovaapp.instance";
inline constexpr const wchar_t *handoverWindowClass = L"io.kestrova.kestrovaapp.incoming";

// Strict UTF-16 to UTF-8: empty for null input and on any conversion failure.
std::string Utf8FromWide(const wchar_t *text);

// Every argument after the program name, converted to UTF-8 (an argument that
// does not convert is an empty string, not dropped).
std::vector<std::string> CommandLineArgumentsUtf8();

// The full paths of the arguments that name existing files other than
// directories, in command-line order, duplicates kept.
std::vector<std::string> CollectFileArguments();

// Sends the paths to the running instance's hand-over window. False: this
// process should end now (handed over, or given up); true: the running
// instance ended meanwhile and this process owns `instanceMutex` now.
bool ForwardToPrimaryInstance(HANDLE instanceMutex, const std::vector<std::string> &paths);

// The window procedure of the hand-over window.
LRESULT CALLBACK IncomingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Registers the class and creates the message-only hand-over window that
// gives what it receives to `receiver` (which must outlive the process's
// message loop).
HWND CreateHandoverWindow(HandoverReceiver *receiver);

} // namespace kestrova::host
