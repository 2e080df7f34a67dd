/*
 * Provides SaveToDevice as a function that asks for a folder and then has the download service
 * save the file there. The asking screen is held through a QPointer. If that screen is gone once
 * the folder has been picked, nothing is saved. If it is gone once the save has finished, the
 * confirmation is not shown.
 */
#include "features/open/save_to_device.h"

#include "core/files/files_providers.h"
#include "features/open/open_prompts.h"

#include <QPointer>

#include <stdexcept>

namespace kestrova {
namespace {

QCoro::Task<> saveIntoPickedFolder(DownloadService &downloads, OpenPrompts &prompts, QPointer<QObject> context,
                                   FileEntry entry, std::optional<QString> nasId)
{
    // Their content is sealed; saving it would leave an unreadable file.
    if (entry.encrypted())
        throw std::runtime_error("encrypted files are saved through the encryption session");
    // Thrown before any prompt, so no folder picker appears for an encrypted file.
    auto picking = prompts.pickSaveFolder(context);
    const std::optional<QString> folder = co_await std::move(picking);
    // A cancelled pick ends quietly, and so does a screen closed while the picker was open.
    if (!folder || !context)
        co_return;
    auto saving = downloads.saveToDevice(entry, *folder, std::move(nasId));
    const QString saved = co_await std::move(saving);
    // The file is already saved at this point; a closed screen skips only the message.
    if (context)
        prompts.showSaved(context, saved);
}

} // namespace

const Provider<SaveToDevice> saveToDeviceProvider{"saveToDevice", [](Container &c) {
    DownloadService &downloads = c.read(downloadServiceProvider);
    OpenPrompts &prompts = c.read(openPromptsProvider);
    return std::make_unique<SaveToDevice>([&downloads, &prompts](QObject *context, FileEntry entry,
                                                                 std::optional<QString> nasId) {
        return saveIntoPickedFolder(downloads, prompts, context, std::move(entry), std::move(nasId));
    });
}};

} // namespace kestrova
