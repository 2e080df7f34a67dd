import QtQuick
import Kestrova

// The page of a location that cannot be shown.
Item {
    id: root

    property var route: null

    objectName: "route-error-screen"

    Rectangle {
        anchors.fill: parent
        color: ThemeContext.canvas
    }

    EmptyState {
        anchors.fill: parent
        icon: "error_outline"
        title: root.route ? root.route.error : ""
        message: root.route ? root.route.location : ""
        action: Component {
            PrimaryButton {
                objectName: "route-error-home"
                text: "Go home"
                onClicked: AppRouter.go("/")
            }
        }
    }
}
