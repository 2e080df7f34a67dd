import QtQuick
import Kestrova
import Kestrova.Features

// Asks before the NAS drives are mounted automatically: "Mount" answers yes,
// "Not now" and dismissing the prompt answer no.
Item {
    id: root

    MountAskSource {
        id: source

        onAskRequested: (id, text) => {
            Modals.showAppModal(root, body, "Mount as Drive?", {
                actions: [declineAction, confirmAction],
                payload: { text: text }
            }).then(result => source.answer(id, result === true))
        }
    }

    Component {
        id: body
        AppText {
            property var modal
            objectName: "mount-ask-text"
            width: 360
            role: "bodyMedium"
            color: ThemeContext.colors.onSurfaceVariant
            text: modal ? modal.payload.text : ""
            wrapMode: Text.Wrap
        }
    }
    Component {
        id: declineAction
        AppTextButton {
            property var modal
            objectName: "mount-ask-decline"
            text: "Not now"
            onClicked: modal.finish(false)
        }
    }
    Component {
        id: confirmAction
        PrimaryButton {
            property var modal
            objectName: "mount-ask-confirm"
            text: "Mount"
            onClicked: modal.finish(true)
        }
    }
}
