/*
 * The Windows side of the hand-over, using a message-only window and WM_COPYDATA instead of a
 * socket. A second start converts its file arguments to UTF-8, finds the running instance's window
 * by class and sends the payload, waiting on the instance mutex between tries. The running
 * instance's window keeps its receiver in the window's user data.
 */
#include "host_handover_win32.h"

#include "handover_payload.h"

#include <shellapi.h>

#include <climits>
#include <cwchar>

namespace kestrova::host {

std::string Utf8FromWide(const wchar_t *text)
{
    if (!text)
        return {};
    const std::size_t length = wcslen(text);
    // Capped at INT_MAX because WideCharToMultiByte takes an int count; an empty text also answers
    // empty.
    if (length == 0 || length > INT_MAX)
        return {};
    const int wide = static_cast<int>(length);
    // The first call sizes the buffer and the second fills it; WC_ERR_INVALID_CHARS makes invalid
    // UTF-16, such as an unpaired surrogate, fail and answer empty.
    const int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, wide, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return {};
    std::string utf8(static_cast<std::size_t>(needed), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, wide, utf8.data(), needed, nullptr, nullptr) != needed)
        return {};
    return utf8;
}

namespace {

// The arguments of the process's command line, freed with the object.
class CommandLineArguments {
public:
    CommandLineArguments() : _arguments(CommandLineToArgvW(GetCommandLineW(), &_count)) {}
    CommandLineArguments(const CommandLineArguments &) = delete;
    CommandLineArguments &operator=(const CommandLineArguments &) = delete;
    ~CommandLineArguments()
    {
        if (_arguments)
            LocalFree(_arguments);
    }

    // Zero when CommandLineToArgvW failed, so loops over the arguments then do nothing.
    int count() const { return _arguments ? _count : 0; }
    const wchar_t *operator[](int i) const { return _arguments[i]; }

private:
    int _count = 0;
    wchar_t **_arguments;
};

std::wstring fullPathOf(const wchar_t *argument)
{
    const DWORD needed = GetFullPathNameW(argument, 0, nullptr, nullptr);
    if (needed == 0)
        return {};
    std::wstring path(needed, L'\0');
    const DWORD length = GetFullPathNameW(argument, needed, path.data(), nullptr);
    // needed counts the terminating NUL but the second answer does not, so an answer that is not
    // smaller means the buffer was too short.
    if (length == 0 || length >= needed)
        return {};
    path.resize(length);
    return path;
}

constexpr ULONG_PTR handoverTagValue = handoverTag;

} // namespace

std::vector<std::string> CommandLineArgumentsUtf8()
{
    const CommandLineArguments arguments;
    std::vector<std::string> utf8;
    for (int i = 1; i < arguments.count(); ++i)
        utf8.push_back(Utf8FromWide(arguments[i]));
    return utf8;
}

std::vector<std::string> CollectFileArguments()
{
    const CommandLineArguments arguments;
    std::vector<std::string> files;
    for (int i = 1; i < arguments.count(); ++i) {
        const std::wstring path = fullPathOf(arguments[i]);
        if (path.empty())
            continue;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        std::string utf8 = Utf8FromWide(path.c_str());
        if (!utf8.empty())
            files.push_back(std::move(utf8));
    }
    return files;
}

// Answers true only when this process took the instance mutex and should act as the running
// instance; false after a delivery, after an answer timeout, or after about 30 seconds of neither.
bool ForwardToPrimaryInstance(HANDLE instanceMutex, const std::vector<std::string> &paths)
{
    std::string payload = buildHandoverPayload(paths);
    // A valid pointer also for an empty payload.
    char empty = '\0';
    COPYDATASTRUCT data{};
    data.dwData = handoverTagValue;
    data.cbData = static_cast<DWORD>(payload.size());
    data.lpData = payload.empty() ? static_cast<void *>(&empty) : payload.data();

    // 300 rounds of 100 ms waits, about 30 seconds not counting the sends.
    for (int waited = 0; waited < 30000; waited += 100) {
        if (HWND window = FindWindowExW(HWND_MESSAGE, nullptr, handoverWindowClass, nullptr)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            // Lets the running instance's process bring its window to the foreground while it
            // handles the message.
            AllowSetForegroundWindow(owner);
            DWORD_PTR answer = 0;
            const LRESULT sent = SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                                     SMTO_NORMAL, 30000, &answer);
            const DWORD error = GetLastError();
            // A refusal is no delivery: the instance may be ending, and the
            // wait below tells.
            if ((sent != 0 && answer == TRUE) || (sent == 0 && error == ERROR_TIMEOUT))
                return false;
        }
        const DWORD wait = WaitForSingleObject(instanceMutex, 100);
        // WAIT_ABANDONED also gives this process the mutex, left by an instance that ended without
        // releasing it.
        if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED)
            return true;
    }
    return false;
}

LRESULT CALLBACK IncomingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lParam);
        // The receiver passed to CreateWindowExW arrives here as lpCreateParams and is kept in the
        // window's user data for later messages.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (message != WM_COPYDATA)
        return DefWindowProcW(window, message, wParam, lParam);

    auto *receiver = reinterpret_cast<HandoverReceiver *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    const auto *data = reinterpret_cast<const COPYDATASTRUCT *>(lParam);
    if (!receiver || !data || data->dwData != handoverTagValue || data->cbData > handoverPayloadLimit)
        return FALSE;
    // An empty payload still counts as a start: no paths are delivered, but the window comes to
    // the front.
    if (data->cbData == 0) {
        receiver->DeliverIncomingPaths({});
        receiver->BringToFront();
        return TRUE;
    }
    if (!data->lpData)
        return FALSE;
    receiver->DeliverIncomingPaths(
        parseHandoverPayload(std::string_view(static_cast<const char *>(data->lpData), data->cbData)));
    receiver->BringToFront();
    return TRUE;
}

HWND CreateHandoverWindow(HandoverReceiver *receiver)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = IncomingWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = handoverWindowClass;
    RegisterClassW(&windowClass);
    // HWND_MESSAGE makes a message-only window, which the sender's FindWindowExW(HWND_MESSAGE, …)
    // finds by this class; the receiver must outlive the window.
    return CreateWindowExW(0, handoverWindowClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           GetModuleHandleW(nullptr), receiver);
}

} // namespace kestrova::host
