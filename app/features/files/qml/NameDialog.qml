import QtQuick
import Kestrova

// Asks for a name: "New folder" and "Rename" alike. `show` resolves with the
// trimmed name, or with nothing when cancelled.
QtObject {
    id: root

    property Component body: Component {
        AppTextField {
            property var modal
            objectName: modal && modal.payload.fieldKey ? modal.payload.fieldKey : ""
            width: 320
            hint: modal ? modal.payload.hint : ""
            onChanged: value => modal.payload.text = value
            onSubmitted: value => modal.finish(value.trim())
            // The modal is handed over only after the field is complete.
            onModalChanged: {
                if (!modal)
                    return
                text = modal.payload.initial
                field.forceActiveFocus()
                field.selectAll()
            }
        }
    }
    property Component cancelAction: Component {
        AppTextButton {
            property var modal
            text: "Cancel"
            onClicked: modal.finish(undefined)
        }
    }
    property Component confirmAction: Component {
        PrimaryButton {
            property var modal
            objectName: modal ? modal.payload.confirmKey : ""
            text: modal ? modal.payload.confirmLabel : ""
            onClicked: modal.finish(modal.payload.text.trim())
        }
    }

    function show(context, title, options) {
        return Modals.showAppModal(context, body, title, {
            actions: [cancelAction, confirmAction],
            payload: {
                hint: options.hint || "",
                initial: options.initial || "",
                text: options.initial || "",
                fieldKey: options.fieldKey,
                confirmKey: options.confirmKey,
                confirmLabel: options.confirmLabel
            }
        })
    }

    function newFolder(context, title) {
        return show(context, title, { hint: "Folder name", fieldKey: "new-folder-field",
                                      confirmKey: "new-folder-create", confirmLabel: "Create" })
    }

    function rename(context, name) {
        return show(context, "Rename", { initial: name, fieldKey: "rename-field",
                                         confirmKey: "rename-save", confirmLabel: "Save" })
    }
}
