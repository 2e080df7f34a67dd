import QtQuick
import Kestrova

// The screen of a route whose feature is not here yet: its title and route.
Item {
    id: root

    property var route: null

    objectName: "placeholder-screen"

    Rectangle {
        anchors.fill: parent
        color: ThemeContext.canvas
    }

    EmptyState {
        anchors.fill: parent
        icon: "construction"
        title: root.route ? root.route.title : ""
        message: root.route ? root.route.name + " · " + root.route.path : ""
        comingSoon: true
    }
}
