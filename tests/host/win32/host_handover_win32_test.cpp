// The Windows host under wine: two real processes of the test host (one
// primary, one handing over), and hand-over messages of our own making.
#include "handover_payload.h"
#include "host_handover_win32.h"

#include "win32/win32_test_paths.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kestrova::host {
namespace {

using kestrova::testing::folderOfThisProgram;
using kestrova::testing::tempFolder;

using namespace std::string_literals;

// Reads the whole file as bytes, so the primary's record is compared exactly, newlines included.
std::string readAll(const std::wstring &file)
{
    std::ifstream in{std::filesystem::path(file), std::ios::binary};
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One process of the test host, ended with the test.
class TestHost {
public:
    TestHost(const std::wstring &arguments, const std::wstring &output)
    {
        // Set in this test's own environment, which CreateProcessW passes on to the child because
        // no environment block is given; each TestHost overwrites it before starting.
        SetEnvironmentVariableW(L"KESTROVA_TEST_OUTPUT", output.c_str());
        // The program path is quoted so that a path with spaces stays one argument; the arguments
        // follow unchanged.
        std::wstring commandLine = L"\"" + folderOfThisProgram() + L"\\win32_test_host.exe\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        _started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                  &startup, &_process);
    }
    TestHost(const TestHost &) = delete;
    TestHost &operator=(const TestHost &) = delete;
    // A host still running is terminated with exit code 9 and given up to 10 seconds to end before
    // both handles are closed.
    ~TestHost()
    {
        if (!_started)
            return;
        if (WaitForSingleObject(_process.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(_process.hProcess, 9);
            WaitForSingleObject(_process.hProcess, 10000);
        }
        CloseHandle(_process.hThread);
        CloseHandle(_process.hProcess);
    }

    // The exit code once it ends by itself within 40 seconds, else -1.
    int exitCode()
    {
        DWORD code = 0;
        if (!_started || WaitForSingleObject(_process.hProcess, 40000) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(_process.hProcess, &code))
            return -1;
        return static_cast<int>(code);
    }
    bool running() const { return _started && WaitForSingleObject(_process.hProcess, 0) == WAIT_TIMEOUT; }

private:
    BOOL _started = FALSE;
    PROCESS_INFORMATION _process{};
};

class HandoverWin32Test : public ::testing::Test {
protected:
    HandoverWin32Test()
    {
        // The process id and a per-process counter give each test a folder of its own.
        _folder = tempFolder() + L"kestrova-host-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                  std::to_wstring(++_count);
        std::filesystem::create_directories(std::filesystem::path(_folder) / L"folder");
        _output = _folder + L"\\primary.txt";
    }
    ~HandoverWin32Test() override
    {
        std::error_code ignored;
        // The error code keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(std::filesystem::path(_folder), ignored);
    }

    std::wstring file(const std::wstring &name)
    {
        const std::wstring path = _folder + L"\\" + name;
        std::ofstream(std::filesystem::path(path)) << "x";
        return path;
    }

    // Waits until the primary's record holds `expected` (or 30 seconds).
    std::string waitForRecord(const std::string &expected)
    {
        std::string record;
        // Polls 300 times at 100 ms; the last record read is returned either way, so a mismatch
        // shows up in the expectation.
        for (int i = 0; i < 300 && (record = readAll(_output)) != expected; ++i)
            Sleep(100);
        return record;
    }

    // Sends our own WM_COPYDATA to the running instance and answers its reply.
    LRESULT sendCopyData(ULONG_PTR tag, const std::string &payload)
    {
        // The hand-over window is a message-only window found by its class; -1 means no instance
        // has one.
        HWND window = FindWindowExW(HWND_MESSAGE, nullptr, handoverWindowClass, nullptr);
        if (!window)
            return -1;
        COPYDATASTRUCT data{tag, static_cast<DWORD>(payload.size()), const_cast<char *>(payload.data())};
        // SendMessageW waits until the primary has handled the message and gives back its TRUE or
        // FALSE.
        return SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    }

    const std::wstring &output() const { return _output; }
    const std::wstring &folder() const { return _folder; }

private:
    static inline int _count = 0;
    std::wstring _folder;
    std::wstring _output;
};

std::string utf8(const std::wstring &text)
{
    return Utf8FromWide(text.c_str());
}

TEST(Utf8FromWideTest, ConvertsStrictlyAndGivesEmptyOnFailure)
{
    EXPECT_EQ(Utf8FromWide(L"C:\\Fotos\\caf\u00e9 \U0001F4F7.jpg"), "C:\\Fotos\\caf\xc3\xa9 \xf0\x9f\x93\xb7.jpg");
    EXPECT_EQ(Utf8FromWide(nullptr), "");
    EXPECT_EQ(Utf8FromWide(L""), "");
    // An unpaired high surrogate makes the whole conversion fail instead of being replaced.
    const wchar_t unpaired[] = {L'a', wchar_t(0xD800), L'b', 0};
    EXPECT_EQ(Utf8FromWide(unpaired), "");
}

TEST_F(HandoverWin32Test, ASecondStartHandsItsFilesOverInOrderAndEnds)
{
    const std::wstring own = file(L"own.jpg");
    TestHost primary(L"\"" + own + L"\"", output());
    // The primary records "started" and then one "open" line for each file it was given.
    ASSERT_EQ(waitForRecord("started\nopen " + utf8(own) + "\n"), "started\nopen " + utf8(own) + "\n");

    const std::wstring a = file(L"a.jpg"), b = file(L"b b.mp4"), c = file(L"c.mp3");
    TestHost second(L"\"" + a + L"\" \"" + b + L"\" \"" + c + L"\"", folder() + L"\\second.txt");
    EXPECT_EQ(second.exitCode(), 0);
    // Each hand-over adds its "open" lines and then "front", as the running instance is brought to
    // the front.
    const std::string expected =
        "started\nopen " + utf8(own) + "\nopen " + utf8(a) + "\nopen " + utf8(b) + "\nopen " + utf8(c) + "\nfront\n";
    EXPECT_EQ(waitForRecord(expected), expected);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder() + L"\\second.txt")))
        << "the second start never ran as an instance";

