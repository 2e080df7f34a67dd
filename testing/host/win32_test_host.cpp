// The Windows host's single instance and hand-over around a stand-in for the
// main window: it writes what reaches it to the file named by
// KESTROVA_TEST_OUTPUT ("started", then "open <path>" for every path
// delivered, its own file arguments first, and "front" for every request to
// come to the front), and runs its message loop until it is ended.
#include "host_handover_win32.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

class RecordingReceiver final : public kestrova::host::HandoverReceiver {
public:
    explicit RecordingReceiver(std::wstring output) : _output(std::move(output)) {}

    void say(const std::string &line)
    {
        std::ofstream out(std::filesystem::path(_output), std::ios::app | std::ios::binary);
        out << line << '\n';
    }
    void DeliverIncomingPaths(std::vector<std::string> paths) override
    {
        for (const std::string &path : paths)
            say("open " + path);
    }
    void BringToFront() override { say("front"); }

private:
    std::wstring _output;
};

std::wstring outputFile()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    GetEnvironmentVariableW(L"KESTROVA_TEST_OUTPUT", buffer, MAX_PATH);
    return buffer;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    using namespace kestrova::host;
    HANDLE mutex = CreateMutexW(nullptr, TRUE, instanceMutexName);
    const DWORD error = GetLastError();
    if (mutex && error == ERROR_ALREADY_EXISTS && !ForwardToPrimaryInstance(mutex, CollectFileArguments()))
        return 0;

    RecordingReceiver receiver(outputFile());
    CreateHandoverWindow(&receiver);
    receiver.say("started");
    receiver.DeliverIncomingPaths(CollectFileArguments());
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
