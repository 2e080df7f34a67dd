import QtQuick
import QtQuick.Layouts
import Kestrova

// The progress of a multi-step flow. In full: one numbered circle per label,
// filled with a check once done, joined by connectors, with the current
// step's label under them. With `compact`: `count` equal bars across the
// width, filled for the steps before `current`.
Item {
    id: root

    property var labels: []
    property int current: 0
    property int count: 0
    property bool compact: false

    // The current step's label; none when `current` names no step.
    readonly property string currentLabel: current >= 0 && current < labels.length ? labels[current] : ""

    implicitWidth: compact ? 0 : full.implicitWidth
    implicitHeight: compact ? 4 : full.implicitHeight
    Layout.fillWidth: compact

    Column {
        id: full

        visible: !root.compact
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 4

        Row {
            anchors.horizontalCenter: parent.horizontalCenter

            Repeater {
                model: root.compact ? 0 : root.labels.length

                Row {
                    id: step

                    readonly property bool done: index < root.current
                    readonly property bool reached: index <= root.current

                    Rectangle {
                        objectName: "step-circle-" + index
                        width: 24
                        height: 24
                        radius: 12
                        color: step.done ? ThemeContext.colors.primary : "transparent"
                        border.width: 2
                        border.color: step.reached ? ThemeContext.colors.primary : ThemeContext.colors.outlineVariant
                        Behavior on color { ColorAnimation { duration: ThemeContext.tokens.changeDuration } }
                        Behavior on border.color { ColorAnimation { duration: ThemeContext.tokens.changeDuration } }

                        AppIcon {
                            objectName: "step-check"
                            anchors.centerIn: parent
                            visible: step.done
                            name: "check"
                            size: 14
                            color: ThemeContext.colors.onPrimary
                        }
                        AppText {
                            objectName: "step-number"
                            anchors.centerIn: parent
                            visible: !step.done
                            role: "labelMedium"
                            weight: 700
                            text: index + 1
                            color: index === root.current ? ThemeContext.colors.primary
                                                          : ThemeContext.colors.onSurfaceVariant
                        }
                    }

                    Item {
                        visible: index < root.labels.length - 1
                        width: 56
                        height: 24

                        Rectangle {
                            objectName: "step-connector-" + index
                            x: 4
                            anchors.verticalCenter: parent.verticalCenter
                            width: 48
                            height: 2
                            color: step.done ? ThemeContext.colors.primary : ThemeContext.colors.outlineVariant
                            Behavior on color { ColorAnimation { duration: ThemeContext.tokens.changeDuration } }
                        }
                    }
                }
            }
        }

        AppText {
            objectName: "step-label"
            anchors.horizontalCenter: parent.horizontalCenter
            role: "bodyMedium"
            weight: 700
            text: root.currentLabel
        }
    }

    Row {
        visible: root.compact
        width: root.width
        spacing: 4

        Repeater {
            model: root.compact ? Math.max(0, root.count) : 0

            Rectangle {
                objectName: "step-bar-" + index
                width: Math.max(0, (root.width - 4 * (root.count - 1)) / root.count)
                height: 4
                radius: 2
                color: index < root.current ? ThemeContext.colors.primary : ThemeContext.colors.outlineVariant
            }
        }
    }
}