    // Only existing files, as full paths; a start without any still comes to the front.
    SetCurrentDirectoryW(folder().c_str());
    // The child inherits the current directory set above, so a.jpg is found there and recorded by
    // its full path.
    TestHost third(L"folder missing.png a.jpg", folder() + L"\\third.txt");
    EXPECT_EQ(third.exitCode(), 0);
    TestHost fourth(L"", folder() + L"\\fourth.txt");
    EXPECT_EQ(fourth.exitCode(), 0);
    // The third start adds one open line and a front; the fourth adds only a front.
    const std::string more = expected + "open " + utf8(a) + "\nfront\nfront\n";
    EXPECT_EQ(waitForRecord(more), more);
}

TEST_F(HandoverWin32Test, MessagesAreTakenByThePayloadRules)
{
    TestHost primary(L"", output());
    ASSERT_EQ(waitForRecord("started\n"), "started\n");

    // The accepted message records only C:\one, followed by front.
    EXPECT_EQ(sendCopyData(handoverTag, "C:\\one\0C:\\two\xff\0C:\\three"s), TRUE)
        << "invalid UTF-8 and a path without its NUL are skipped";
    // A payload one byte over the limit is refused and opens nothing.
    EXPECT_EQ(sendCopyData(handoverTag, std::string(handoverPayloadLimit + 1, 'x')), FALSE);
    EXPECT_EQ(sendCopyData(0x4B534F51, "C:\\x\0"s), FALSE);
    // Three characters, limit-4 of y and the NUL: exactly handoverPayloadLimit bytes.
    const std::string largest = "C:\\" + std::string(handoverPayloadLimit - 4, 'y') + '\0';
    EXPECT_EQ(sendCopyData(handoverTag, largest), TRUE);
    const std::string expected = "started\nopen C:\\one\nfront\nopen " + largest.substr(0, largest.size() - 1) + "\nfront\n";
    EXPECT_TRUE(waitForRecord(expected) == expected) << "a payload of exactly 1 MiB is taken";
    EXPECT_TRUE(primary.running());
}

TEST_F(HandoverWin32Test, AStartWaitingForAnEndingInstanceTakesOverAndOpensItsOwnFiles)
{
    // The mutex of an instance that has no hand-over window (yet, or any more).
    HANDLE holder = CreateMutexW(nullptr, TRUE, instanceMutexName);
    ASSERT_NE(holder, nullptr);
    const std::wstring mine = file(L"mine.jpg");
    TestHost waiting(L"\"" + mine + L"\"", output());
    Sleep(500);
    EXPECT_TRUE(waiting.running());
    // After the release the waiting host takes the mutex and starts as the primary with its own
    // file.
    ReleaseMutex(holder);
    CloseHandle(holder);
    const std::string expected = "started\nopen " + utf8(mine) + "\n";
    EXPECT_EQ(waitForRecord(expected), expected);
}

TEST(HandoverPayloadWin32Test, BuildsAndReadsTheSamePayloadAsTheOtherHost)
{
    // A payload built and parsed on this platform gives back the same paths.
    EXPECT_EQ(parseHandoverPayload(buildHandoverPayload({"C:\\a.jpg", "C:\\b\xc3\xa9.mp3"})),
              (std::vector<std::string>{"C:\\a.jpg", "C:\\b\xc3\xa9.mp3"}));
}

} // namespace
} // namespace kestrova::host
