#pragma once

#include "core/files/device_saver.h"
#include "core/files/download_service.h"
#include "core/files/drive_browse_cache.h"
#include "core/files/files_repository.h"
#include "core/files/upload_gate.h"
#include "core/files/uploader.h"
#include "platform/state/container.h"

namespace kestrova {

// One upload gate and one uploader per NAS device id, for the life of the
// container (so a piece size learned from a NAS stays).
extern const Family<UploadGate, QString> nasUploadGateProvider;
extern const Family<Uploader, QString> nasUploaderProvider;
// The uploader of the active NAS (of the empty id when there is none).
Uploader &activeUploader(Container &container);

extern const Provider<FilesRepository> filesRepositoryProvider;
extern const Provider<DownloadService> downloadServiceProvider;
extern const Provider<DeviceSaver> deviceSaverProvider;
// The save of a NAS file that the screens' "save" actions and the open
// dispatcher's fallback call: DeviceSaver::saveEntryToDevice.
extern const Provider<SaveToDevice> saveToDeviceProvider;
extern const Provider<DriveBrowseCache> driveBrowseCacheProvider;

} // namespace kestrova
