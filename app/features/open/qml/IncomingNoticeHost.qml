import QtQuick
import Kestrova
import Kestrova.Features

// Shows the notice about handed-over files that could not be shown.
Item {
    id: root

    IncomingNoticeSource {
        onNotice: (title, body) => Modals.showAppModal(root, noticeBody, title, {
                                                           actions: [okAction],
                                                           payload: body
                                                       })
    }

    Component {
        id: noticeBody
        AppText {
            property var modal
            objectName: "incoming-notice-body"
            role: "bodyMedium"
            text: modal ? modal.payload : ""
            wrapMode: Text.Wrap
        }
    }

    Component {
        id: okAction
        PrimaryButton {
            property var modal
            objectName: "incoming-notice-ok"
            text: "OK"
            onClicked: modal.finish()
        }
    }
}
