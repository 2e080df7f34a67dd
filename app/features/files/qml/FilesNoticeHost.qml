import QtQuick
import Kestrova
import Kestrova.Features

// The file browser's app-wide notices, each a snack bar of the window.
Item {
    id: root

    FilesNoticeSource {
        onNotice: text => SnackBars.hostOf(root).show(text)
    }
}
