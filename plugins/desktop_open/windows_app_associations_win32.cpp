/*
 * Maps a MIME type to a Windows file association and opens a target through it. Each public method
 * first checks the MIME type, then reads its extension from the registry's MIME database. That
 * extension then drives the shell's association strings (friendly name, open command, executable)
 * and the list of recommended handlers. A web link is only ever started as a command line built
 * from a template and run with CreateProcessW. A local file goes either to a chosen IAssocHandler
 * as a data object, or to ShellExecuteExW with the extension as its class. COM objects and handler
 * lists live only for one call, and nothing is cached between calls.
 */
#include "windows_app_associations_win32.h"

#include "association_command.h"
#include "mime_type.h"

#include <windows.h>

#include <shellapi.h>
#include <shlguid.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include <memory>

namespace kestrova::desktop_open {
namespace {

// Deleter that lets std::unique_ptr own a COM reference, so every early return in the functions
// below releases what they obtained.
struct ComRelease {
    void operator()(IUnknown *object) const { object->Release(); }
};
template <class T>
using ComPtr = std::unique_ptr<T, ComRelease>;

// Owns a string the shell allocated with the COM task allocator and frees it when the holder
// leaves scope, including on the loop's continue paths.
struct CoTaskMemText {
    wchar_t *text = nullptr;
    ~CoTaskMemText() { CoTaskMemFree(text); }
};

// One recommended handler of an extension, held only during one call.
struct AssocHandlerEntry {
    std::wstring name;        // for classic applications the executable's path
    std::wstring displayName;
    ComPtr<IAssocHandler> handler;
};

// On Windows wchar_t is 16 bits, so each UTF-16 unit copies across unchanged; utf16Of does the
// reverse.
std::wstring wideOf(std::u16string_view text)
{
    return std::wstring(text.begin(), text.end());
}

std::u16string utf16Of(const std::wstring &text)
{
    return std::u16string(text.begin(), text.end());
}

// Ordinal comparison with case folding and no locale rules; explicit lengths mean embedded
// terminators play no part.
bool equalsIgnoringCase(const std::wstring &a, const std::wstring &b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// Reads a REG_SZ value into a buffer of the given byte size; a value that does not fit makes
// RegGetValueW fail and gives none. For example, 128 bytes allow 64 UTF-16 units including the
// terminator.
std::optional<std::wstring> readRegistryString(HKEY root, const std::wstring &key, const wchar_t *value,
                                               DWORD bufferBytes)
{
    std::wstring buffer(bufferBytes / sizeof(wchar_t), L'\0');
    DWORD size = bufferBytes;
    if (RegGetValueW(root, key.c_str(), value, RRF_RT_REG_SZ, nullptr, buffer.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    // Cuts the string at its first terminator, so the result holds only the text and not the
    // unused buffer tail.
    buffer.resize(wcsnlen(buffer.c_str(), buffer.size()));
    return buffer;
}

// Reads HKEY_CLASSES_ROOT\MIME\Database\Content Type\<mime>, value "Extension", for example
// ".pdf". Callers validate the MIME type first, so it cannot add path separators to the key.
std::optional<std::wstring> MimeToExtension(const std::string &mime)
{
    auto extension = readRegistryString(HKEY_CLASSES_ROOT, L"MIME\\Database\\Content Type\\" + Utf8ToWide(mime),
                                        L"Extension", 128);
    // Only a value that starts with a dot is used as an extension, because the shell association
    // calls below expect one.
    if (!extension || extension->empty() || extension->front() != L'.')
        return std::nullopt;
    return extension;
}

// Asks for one association string of the extension's "open" verb. The first call with no buffer
// only reports the needed size in characters, including the terminator.
std::optional<std::wstring> QueryAssociationString(ASSOCSTR kind, const std::wstring &extension)
{
    DWORD size = 0;
    // ASSOCF_INIT_IGNOREUNKNOWN makes an extension with no registered handler fail, rather than
    // report the system's unknown-type handler.
    HRESULT result = AssocQueryStringW(ASSOCF_INIT_IGNOREUNKNOWN, kind, extension.c_str(), L"open", nullptr, &size);
    if (FAILED(result) || size == 0)
        return std::nullopt;
    std::wstring buffer(size, L'\0');
    result = AssocQueryStringW(ASSOCF_INIT_IGNOREUNKNOWN, kind, extension.c_str(), L"open", buffer.data(), &size);
    if (FAILED(result))
        return std::nullopt;
    // A string that is empty after trimming at the terminator counts as absent, so callers never
    // receive an empty name or command.
    buffer.resize(wcsnlen(buffer.c_str(), buffer.size()));
    if (buffer.empty())
        return std::nullopt;
    return buffer;
}

// Accepts only names of at least five characters ending in ".exe" in any case (for example
// "a.exe") that name an existing non-directory. Handler names that are not executable paths are
// dropped this way.
bool isExistingExecutable(const std::wstring &name)
{
    if (name.size() < 5 || !equalsIgnoringCase(name.substr(name.size() - 4), L".exe"))
        return false;
    const DWORD attributes = GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Collects the extension's recommended handlers. With executablesOnly, it keeps only those whose
// name is an existing .exe, which web links need because they are launched by path.
std::vector<AssocHandlerEntry> EnumerateAssocHandlers(const std::wstring &extension, bool executablesOnly)
{
    std::vector<AssocHandlerEntry> entries;
    IEnumAssocHandlers *rawEnumeration = nullptr;
    if (FAILED(SHAssocEnumHandlers(extension.c_str(), ASSOC_FILTER_RECOMMENDED, &rawEnumeration)) || !rawEnumeration)
        return entries;
    const ComPtr<IEnumAssocHandlers> enumeration(rawEnumeration);
    for (;;) {
        IAssocHandler *rawHandler = nullptr;
        ULONG fetched = 0;
        // Fetches one handler at a time and stops at the first result other than S_OK, which ends
        // the enumeration as well as an error.
        if (enumeration->Next(1, &rawHandler, &fetched) != S_OK || fetched == 0 || !rawHandler)
            break;
        ComPtr<IAssocHandler> handler(rawHandler);
        // Both strings are freed at the end of each iteration, so they are copied into
        // std::wstring before that happens.
        CoTaskMemText name;
        CoTaskMemText displayName;
        if (FAILED(handler->GetName(&name.text)) || FAILED(handler->GetUIName(&displayName.text)) || !name.text ||
            !displayName.text)
            continue;
        // A handler lacking either name is skipped rather than listed with a blank.
        if (executablesOnly && !isExistingExecutable(name.text))
            continue;
        entries.push_back({name.text, displayName.text, std::move(handler)});
    }
    return entries;
}

// Hands a local file to a handler: the path becomes a shell item, the item becomes a data object,
// and the handler is invoked with it. Any failing step gives false.
bool invokeHandlerWithFile(IAssocHandler &handler, const std::wstring &path)
{
    IShellItem *rawItem = nullptr;
    if (FAILED(SHCreateItemFromParsingName(path.c_str(), nullptr, IID_IShellItem, reinterpret_cast<void **>(&rawItem))))
        return false;
    const ComPtr<IShellItem> item(rawItem);
    IDataObject *rawData = nullptr;
    if (FAILED(item->BindToHandler(nullptr, BHID_DataObject, IID_IDataObject, reinterpret_cast<void **>(&rawData))))
        return false;
    const ComPtr<IDataObject> data(rawData);
    return SUCCEEDED(handler.Invoke(data.get()));
}

// Gives false both when the template cannot be expanded with the target and when the process
// cannot be started.
bool expandAndLaunch(std::u16string_view commandTemplate, std::u16string_view target)
{
    const auto line = ExpandAssociationCommand(commandTemplate, target);
    return line && LaunchCommandLine(*line);
}

} // namespace

// MB_ERR_INVALID_CHARS makes malformed UTF-8 fail the size query, so such input gives an empty
// string. The second call fills a buffer of exactly the measured size.
std::wstring Utf8ToWide(const std::string &text)
{
    if (text.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0);
    if (size <= 0)
        return {};
    std::wstring wide(size, L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(),
                            size) != size)
        return {};
    return wide;
}

// Uses the same measure-then-convert pattern as Utf8ToWide. Flags of 0 let the conversion replace
// unpaired surrogates instead of failing.
std::string WideToUtf8(const std::wstring &text)
{
    if (text.empty())
        return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string utf8(size, '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr,
                            nullptr) != size)
        return {};
    return utf8;
}

// No application name is passed, so CreateProcessW takes the program from the line's first token.
// Quoting in the line therefore decides which file runs.
bool LaunchCommandLine(const std::u16string &commandLine)
{
    // CreateProcessW may write into its command line, so it gets a writable terminated copy rather
    // than a constant string.
    std::wstring buffer = wideOf(commandLine);
    buffer.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    // Both handles are closed at once: the child keeps running, nothing waits for it, and no
    // handle outlives the call.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// Reports the Windows product name from the registry, reading at most 512 bytes (256 UTF-16
// units).
std::optional<std::string> WindowsAppAssociations::deviceModel() const
{
    const auto name = readRegistryString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                                         L"ProductName", 512);
    if (!name)
        return std::nullopt;
    return WideToUtf8(*name);
}

// An invalid MIME type, an unknown extension and an extension without a friendly name all give
// none.
std::optional<std::string> WindowsAppAssociations::defaultAppName(const std::string &mime) const
{
    const auto extension = IsValidMimeType(mime) ? MimeToExtension(mime) : std::nullopt;
    const auto name = extension ? QueryAssociationString(ASSOCSTR_FRIENDLYAPPNAME, *extension) : std::nullopt;
    if (!name)
        return std::nullopt;
    return WideToUtf8(*name);
}

// True only when the extension has a default application with a friendly name but no "open"
// command line. Such an application can be reached only through the shell, which openWithDefault
// refuses for web links.
bool WindowsAppAssociations::defaultAppRefusesWebLinks(const std::string &mime) const
{
    const auto extension = IsValidMimeType(mime) ? MimeToExtension(mime) : std::nullopt;
    return extension && QueryAssociationString(ASSOCSTR_FRIENDLYAPPNAME, *extension) &&
           !QueryAssociationString(ASSOCSTR_COMMAND, *extension);
}

// With forLocalFile false, only executable handlers are listed, matching what openWith can launch
// for a web link.
std::vector<AssociatedApp> WindowsAppAssociations::listApps(const std::string &mime, bool forLocalFile) const
{
    std::vector<AssociatedApp> apps;
    const auto extension = IsValidMimeType(mime) ? MimeToExtension(mime) : std::nullopt;
    if (!extension)
        return apps;
    const std::wstring defaultName = QueryAssociationString(ASSOCSTR_FRIENDLYAPPNAME, *extension).value_or(L"");
    const std::wstring defaultExecutable = QueryAssociationString(ASSOCSTR_EXECUTABLE, *extension).value_or(L"");
    // Each listed name is the handler's identifier that openWith later matches exactly.
    for (const AssocHandlerEntry &entry : EnumerateAssocHandlers(*extension, !forLocalFile)) {
        // A handler counts as default when its display name equals the friendly name, or its
        // executable path equals the default executable ignoring case. The empty check keeps a
        // missing default executable from matching anything.
        const bool isDefault = entry.displayName == defaultName ||
                               (!defaultExecutable.empty() && equalsIgnoringCase(entry.name, defaultExecutable));
        apps.push_back({WideToUtf8(entry.name), WideToUtf8(entry.displayName), isDefault});
    }
    return apps;
}

// The target is parsed before any lookup, and an unparsable URL or an unknown extension gives
// false. The application is found again by enumeration, so only a currently recommended handler
// can be used.
bool WindowsAppAssociations::openWith(const std::string &mime, const std::string &appId, const std::string &url) const
{
    const auto target = ParseOpenTarget(url);
    const auto extension = IsValidMimeType(mime) && target ? MimeToExtension(mime) : std::nullopt;
    if (!extension)
        return false;
    const bool webLink = target->kind == OpenTarget::Kind::WebLink;
    const std::wstring id = Utf8ToWide(appId);
    // Filters the enumeration the same way listApps does for the same kind of target, so an
    // identifier listed for web links is also found here.
    for (const AssocHandlerEntry &entry : EnumerateAssocHandlers(*extension, webLink)) {
        if (entry.name != id)
            continue;
        // The handler's executable is quoted and given "%1" as its single argument, which
        // ExpandAssociationCommand replaces with the link. For example, C:\A\b.exe gives
        // "C:\A\b.exe" "%1".
        if (webLink)
            return expandAndLaunch(u"\"" + utf16Of(entry.name) + u"\" \"%1\"", target->text);
        // A local file is passed as an item to the handler, not on a command line.
        return invokeHandlerWithFile(*entry.handler, wideOf(target->text));
    }
    return false;
}

bool WindowsAppAssociations::openWithDefault(const std::string &mime, const std::string &url) const
{
    const auto target = ParseOpenTarget(url);
    const auto extension = IsValidMimeType(mime) && target ? MimeToExtension(mime) : std::nullopt;
    if (!extension)
        return false;
    // A registered "open" command is used for both kinds of target, with the target substituted
    // into it.
    if (const auto command = QueryAssociationString(ASSOCSTR_COMMAND, *extension))
        return expandAndLaunch(utf16Of(*command), target->text);
    // A web link never goes to a default application without a command.
    if (target->kind == OpenTarget::Kind::WebLink)
        return false;
    // ShellExecuteExW reads this string through lpFile, so it must stay alive until that call
    // returns.
    const std::wstring path = wideOf(target->text);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // SEE_MASK_CLASSNAME makes the extension's association decide, whatever the file's own
    // extension. NOASYNC waits for the shell to finish starting the handler, and FLAG_NO_UI
    // suppresses its error dialogs.
    info.fMask = SEE_MASK_CLASSNAME | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = path.c_str();
    info.lpClass = extension->c_str();
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&info) != FALSE;
}

} // namespace kestrova::desktop_open
