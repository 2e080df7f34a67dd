/*
 * Default sharing hooks used until a sharing feature replaces them: each operation does nothing,
 * restores report failure, reload finishes at once, and sharing is never offered.
 */
#include "features/files/files_sharing_hooks.h"

namespace kestrova {
namespace {

class NoSharingHooks final : public FilesSharingHooks {
public:
    void moveToTrash(const FileEntry &, const QString &) override {}
    QCoro::Task<bool> restoreDeleted(QStringList) override { co_return false; }
    void discardLocalTrash(const QStringList &) override {}
    QCoro::Task<> reload() override { co_return; }
    bool mayShare() const override { return false; }
    void showShareDialog(QObject *, const QString &, const QString &, bool) override {}
    void showShareWithUserDialog(QObject *, const QString &, const QString &) override {}
};

} // namespace

// The container creates these hooks through this factory, keyed "filesSharingHooks".
const Provider<FilesSharingHooks> filesSharingHooksProvider{
    "filesSharingHooks", [](Container &) { return std::make_unique<NoSharingHooks>(); }};

} // namespace kestrova
