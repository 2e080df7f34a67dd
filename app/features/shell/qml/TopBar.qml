import QtQuick
import QtQuick.Layouts
import Kestrova
import Kestrova.Features

// Above the branch content: back (when there is a page to go back to),
// search, the notification bell and the connection chip.
Item {
    id: root

    property ShellController shell
    property bool canGoBack: false

    signal backRequested()
    signal searchRequested()

    objectName: "shell-top-bar"
    implicitHeight: 64

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 24
        spacing: 8

        AppIconButton {
            objectName: "top-bar-back"
            visible: root.canGoBack
            iconName: "arrow_back"
            tooltip: "Back"
            onClicked: root.backRequested()
        }
        Item { Layout.fillWidth: true }
        AppIconButton {
            objectName: "top-bar-search"
            iconName: "search"
            tooltip: "Search"
            onClicked: root.searchRequested()
        }
        NotificationBell {}
        Item { Layout.preferredWidth: 4 }
        StatusChip {
            objectName: "connection-chip"
            label: root.shell ? root.shell.chipLabel : ""
            tone: root.shell && root.shell.chipTone !== "" ? root.shell.chipTone : "neutral"
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: ThemeContext.colors.outlineVariant
    }
}
