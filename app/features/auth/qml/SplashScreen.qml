import QtQuick
import Kestrova

// Shown while the sign-in state is still being worked out: the logo alone,
// over whatever the window shows behind it.
Item {
    property var route: null

    objectName: "splash-screen"

    Image {
        objectName: "splash-logo"
        anchors.centerIn: parent
        height: 96
        fillMode: Image.PreserveAspectFit
        source: "qrc:/assets/images/icon.png"
    }
}
