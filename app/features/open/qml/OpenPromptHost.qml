import QtQuick
import QtQuick.Layouts
import Kestrova
import Kestrova.Features

// Shows what opening or saving a NAS file asks of the person: the fallback
// sheet, the "Open with" choice, the download's progress dialog, the folder
// to save into and the snack bars about the outcome. Each prompt appears over
// the window of the screen that asked; each outcome replaces the snack bars
// shown there.
Item {
    id: root

    property var progressDialogs: ({})

    // Prompts appear over the asking screen's window, or this one's.
    function screenOf(context) {
        return context instanceof Item ? context : root
    }

    function tell(context, text) {
        SnackBars.hostOf(screenOf(context)).showAlone(text)
    }

    OpenPromptSource {
        id: source

        onFallbackRequested: (id, context, offersBrowser, message) => {
            Modals.showAppModal(root.screenOf(context), fallbackBody, "Could not open here",
                                { payload: { message: message, offersBrowser: offersBrowser } })
                .then(result => source.answer(id, result === undefined ? null : result))
        }
        onAppChoiceRequested: (id, context, apps) => {
            const options = apps.map((app, index) => ({
                value: index,
                key: "open-with-app-" + index,
                icon: app.isDefault ? "check_circle_outline" : "open_in_new",
                title: app.name,
                subtitle: app.isDefault ? "The usual app for this file" : "Installed on this computer"
            }))
            Modals.showChoiceSheet(root.screenOf(context), options, "Open with")
                .then(result => source.answer(id, result === undefined ? null : result))
        }
        onProgressShown: (id, context, title) => {
            const dialog = progressDialog.createObject(Modals.windowRootOf(root.screenOf(context)), { title: title })
            dialog.cancelled.connect(() => source.cancelProgress(id))
            root.progressDialogs[id] = dialog
            dialog.open()
        }
        onProgressChanged: (id, fraction) => {
            const dialog = root.progressDialogs[id]
            if (dialog)
                dialog.progress = fraction === undefined ? null : fraction
        }
        onProgressClosed: id => {
            const dialog = root.progressDialogs[id]
            delete root.progressDialogs[id]
            if (dialog) {
                dialog.close()
                dialog.destroy()
            }
        }
        onOpenFailed: (context, text) => root.tell(context, text)
    }

    Connections {
        target: DeviceSaver

        function onFolderRequested(id, context) {
            Pickers.saveDirectory(root.screenOf(context)).then(folder => DeviceSaver.answerFolder(id, folder))
        }
        function onTold(context, text) {
            root.tell(context, text)
        }
    }
    Component.onCompleted: DeviceSaver.attachHost()
    Component.onDestruction: DeviceSaver.detachHost()

    Component {
        id: progressDialog
        AppProgressDialog {
            objectName: "open-progress-dialog"
            message: "Downloading so it can open on this computer"
        }
    }

    Component {
        id: fallbackBody
        ColumnLayout {
            property var modal
            readonly property var request: modal ? modal.payload : null

            objectName: "open-fallback-sheet"
            spacing: 8

            AppText {
                objectName: "open-fallback-message"
                Layout.fillWidth: true
                role: "bodyMedium"
                color: ThemeContext.colors.onSurfaceVariant
                text: request ? request.message : ""
                wrapMode: Text.Wrap
            }
            VGap { size: 8 }
            ChoiceTile {
                Layout.fillWidth: true
                visible: request !== null && request.offersBrowser
                option: ({ key: "open-fallback-browser", icon: "public", title: "Open in browser" })
                onTapped: modal.finish("browser")
            }
            ChoiceTile {
                Layout.fillWidth: true
                option: ({ key: "open-fallback-save", icon: "download", title: "Save to device" })
                onTapped: modal.finish("save")
            }
        }
    }
}
