import QtQuick
import Kestrova
import Kestrova.Features

// One drive of a NAS, one folder at a time. The wide layout (desktop windows)
// has the toolbar or selection bar, the breadcrumbs, the folder in a panel
// that takes dropped files, the upload panel over its corner and the details
// of the one selected entry beside it; the narrow layout has an app bar, the
// folder, the upload summary and the floating add buttons.
Item {
    id: root

    property var route: null

    objectName: "files-screen"

    readonly property bool wide: ResponsiveContext.isDesktop(Window.width > 0 ? Window.width : width)
    // The route's inputs: a drive (with the label passed along and another
    // NAS's id), or a folder link.
    readonly property bool folderLink: route !== null && route.params.driveId === undefined
    readonly property string driveId: route && !folderLink ? route.params.driveId : ""
    readonly property string driveLabel: !route ? "" : folderLink ? "Files"
                                         : route.extra ? String(route.extra) : "Drive"
    readonly property string nasId: route && !folderLink && route.query.nas ? route.query.nas : ""
    readonly property string initialFolderId: route && folderLink && route.query.id ? route.query.id : ""
    readonly property string openingKey: [driveId, nasId, initialFolderId].join("\n")

    // The opening runs after the current frame, so a deep link opens at its folder.
    function reopen() {
        Qt.callLater(() => files.openDrive(root.driveId, root.driveLabel, root.nasId, root.initialFolderId))
    }
    onOpeningKeyChanged: if (route) reopen()

    function openEntry(id) {
        files.openEntry(id)
    }

    // The window's snack bars, which outlive this screen.
    function snackBars() {
        return SnackBars.hostOf(root)
    }

    // The screen's own messages replace the ones on screen.
    function tell(text) {
        snackBars().showAlone(text)
    }

    function pickAndUpload() {
        if (!files.canWrite)
            return
        Pickers.pickFiles(root).then(paths => files.uploadLocalFiles(paths.map(path => ({ path: path }))))
    }

    // A normal or an encrypted folder; inside an encrypted folder only the latter.
    function createFolder() {
        if (!files.canWrite) {
            root.tell("This folder is read-only, so nothing can be added here.")
            return
        }
        if (files.inEncryptedFolder) {
            files.prepareEncryptedFolder()
            return
        }
        Modals.showChoiceSheet(root, [
            { value: "normal", icon: "folder", title: "Normal folder", key: "new-folder-normal", enabled: true,
              subtitle: "A regular folder on your NAS. Shows up on the drive, in Explorer/Finder over the network, "
                        + "and in shares and backups." },
            { value: "encrypted", icon: "lock", trailing: "lock", title: "Encrypted folder",
              key: "new-folder-encrypted", enabled: true,
              subtitle: "Only you can open it, with your encryption passphrase. Kept in Kestrova's protected store "
                        + "— not as a normal folder on the drive, so it will not appear in Explorer/Finder, drive "
                        + "mounts, shares, search or the gallery." }
        ], "New folder").then(kind => {
            if (kind === "encrypted") {
                files.prepareEncryptedFolder()
            } else if (kind === "normal") {
                nameDialog.newFolder(root, "New folder").then(name => {
                    if (name)
                        files.createFolder(name)
                })
            }
        })
    }

    function renameEntry(id, name) {
        nameDialog.rename(root, name).then(newName => {
            if (newName)
                files.rename(id, newName)
        })
    }

    // The snack bar of an earlier delete closes first, which ends its undo.
    function deleteEntries(ids) {
        snackBars().clear()
        files.deleteWithUndo(ids)
    }

    // The items of both entry menus: each value's icon and what it does to
    // entry `id`. The menus choose the values, their order and their labels.
    function entryMenuItems(id, name) {
        const does = {
            "open": ["open_in_new", () => root.openEntry(id)],
            "open-with": ["apps", () => files.openWith(id)],
            "download": ["download", () => files.saveToDevice(id)],
            "rename": ["edit", () => root.renameEntry(id, name)],
            "copy": ["content_copy", () => files.copy([id])],
            "cut": ["content_cut", () => files.cut([id])],
            "share": ["share", () => files.shareLink(id)],
            "share-link": ["share", () => files.shareLink(id)],
            "share-user": ["people", () => files.shareWithUser(id)],
            "versions": ["history", () => files.selectOnly(id)],
            "delete": ["delete", () => root.deleteEntries([id])],
            "use-as-logo": ["storefront", () => files.useAsLogo(id, root.snackBars())],
            "properties": ["info", () => root.showProperties(id)]
        }
        return (value, label) => ({ label: label, icon: does[value][0], key: "menu-" + value,
                                    destructive: value === "delete", action: does[value][1] })
    }

    // The context menu of one entry (wide layout); the capabilities are the folder's.
    function showContextMenu(id, item, x, y) {
        const folder = files.isFolder(id)
        const menuItem = entryMenuItems(id, item.entry ? item.entry.name : "")
        const entries = [menuItem("open", "Open")]
        if (!folder)
            entries.push(menuItem("open-with", "Open with…"))
        if (files.canWrite)
            entries.push(menuItem("rename", "Rename"))
        entries.push(menuItem("copy", "Copy"))
        if (files.canWrite)
            entries.push(menuItem("cut", "Cut"))
        if (files.canShare && folder)
            entries.push(menuItem("share-link", "Share link…"), menuItem("share-user", "Share with user…"))
        else if (files.canShare)
            entries.push(menuItem("share", "Share…"))
        if (files.canUseAsLogo(id))
            entries.push(menuItem("use-as-logo", "Use as studio logo"))
        if (files.canVersion)
            entries.push(menuItem("versions", "Versions"))
        if (files.canTrash)
            entries.push(menuItem("delete", "Delete"))
        entries.push(menuItem("properties", "Properties"))
        contextMenu.entries = entries
        const at = item.mapToItem(root, x, y)
        contextMenu.popup(root, at.x, at.y)
    }

    // The entry menu of a row of the narrow layout, under its button.
    function showEntryMenu(id, name, button) {
        const folder = files.isFolder(id)
        const menuItem = entryMenuItems(id, name)
        const entries = []
        if (files.canShare) {
            entries.push(menuItem("share-link", "Share link"))
            if (folder)
                entries.push(menuItem("share-user", "Share with user"))
        }
        if (!folder)
            entries.push(menuItem("open-with", "Open with…"))
        entries.push(menuItem("download", "Download"), menuItem("copy", "Copy"))
        if (files.canWrite)
            entries.push(menuItem("rename", "Rename"), menuItem("cut", "Cut"))
        if (files.canTrash)
            entries.push(menuItem("delete", "Delete"))
        if (files.canUseAsLogo(id))
            entries.push(menuItem("use-as-logo", "Use as studio logo"))
        entries.push(menuItem("properties", "Properties"))
        contextMenu.entries = entries
        const at = button.mapToItem(root, 0, button.height)
        contextMenu.popup(root, at.x, at.y)
    }

    function showProperties(id) {
        Modals.showAppModal(root, propertiesBody, "Properties", { payload: files.propertiesOf(id) })
    }

    Component.onCompleted: if (route) reopen()

    FilesScreenController {
        id: files
        onMessage: text => root.tell(text)
        onDeleted: text => {
            const snackBars = root.snackBars()
            snackBars.showWithAction(text, "Undo", () => files.undoDelete(snackBars), () => files.endDeleteUndo(), root)
        }
        onEncryptedFolderNameWanted: nameDialog.newFolder(root, "New encrypted folder").then(name => {
            if (name)
                files.createEncryptedFolder(name)
        })
    }

    NameDialog {
        id: nameDialog
    }

    Component {
        id: propertiesBody
        Column {
            property var modal
            objectName: "files-properties"
            width: 320
            spacing: 12
            Repeater {
                model: modal ? modal.payload : []
                Column {
                    required property var modelData
                    width: parent.width
                    AppText {
                        role: "labelMedium"
                        color: ThemeContext.colors.onSurfaceVariant
                        text: modelData.label
                    }
                    AppText {
                        width: parent.width
                        role: "bodyMedium"
                        wrapMode: Text.Wrap
                        text: modelData.value
                    }
                }
            }
        }
    }

    AppMenu {
        id: contextMenu
        objectName: "files-context-menu"
    }

    Rectangle {
        anchors.fill: parent
        color: ThemeContext.canvas
    }

    // The path, with "View only" after it on another NAS.
    component CrumbRow: Flickable {
        height: 40
        contentWidth: crumbRow.implicitWidth
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Row {
            id: crumbRow
            height: parent.height
            spacing: 12

            Breadcrumbs {
                objectName: "files-breadcrumbs"
                anchors.verticalCenter: parent.verticalCenter
                crumbs: files.crumbs
                onTap: id => files.openFolder(id)
            }
            AppText {
                objectName: "files-view-only"
                anchors.verticalCenter: parent.verticalCenter
                visible: files.viewOnly
                role: "labelLarge"
                color: ThemeContext.colors.primary
                text: "View only"
            }
        }
    }

    // --- wide layout
    Item {
        id: wideLayout
        anchors.fill: parent
        anchors.margins: 16
        visible: root.wide

        readonly property bool showsDetails: files.detailsEntry !== undefined && files.detailsEntry !== null

        Column {
            id: wideTop
            width: mainColumn.width
            spacing: 4

            FilesToolbar {
                width: parent.width
                controller: files
                onUpload: root.pickAndUpload()
                onNewFolder: root.createFolder()
                onDeleteSelection: root.deleteEntries(files.selection)
            }
            CrumbRow {
                width: parent.width
                visible: !files.selectionMode
            }
        }

        Item {
            id: mainColumn
            anchors.top: wideTop.bottom
            anchors.topMargin: 8
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            width: parent.width - (wideLayout.showsDetails ? 320 + 16 : 0)

            SurfacePanel {
                objectName: "files-panel"
                anchors.fill: parent
                padding: 0

                FileDropRegion {
                    objectName: "files-drop-region"
                    width: parent.width
                    height: parent.height
                    // Disabling the region would disable the listing inside it.
                    accepts: files.canWrite
                    onDrop: dropped => files.uploadLocalFiles(dropped)

                    FileListing {
                        width: parent.width
                        height: parent.height
                        controller: files
                        wide: true
                        onOpenEntry: id => root.openEntry(id)
                        onContextMenu: (id, item, x, y) => root.showContextMenu(id, item, x, y)
                        onReopen: root.reopen()
                        onBackToDrives: AppRouter.go("/files")
                    }
                }
            }

            UploadPanel {
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 16
                width: Math.min(320, parent.width - 32)
            }
        }

        Loader {
            anchors.top: mainColumn.top
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            width: 320
            active: root.wide && wideLayout.showsDetails
            sourceComponent: DetailsPanel {
                controller: files
                entry: files.detailsEntry
                onOpen: {
                    const id = files.detailsEntry.id
                    if (files.isFolder(id)) {
                        files.openFolder(id)
                        files.clearSelection()
                    } else {
                        root.openEntry(id)
                    }
                }
                onDownload: files.saveToDevice(files.detailsEntry.id)
                onMessage: text => root.tell(text)
            }
        }
    }

    // --- narrow layout
    Item {
        id: narrowLayout
        anchors.fill: parent
        visible: !root.wide

        Item {
            id: appBar
            objectName: "files-app-bar"
            width: parent.width
            height: 56

            AppIconButton {
                id: leading
                objectName: files.selectionMode ? "batch-clear" : "files-back"
                anchors.verticalCenter: parent.verticalCenter
                x: 4
                visible: files.selectionMode || !files.atDriveRoot
                iconName: files.selectionMode ? "close" : "arrow_back"
                onClicked: files.selectionMode ? files.clearSelection() : files.goUp()
            }
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: leading.visible ? leading.right : parent.left
                anchors.leftMargin: leading.visible ? 4 : 16
                anchors.right: barActions.left
                role: "titleMedium"
                elide: Text.ElideRight
                text: files.selectionMode ? files.selection.length + " selected" : files.driveName
            }
            Row {
                id: barActions
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter

                AppIconButton {
                    objectName: "batch-copy"
                    visible: files.selectionMode
                    iconName: "content_copy"
                    onClicked: files.copy(files.selection)
                }
                AppIconButton {
                    objectName: "batch-cut"
                    visible: files.selectionMode && files.canWrite
                    iconName: "content_cut"
                    onClicked: files.cut(files.selection)
                }
                AppIconButton {
                    objectName: "batch-delete"
                    visible: files.selectionMode && files.canTrash
                    iconName: "delete"
                    onClicked: root.deleteEntries(files.selection)
                }
                FilesToolbar {
                    // The narrow layout adds through the floating button.
                    width: 48
                    visible: !files.selectionMode
                    optionsOnly: true
                    controller: files
                }
            }
        }

        CrumbRow {
            id: narrowCrumbs
            anchors.top: appBar.bottom
            x: 16
            width: parent.width - 32
        }

        SurfacePanel {
            anchors.top: narrowCrumbs.bottom
            anchors.topMargin: 8
            anchors.bottom: narrowUploads.top
            anchors.bottomMargin: narrowUploads.visible ? 8 : 16
            x: 12
            width: parent.width - 24
            padding: 0

            FileListing {
                width: parent.width
                height: parent.height
                controller: files
                wide: false
                onOpenEntry: id => root.openEntry(id)
                onEntryMenu: (id, name, button) => root.showEntryMenu(id, name, button)
                onReopen: root.reopen()
                onBackToDrives: AppRouter.go("/files")
            }
        }

        UploadPanel {
            id: narrowUploads
            anchors.bottom: parent.bottom
            anchors.bottomMargin: visible ? 16 : 0
            x: 12
            width: parent.width - 24
            compact: true
        }

        Column {
            anchors.right: parent.right
            anchors.bottom: narrowUploads.top
            anchors.margins: 24
            spacing: 12
            visible: files.canWrite

            PrimaryButton {
                objectName: "files-paste"
                anchors.right: parent.right
                visible: files.hasClipboard
                iconName: "content_paste"
                text: "Paste"
                onClicked: files.paste()
            }
            RoundIconButton {
                objectName: "files-add"
                anchors.right: parent.right
                iconName: "add"
                onClicked: root.openAddMenu()
            }
        }
    }

    function openAddMenu() {
        Modals.showChoiceSheet(root, [
            { value: "newFolder", icon: "create_new_folder", title: "New folder", subtitle: "Make a folder here",
              key: "files-add-new-folder", enabled: true },
            { value: "upload", icon: "upload", title: "Upload", subtitle: "Add files from this device",
              key: "files-add-upload", enabled: true }
        ], "Add").then(choice => {
            if (choice === "newFolder")
                root.createFolder()
            else if (choice === "upload")
                root.pickAndUpload()
        })
    }
}
