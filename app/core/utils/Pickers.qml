pragma Singleton
import QtQuick
import QtQuick.Dialogs
import Qt.labs.platform as Platform

// The platform's file and directory choosers. Each resolves with local paths,
// or with nothing (null, an empty list) when the person cancels.
QtObject {
    id: pickers

    readonly property Component folderDialog: Component {
        FolderDialog { acceptLabel: "Save here" }
    }
    readonly property Component fileDialog: Component {
        FileDialog {}
    }

    function localPath(url) {
        const text = String(url)
        return text.startsWith("file://") ? decodeURIComponent(text.substring(7)) : text
    }

    function windowRootOf(context) {
        let item = context
        while (item && item.parent)
            item = item.parent
        return item
    }

    function open(context, component, properties, answer, cancelled) {
        return new Promise(function (resolve) {
            const dialog = component.createObject(windowRootOf(context), properties)
            dialog.accepted.connect(function () { resolve(answer(dialog)); dialog.destroy() })
            dialog.rejected.connect(function () { resolve(cancelled); dialog.destroy() })
            dialog.open()
        })
    }

    // A directory to save into, confirmed with "Save here"; null when cancelled.
    function pickDirectory(context) {
        return open(context, folderDialog, { objectName: "pick-directory" },
                    d => localPath(d.selectedFolder), null)
    }

    // Where a save goes: asked in a desktop-wide window, the documents folder
    // otherwise; null when cancelled.
    function saveDirectory(context) {
        if (ResponsiveContext.isDesktop(context.Window.width))
            return pickDirectory(context)
        const documents = Platform.StandardPaths.writableLocation(Platform.StandardPaths.DocumentsLocation)
        return Promise.resolve(localPath(documents))
    }

    // Any number of files of any type; an empty list when cancelled.
    function pickFiles(context) {
        return open(context, fileDialog, { objectName: "pick-files", fileMode: FileDialog.OpenFiles },
                    d => d.selectedFiles.map(localPath), [])
    }

    // One file (no type filter on this platform); null when cancelled.
    function pickImage(context) {
        return open(context, fileDialog, { objectName: "pick-image", fileMode: FileDialog.OpenFile },
                    d => localPath(d.selectedFile), null)
    }
}
