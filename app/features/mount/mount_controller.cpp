/*
 * Registers the default mount services: a controller whose mount and unmount finish at once
 * without doing anything, and a prompt that always answers no.
 */
#include "features/mount/mount_controller.h"

namespace kestrova {
namespace {

class NothingMounted final : public MountController {
public:
    QCoro::Task<> ensureMounted(bool) override { co_return; }
    QCoro::Task<> unmountAll(bool) override { co_return; }
};

QCoro::Task<bool> declineMounting(QStringList)
{
    // The names are ignored; answering false keeps automatic mounting from going ahead.
    co_return false;
}

} // namespace

const Provider<MountController> mountControllerProvider{
    "mountController", [](Container &) -> std::unique_ptr<MountController> { return std::make_unique<NothingMounted>(); }};

const Provider<MountAskPrompt> mountAskPromptProvider{
    "mountAskPrompt", [](Container &) { return std::make_unique<MountAskPrompt>(declineMounting); }};

} // namespace kestrova
