import QtQuick
import QtQuick.Layouts
import Kestrova
import Kestrova.Features

// The wide layout's navigation: the application icon, one tile per branch
// (and the admin panel's for a NAS the user administers), the storage of the
// NAS selected on the dashboard, and the account footer with its menu.
Rectangle {
    id: root

    property ShellController shell
    property int currentBranch: 0
    property bool expanded: true

    signal branchSelected(int branch)

    readonly property var entries: [
        { label: "Dashboard", icon: "dashboard" },
        { label: "Files", icon: "folder" },
        { label: "Media", icon: "play_circle" },
        { label: "Shared", icon: "folder_shared" },
        { label: "Trash", icon: "delete" },
        { label: "Settings", icon: "settings" }
    ]

    objectName: "shell-sidebar"
    color: ThemeContext.gradients.sidebar.top
    clip: true

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: ThemeContext.colors.outlineVariant
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        anchors.topMargin: 20
        spacing: 8

        Image {
            objectName: "sidebar-app-icon"
            Layout.alignment: root.expanded ? Qt.AlignLeft : Qt.AlignHCenter
            Layout.leftMargin: root.expanded ? 8 : 0
            Layout.preferredWidth: root.expanded ? 28 : 32
            Layout.preferredHeight: Layout.preferredWidth
            Layout.bottomMargin: 16
            source: "qrc:/assets/images/icon.png"
            sourceSize: Qt.size(64, 64)
            smooth: true
            mipmap: true
        }

        ListView {
            objectName: "sidebar-tiles"
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 4
            clip: true
            model: root.entries
            delegate: NavigationTile {
                required property int index
                required property var modelData
                objectName: "nav-tile-" + index
                width: ListView.view.width
                iconName: modelData.icon
                label: modelData.label
                expanded: root.expanded
                selected: index === root.currentBranch
                onClicked: root.branchSelected(index)
            }
            footer: NavigationTile {
                objectName: "nav-tile-admin"
                width: ListView.view.width
                visible: root.shell !== null && root.shell.adminPanelShown
                height: visible ? implicitHeight : 0
                iconName: "admin_panel_settings"
                label: "Admin panel"
                expanded: root.expanded
                onClicked: AppRouter.push("/settings/admin")
            }
        }

        ColumnLayout {
            objectName: "sidebar-storage"
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.bottomMargin: 8
            visible: root.expanded && root.shell !== null && root.shell.storageShown
            spacing: 8

            AppText {
                role: "labelMedium"
                color: ThemeContext.colors.onSurfaceVariant
                text: "Storage"
            }
            AppProgressBar {
                objectName: "sidebar-storage-bar"
                Layout.fillWidth: true
                tone: "neutral"
                value: root.shell ? root.shell.storageUse : 0
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: ThemeContext.colors.outlineVariant
        }

        RowLayout {
            objectName: "sidebar-account"
            Layout.fillWidth: true
            Layout.alignment: root.expanded ? Qt.AlignLeft : Qt.AlignHCenter
            spacing: 12

            AvatarMenu {
                objectName: "account-avatar"
                displayName: root.shell ? root.shell.displayName : ""
                items: [
                    { label: "Profile", icon: "person", onTap: () => AppRouter.push("/settings/profile") },
                    { label: "Toggle theme", icon: "brightness_6", onTap: () => ThemeContext.toggleMode() },
                    { label: "Log out", icon: "logout", onTap: () => root.shell.logOut() }
                ]
            }
            AppText {
                objectName: "account-name"
                Layout.fillWidth: true
                visible: root.expanded
                role: "labelLarge"
                text: root.shell ? root.shell.displayName : ""
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
}
