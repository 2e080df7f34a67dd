import QtQuick
import Kestrova
import Kestrova.Features

// The top row of the wide files layout: the actions on the folder (compact
// icon buttons under 480 px) and the options menu, or, in selection mode, the
// selection bar with what can be done to the selected entries.
Item {
    id: root

    required property FilesScreenController controller
    // Only the options menu (the narrow layout's app bar).
    property bool optionsOnly: false

    signal upload()
    signal newFolder()
    signal deleteSelection()

    readonly property bool compact: width < 480
    readonly property bool offersChanges: !optionsOnly && controller.canWrite

    implicitHeight: 56

    function openOptions() {
        const c = controller
        const arrow = c.sortAscending ? "  ↑" : "  ↓"
        const sortEntry = (field, label, icon) => ({
            label: label + (c.sortField === field ? arrow : ""),
            icon: icon,
            key: "files-sort-" + field,
            action: () => c.setSort(field)
        })
        options.entries = [
            { label: c.viewMode === "list" ? "Grid view" : "List view",
              icon: c.viewMode === "list" ? "grid_view" : "view_list",
              key: "files-view-toggle", action: () => c.toggleViewMode() },
            { label: c.showHidden ? "Hide hidden files" : "Show hidden files",
              icon: c.showHidden ? "visibility_off" : "visibility",
              key: "files-hidden-toggle", action: () => c.toggleShowHidden() },
            sortEntry("name", "Name", "sort_by_alpha"),
            sortEntry("date", "Date", "schedule"),
            sortEntry("size", "Size", "straighten"),
            sortEntry("type", "Type", "category")
        ]
        options.popup(optionsButton, 0, optionsButton.height)
    }

    AppMenu {
        id: options
        objectName: "files-options-menu"
    }

    Row {
        objectName: "files-toolbar"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        visible: !root.controller.selectionMode
        spacing: 8

        // Compact: icon buttons with tooltips.
        AppIconButton {
            objectName: "files-paste-wide"
            visible: root.compact && root.offersChanges && root.controller.hasClipboard
            iconName: "content_paste"
            tooltip: "Paste"
            onClicked: root.controller.paste()
        }
        AppIconButton {
            objectName: "files-upload-wide"
            visible: root.compact && root.offersChanges
            iconName: "upload"
            tooltip: "Upload"
            onClicked: root.upload()
        }
        AppIconButton {
            objectName: "files-new-folder-compact"
            visible: root.compact && root.offersChanges
            iconName: "create_new_folder"
            tooltip: "New folder"
            onClicked: root.newFolder()
        }
        // Wide: labelled buttons.
        SecondaryButton {
            objectName: "files-paste-wide"
            visible: !root.compact && root.offersChanges && root.controller.hasClipboard
            iconName: "content_paste"
            text: "Paste"
            onClicked: root.controller.paste()
        }
        PrimaryButton {
            objectName: "files-upload-wide"
            visible: !root.compact && root.offersChanges
            iconName: "upload"
            text: "Upload"
            onClicked: root.upload()
        }
        SecondaryButton {
            objectName: "files-new-folder-wide"
            visible: !root.compact && root.offersChanges
            iconName: "create_new_folder"
            text: "New folder"
            onClicked: root.newFolder()
        }
        AppIconButton {
            id: optionsButton
            objectName: "files-options"
            iconName: "more_vert"
            tooltip: "View and sort"
            onClicked: root.openOptions()
        }
    }

    Row {
        objectName: "files-selection-bar"
        anchors.fill: parent
        visible: root.controller.selectionMode
        spacing: 8

        AppIconButton {
            objectName: "batch-clear"
            anchors.verticalCenter: parent.verticalCenter
            iconName: "close"
            onClicked: root.controller.clearSelection()
        }
        AppText {
            objectName: "files-selection-count"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 48 - actions.width - 16
            role: "titleMedium"
            elide: Text.ElideRight
            text: root.controller.selection.length + " selected"
        }
        Row {
            id: actions
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            AppIconButton {
                objectName: "batch-copy"
                iconName: "content_copy"
                onClicked: root.controller.copy(root.controller.selection)
            }
            AppIconButton {
                objectName: "batch-cut"
                visible: root.controller.canWrite
                iconName: "content_cut"
                onClicked: root.controller.cut(root.controller.selection)
            }
            AppIconButton {
                objectName: "batch-delete"
                visible: root.controller.canTrash
                iconName: "delete"
                onClicked: root.deleteSelection()
            }
        }
    }
}
