import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kestrova

// A dialog that shows the progress of a long step and cannot be dismissed:
// only its owner closes it. While `progress` holds nothing the total is not
// known yet and a spinner turns; then a bar shows the fraction.
T.Popup {
    id: root

    property string title
    property string message
    property var progress: null

    signal cancelled()

    objectName: "app-progress-dialog"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    closePolicy: T.Popup.NoAutoClose
    padding: 24
    width: parent ? Math.max(280, Math.min(ThemeContext.tokens.modalMaxWidth, parent.width - 80)) : 280
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.54) }

    background: Rectangle {
        radius: ThemeContext.tokens.radiusLarge
        color: ThemeContext.colors.surfaceContainerHigh
    }

    contentItem: ColumnLayout {
        spacing: 0

        AppText {
            Layout.fillWidth: true
            role: "headlineSmall"
            text: root.title
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        VGap { size: 16 }
        AppText {
            Layout.fillWidth: true
            role: "bodyMedium"
            text: root.message
            wrapMode: Text.Wrap
            color: ThemeContext.colors.onSurfaceVariant
        }
        VGap { size: 16 }
        AppLoadingIndicator {
            objectName: "progress-dialog-spinner"
            visible: root.progress === null || root.progress === undefined
            Layout.alignment: Qt.AlignHCenter
            size: 40
        }
        AppProgressBar {
            objectName: "progress-dialog-bar"
            visible: !(root.progress === null || root.progress === undefined)
            Layout.fillWidth: true
            value: visible ? root.progress : 0
            tone: "info"
        }
        VGap { size: 24 }
        SecondaryButton {
            objectName: "progress-dialog-cancel"
            Layout.alignment: Qt.AlignRight
            text: "Cancel"
            onClicked: root.cancelled()
        }
    }
}
