import QtQuick
import Kestrova
import Kestrova.Features

// The file browser's app-wide notices, as snack bars over whatever is shown.
Item {
    id: root

    anchors.fill: parent

    FilesNoticeSource {
        onNotice: text => snackBar.show(text)
    }

    AppSnackBar {
        id: snackBar
        objectName: "files-notice"
    }
}
