import QtQuick
import Kestrova
import Kestrova.Features

// Every account needs a verified phone: the number, then the code texted to it.
Item {
    id: root

    property var route: null

    objectName: "phone-verification-screen"

    AuthScaffold {
        anchors.fill: parent
        subtitle: "Verify phone"

        Column {
            spacing: 16

            AppCard {
                width: parent.width
                padding: 24

                PhoneEntryForm {
                    width: parent.width
                    onFailed: message => notice.show(message, true)
                }
            }
            DeleteAccountLink { width: parent.width }
        }
    }

    FloatingNotice { id: notice; objectName: "phone-notice" }
}
