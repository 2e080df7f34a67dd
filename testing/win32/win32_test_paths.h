#pragma once

#include <windows.h>

#include <string>

namespace kestrova::testing {

// The folder the running test program lies in, where its helper programs are.
inline std::wstring folderOfThisProgram()
{
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path.substr(0, path.find_last_of(L'\\'));
}

// The temporary folder, with its trailing backslash.
inline std::wstring tempFolder()
{
    std::wstring path(MAX_PATH + 1, L'\0');
    path.resize(GetTempPathW(static_cast<DWORD>(path.size()), path.data()));
    return path;
}

} // namespace kestrova::testing
