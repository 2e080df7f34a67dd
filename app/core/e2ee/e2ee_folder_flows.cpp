/*
 * Supplies the folder flows used while no encryption session exists. Listings pass through
 * untouched, and creating or renaming encrypted items fails with E2eeLockedException. It also
 * turns a failed folder creation into a sentence, with one NAS code singled out.
 */
#include "core/e2ee/e2ee_folder_flows.h"

#include "core/api/api_exception.h"

namespace kestrova {
namespace {

// No encryption session on this device: names stay sealed.
class LockedFolderFlows final : public E2eeFolderFlows {
public:
    QCoro::Task<QList<FileEntry>> decorateE2EEEntries(std::optional<FileEntry>, QList<FileEntry> entries) override
    {
        co_return entries;
    }
    QCoro::Task<FileEntry> createEncryptedFolder(FileEntry, QString) override
    {
        locked();
        // Never reached. The co_return makes the body a coroutine, so the throw above surfaces
        // when the caller awaits the task.
        co_return FileEntry{};
    }
    QCoro::Task<> renameEncrypted(FileEntry, qint64, QString) override
    {
        locked();
        co_return;
    }

private:
    [[noreturn]] static void locked() { throw E2eeLockedException(); }
};

} // namespace

// Each container builds the locked flows.
const Provider<E2eeFolderFlows> e2eeFolderFlowsProvider{
    "e2eeFolderFlows", [](Container &) { return std::make_unique<LockedFolderFlows>(); }};

QString e2eeCreateErrorMessage(std::exception_ptr error)
{
    const QString generic = QStringLiteral("Could not create the encrypted folder");
    if (!error)
        return generic;
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &refusal) {
        // Only this refusal gets its own sentence; every other NAS code, like any non-API error,
        // gets the generic one.
        if (refusal.code() == QLatin1String("PERMISSION_E2EE_ANCESTOR_SHARED"))
            return QStringLiteral("This location is inside a folder that is shared with others. Remove that share "
                                  "or link first, then create the encrypted folder.");
        return generic;
    } catch (...) {
        return generic;
    }
}

} // namespace kestrova
