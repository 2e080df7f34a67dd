import QtQuick
import Kestrova
import Kestrova.Features

// "/open/local/<token>": hands the files of the token's batch to the viewers
// at once, or says that the file is no longer open.
Item {
    id: root

    property var route: null

    objectName: "local-open-screen"

    LocalOpenController {
        id: controller
        token: root.route ? root.route.params.token : ""
    }

    Rectangle {
        anchors.fill: parent
        color: ThemeContext.canvas
    }

    AppLoadingIndicator {
        objectName: "local-open-loading"
        anchors.centerIn: parent
        visible: controller.hasFiles
    }

    EmptyState {
        objectName: "local-open-gone"
        anchors.fill: parent
        visible: !controller.hasFiles
        icon: "insert_drive_file"
        title: "This file is no longer open"
        action: Component {
            PrimaryButton {
                objectName: "local-open-home"
                text: "Go to Home"
                onClicked: controller.goHome()
            }
        }
    }

    // Once the router has settled on this page.
    Component.onCompleted: Qt.callLater(function () {
        if (controller.hasFiles)
            controller.open()
    })
}
