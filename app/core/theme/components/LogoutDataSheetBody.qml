import QtQuick
import Kestrova

// The body of the "Sign out" sheet that asks what becomes of this device's
// data. The modal's payload is the unsaved summary ({ count, lastEditedAt,
// totalBytes }); only the count is shown. It closes the modal with "keep" or
// "delete".
Column {
    id: root

    property var modal: null
    readonly property int unsavedCount: modal && modal.payload ? modal.payload.count : 0

    spacing: 16

    function answer(choice) {
        if (modal)
            modal.finish(choice)
    }

    component Caption: AppText {
        width: parent ? parent.width : 0
        role: "bodySmall"
        color: ThemeContext.colors.onSurfaceVariant
        wrapMode: Text.Wrap
    }

    SecondaryButton {
        objectName: "logout-keep"
        width: parent.width
        text: "Keep my data on this phone"
        onClicked: root.answer("keep")
    }

    Column {
        width: parent.width
        spacing: 4
        DestructiveButton {
            objectName: "logout-delete"
            width: parent.width
            text: "Delete my data from this phone"
            onClicked: root.answer("delete")
        }
        Caption {
            text: "This permanently removes the offline copies stored on this phone."
        }
    }

    Caption {
        objectName: "logout-unsaved-caption"
        visible: root.unsavedCount > 0
        text: root.unsavedCount + " " + (root.unsavedCount === 1 ? "file" : "files")
              + " haven't been saved to your Kestrova yet — we'll ask what to do with them."
    }
}
