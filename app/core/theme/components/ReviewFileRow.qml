import QtQuick
import QtQuick.Layouts
import Kestrova

// A backed-up file that was deleted on the phone and waits for a decision:
// the optional `thumbnail`, the name and size, then "Back up again" and
// "Leave out" side by side, the current `decision` ("undecided",
// "backUpAgain", "leaveOut") drawn as the primary button. Only when
// `enabled` do the buttons report through `decided`.
Item {
    id: root

    property string name
    property real sizeBytes: 0
    property string decision: "undecided"
    property Component thumbnail: null
    property bool mock: false

    signal decided(string decision)

    implicitWidth: 320
    implicitHeight: column.implicitHeight + 8

    component Choice: Item {
        id: choice
        property string value
        property string text
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: secondary.implicitHeight

        PrimaryButton {
            objectName: "review-" + choice.value + "-primary"
            visible: root.decision === choice.value
            width: parent.width
            text: choice.text
            enabled: root.enabled
            onClicked: root.decided(choice.value)
        }
        SecondaryButton {
            id: secondary
            objectName: "review-" + choice.value + "-secondary"
            visible: root.decision !== choice.value
            width: parent.width
            text: choice.text
            enabled: root.enabled
            onClicked: root.decided(choice.value)
        }
    }

    ColumnLayout {
        id: column
        y: 4
        width: parent.width
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            spacing: 0

            Loader {
                objectName: "review-thumbnail"
                active: root.thumbnail !== null
                visible: active
                Layout.preferredWidth: 34
                Layout.preferredHeight: 34
                sourceComponent: Rectangle {
                    radius: 10
                    clip: true
                    color: "transparent"
                    Loader {
                        anchors.fill: parent
                        sourceComponent: root.thumbnail
                    }
                }
            }
            HGap { size: 8; visible: root.thumbnail !== null }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0

                RowValue { objectName: "review-name"; role: "bodyLarge"; text: root.name }
                RowValue {
                    objectName: "review-size"
                    role: "bodySmall"
                    text: Formats.formatBytes(root.sizeBytes)
                    color: ThemeContext.colors.onSurfaceVariant
                }
            }
        }
        VGap { size: 8 }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Choice { value: "backUpAgain"; text: "Back up again" }
            Choice { value: "leaveOut"; text: "Leave out" }
        }
    }

    component RowValue: Item {
        id: rowValue
        property string text
        property string role
        property color color: ThemeContext.colors.onSurface
        Layout.fillWidth: true
        implicitHeight: plain.implicitHeight

        AppText {
            id: plain
            visible: !root.mock
            width: parent.width
            role: rowValue.role
            text: rowValue.text
            color: rowValue.color
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        MockValue {
            visible: root.mock
            width: parent.width
            role: rowValue.role
            value: rowValue.text
            color: rowValue.color
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
