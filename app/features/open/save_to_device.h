#pragma once

#include "core/api/file_entry.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

namespace kestrova {

// Saves a NAS file to this computer, into a folder the person picks over the
// asking screen `context`; from the NAS `nasId` when given, else the active one.
using SaveToDevice = std::function<QCoro::Task<>(QObject *context, FileEntry entry, std::optional<QString> nasId)>;

extern const Provider<SaveToDevice> saveToDeviceProvider;

} // namespace kestrova
