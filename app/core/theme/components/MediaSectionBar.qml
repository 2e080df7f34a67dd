import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kestrova

// The pill-shaped section switcher of the media library's narrow layout.
// `sections` holds { icon, label, value }; the entry whose value equals
// `selected` shows its label and takes the room the others leave; a tap
// reports the entry's value through `selectedSection`.
Rectangle {
    id: root

    property var sections: []
    property var selected

    signal selectedSection(var value)

    implicitWidth: 320
    implicitHeight: 44
    radius: height / 2
    color: ThemeContext.colors.surface
    border.width: 1
    border.color: ThemeContext.colors.outlineVariant
    clip: true

    RowLayout {
        anchors.fill: parent
        anchors.margins: 4
        spacing: 4

        Repeater {
            model: root.sections

            T.AbstractButton {
                id: item
                required property var modelData
                readonly property bool current: modelData.value === root.selected

                objectName: "media-section-" + modelData.label.toLowerCase()
                Layout.fillWidth: current
                Layout.minimumWidth: 36
                Layout.preferredHeight: 36
                Layout.alignment: Qt.AlignVCenter
                focusPolicy: Qt.StrongFocus
                hoverEnabled: true
                leftPadding: current ? 16 : 0
                rightPadding: current ? 16 : 0
                implicitWidth: Math.max(36, implicitContentWidth + leftPadding + rightPadding)
                implicitHeight: 36
                Accessible.role: Accessible.Button
                Accessible.name: modelData.label
                Accessible.checkable: true
                Accessible.checked: current

                onClicked: root.selectedSection(modelData.value)

                Behavior on leftPadding {
                    NumberAnimation { duration: ThemeContext.tokens.changeDuration; easing.type: Easing.OutCubic }
                }
                Behavior on rightPadding {
                    NumberAnimation { duration: ThemeContext.tokens.changeDuration; easing.type: Easing.OutCubic }
                }

                background: Rectangle {
                    radius: height / 2
                    color: item.current ? ThemeContext.colors.primary : "transparent"
                    Behavior on color {
                        ColorAnimation { duration: ThemeContext.tokens.changeDuration; easing.type: Easing.OutCubic }
                    }
                    FocusRing {
                        visible: item.visualFocus
                        gap: -2
                        baseRadius: height / 2
                    }
                }

                contentItem: Item {
                    clip: true
                    implicitWidth: item.current ? glyph.width + 8 + label.implicitWidth : glyph.width
                    implicitHeight: 36

                    AppIcon {
                        id: glyph
                        anchors.verticalCenter: parent.verticalCenter
                        x: item.current ? 0 : (parent.width - width) / 2
                        name: item.modelData.icon
                        size: 24
                        color: item.current ? ThemeContext.colors.onPrimary : ThemeContext.colors.onSurfaceVariant
                    }
                    // Grows and shrinks from the left.
                    AppText {
                        id: label
                        objectName: "media-section-label"
                        visible: item.current
                        anchors.verticalCenter: parent.verticalCenter
                        x: glyph.width + 8
                        width: Math.max(0, parent.width - x)
                        role: "labelLarge"
                        text: item.modelData.label
                        color: ThemeContext.colors.onPrimary
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }

                AppToolTip {
                    visible: item.hovered
                    text: item.modelData.label
                }
            }
        }
    }
}
