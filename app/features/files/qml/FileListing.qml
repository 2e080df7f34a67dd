import QtQuick
import QtQuick.Templates as T
import Kestrova
import Kestrova.Features

// The folder body of both layouts: the failure panels, the loading and empty
// states, or the banners over the list or grid of entries with its paging
// row. In the wide layout a tap selects and a double tap opens; in the narrow
// one a tap opens (toggles in selection mode) and a long press selects.
Item {
    id: root

    required property FilesScreenController controller
    property bool wide: true

    signal openEntry(string id)
    signal contextMenu(string id, Item item, real x, real y)
    // The narrow layout's rows have a menu button outside selection mode.
    signal entryMenu(string id, string name, Item button)
    signal reopen()
    signal backToDrives()

    readonly property bool hasError: controller.error !== ""
    readonly property bool readOnly: !controller.canWrite && !controller.driveGone && !controller.accessDenied
    readonly property bool showsListing: !hasError && controller.entryCount > 0
    readonly property Flickable listing: !showsListing ? null
                                         : controller.viewMode === "grid" ? grid : list

    function tapEntry(id) {
        if (controller.selectionMode)
            controller.toggleSelected(id)
        else if (wide)
            controller.selectOnly(id)
        else
            openEntry(id)
    }

    // Near the end of the listing the next page is asked for; repeats are ignored.
    function pageIfNearEnd(view) {
        if (controller.folderHasMore && view.contentY + view.height >= view.contentHeight - 240)
            controller.loadMore()
    }

    component FailurePanel: Column {
        id: failure
        property string icon
        property string actionKey
        property string actionLabel: "Retry"
        property bool showsAction: true
        signal action()

        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 12

        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: failure.icon
            size: 40
            color: ThemeContext.colors.error
        }
        AppText {
            objectName: "files-error"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: ThemeContext.colors.error
            text: root.controller.error
        }
        AppTextButton {
            objectName: failure.actionKey
            anchors.horizontalCenter: parent.horizontalCenter
            visible: failure.showsAction
            text: failure.actionLabel
            onClicked: failure.action()
        }
    }

    // The failures, each with its own way on.
    Loader {
        anchors.fill: parent
        active: root.hasError
        sourceComponent: root.controller.driveGone ? goneDrive
                       : root.controller.driveSlow ? slowDrive
                       : root.controller.accessDenied ? deniedFolder : otherFailure
    }
    Component {
        id: goneDrive
        Item {
            FailurePanel {
                icon: "usb_off"
                actionKey: "files-gone-back-to-drives"
                actionLabel: "Back to drives"
                onAction: root.backToDrives()
            }
        }
    }
    Component {
        id: slowDrive
        Item {
            FailurePanel {
                icon: "hourglass_empty"
                actionKey: "files-slow-retry"
                actionLabel: "Try again"
                onAction: root.reopen()
            }
        }
    }
    Component {
        id: deniedFolder
        Item {
            FailurePanel {
                icon: "lock"
                actionKey: "files-denied-retry"
                onAction: root.reopen()
            }
        }
    }
    Component {
        id: otherFailure
        Item {
            FailurePanel {
                icon: "cloud_off"
                actionKey: "files-retry"
                onAction: root.reopen()
            }
        }
    }

    AppLoadingIndicator {
        objectName: "files-loading"
        anchors.centerIn: parent
        visible: !root.hasError && root.controller.isLoading && root.controller.entryCount === 0
    }

    EmptyState {
        objectName: "files-empty"
        anchors.fill: parent
        visible: !root.hasError && !root.controller.isLoading && root.controller.entryCount === 0
        icon: "folder_open"
        title: "No files yet"
        message: root.controller.atDriveRoot
                 ? "Files you upload to " + (root.controller.driveName || "this drive") + " will appear here."
                 : "This folder is empty."
    }

    Column {
        id: banners
        width: parent.width
        visible: root.showsListing

        StatusBanner {
            objectName: "files-offline-banner"
            width: parent.width
            visible: root.controller.offline
            icon: "wifi_off"
            tone: "danger"
            message: "NAS is offline — showing last-known files."
        }
        Item {
            width: parent.width
            height: root.readOnly ? readOnlyBanner.height + 16 : 0
            visible: root.readOnly

            AppCard {
                id: readOnlyBanner
                objectName: "files-read-only-banner"
                x: 12
                y: 12
                width: parent.width - 24

                AppIcon {
                    id: lockIcon
                    name: "lock"
                    size: 24
                    color: ThemeContext.status.warning
                }
                AppText {
                    anchors.left: lockIcon.right
                    anchors.leftMargin: 12
                    anchors.right: parent.right
                    anchors.verticalCenter: lockIcon.verticalCenter
                    role: "bodySmall"
                    wrapMode: Text.Wrap
                    text: "This folder is read-only. Upload, paste, rename, and delete are disabled."
                }
            }
        }
    }

    // The row after the last entry while more pages may follow.
    component PagingRow: Item {
        required property Item view
        width: view.width
        height: root.controller.folderHasMore ? 56 : 0

        AppLoadingIndicator {
            objectName: "files-more-loading"
            anchors.centerIn: parent
            visible: root.controller.folderHasMore
            size: 24
        }
    }

    ListView {
        id: list
        objectName: "files-list"
        anchors.top: banners.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: root.showsListing && root.controller.viewMode === "list"
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: true
        model: visible ? root.controller.entries : null
        footer: PagingRow { view: list }
        onContentYChanged: root.pageIfNearEnd(list)
        T.ScrollBar.vertical: AppScrollBar {}

        // The model gives each row's look ready made and the view sets it
        // straight into the row: a row coming into view runs no script, and a
        // reused one keeps its items.
        delegate: FileTile {
            id: tile
            required property string entryId
            required entry
            required name
            required subtitle
            required glyph
            required kindColor
            required previewKind
            required encrypted
            required selected
            objectName: "entry-" + entryId
            width: ListView.view.width
            selectionMode: root.controller.selectionMode
            trailing: root.wide || root.controller.selectionMode ? null : entryMenuButton
            onTapped: root.tapEntry(entryId)
            onDoubleTapped: if (root.wide) root.openEntry(entryId)
            onLongPressed: if (!root.wide) root.controller.enterSelectionMode(entryId)

            TapHandler {
                acceptedButtons: Qt.RightButton
                enabled: root.wide
                onTapped: point => root.contextMenu(tile.entryId, tile, point.position.x, point.position.y)
            }

            Component {
                id: entryMenuButton
                AppIconButton {
                    id: menuButton
                    objectName: "entry-menu-" + tile.entryId
                    iconName: "more_vert"
                    onClicked: root.entryMenu(tile.entryId, tile.name, menuButton)
                }
            }
        }
    }

    GridView {
        id: grid
        objectName: "files-grid"
        readonly property int columns: root.wide ? 6 : 4
        anchors.top: banners.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        visible: root.showsListing && root.controller.viewMode === "grid"
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: true
        cellWidth: Math.floor(width / columns)
        cellHeight: cellWidth + 24
        model: visible ? root.controller.entries : null
        footer: PagingRow { view: grid }
        onContentYChanged: root.pageIfNearEnd(grid)
        T.ScrollBar.vertical: AppScrollBar {}

        delegate: Item {
            id: cell
            required property fileEntry entry
            required property string entryId
            required property bool selected
            required property string name
            required property string glyph
            required property color kindColor
            required property string previewKind
            required property bool encrypted
            width: grid.cellWidth
            height: grid.cellHeight

            FileGridTile {
                objectName: "entry-" + cell.entryId
                anchors.fill: parent
                anchors.margins: 6
                entry: cell.entry
                selected: cell.selected
                name: cell.name
                glyph: cell.glyph
                kindColor: cell.kindColor
                previewKind: cell.previewKind
                encrypted: cell.encrypted
                onTapped: root.tapEntry(cell.entryId)
                onDoubleTapped: if (root.wide) root.openEntry(cell.entryId)
                onPressAndHold: if (!root.wide) root.controller.enterSelectionMode(cell.entryId)

                TapHandler {
                    acceptedButtons: Qt.RightButton
                    enabled: root.wide
                    onTapped: point => root.contextMenu(cell.entryId, cell, point.position.x, point.position.y)
                }
            }
        }
    }
}
