import QtQuick
import Kestrova
import Kestrova.Features

// Offers the maker's delete-account web page instead of finishing sign-up.
Column {
    AppText {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        role: "bodySmall"
        color: ThemeContext.colors.onSurfaceVariant
        text: "Want to delete your account instead?"
    }
    AppTextButton {
        objectName: "delete-account-link"
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Request deletion"
        onClicked: DeleteAccountPage.open()
    }
}
