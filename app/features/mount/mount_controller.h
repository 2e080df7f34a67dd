#pragma once

#include "platform/state/container.h"

#include <QCoroTask>
#include <QStringList>

#include <functional>

namespace kestrova {

// Mounting the NAS drives on this computer, as the rest of the application
// starts it. Until mounting over WebDAV exists nothing is ever mounted.
class MountController {
public:
    virtual ~MountController() = default;

    // Mounts the drives that should be mounted; `explicitRequest` when the
    // person asked for it rather than the application coming back.
    virtual QCoro::Task<> ensureMounted(bool explicitRequest) = 0;
    // Unmounts what this application mounted; with `forgetCredentials` the
    // NAS and this computer also forget the mount credentials.
    virtual QCoro::Task<> unmountAll(bool forgetCredentials) = 0;
};

extern const Provider<MountController> mountControllerProvider;

// Asks the person before drives are mounted automatically, given the NAS
// names: true to mount. The default answers false; program start puts the
// mount prompt in its place.
using MountAskPrompt = std::function<QCoro::Task<bool>(QStringList names)>;
extern const Provider<MountAskPrompt> mountAskPromptProvider;

} // namespace kestrova
