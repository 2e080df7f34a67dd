import QtQuick
import Kestrova

// A choice among a few values shown side by side. `segments` lists
// { value, label } in order; exactly the segment whose value equals `selected`
// is highlighted. Choosing another segment emits `changed(value)`; the control
// keeps showing `selected` until its owner sets a new one. The control is one
// stop of the Tab chain: Left and Right choose the neighbouring segment.
Item {
    id: root

    property var segments: []
    property var selected
    signal changed(var value)

    implicitWidth: row.implicitWidth
    implicitHeight: 40
    activeFocusOnTab: true

    Keys.onPressed: event => {
        const step = event.key === Qt.Key_Left ? -1 : event.key === Qt.Key_Right ? 1 : 0
        if (step === 0 || root.segments.length === 0)
            return
        event.accepted = true
        const at = root.segments.findIndex(segment => segment.value === root.selected)
        const next = at < 0 ? 0 : Math.max(0, Math.min(root.segments.length - 1, at + step))
        if (next !== at)
            root.changed(root.segments[next].value)
    }

    Row {
        id: row
        height: parent.height

        Repeater {
            model: root.segments

            Item {
                id: segment

                readonly property bool isSelected: modelData.value === root.selected
                readonly property bool first: index === 0
                readonly property bool last: index === root.segments.length - 1

                objectName: "segment-" + String(modelData.value)
                implicitWidth: Math.max(48, label.implicitWidth + 24)
                height: row.height

                // The fill follows the control's pill shape at the two ends.
                Item {
                    anchors.fill: parent
                    clip: true
                    Rectangle {
                        id: fill
                        x: segment.first ? 0 : -height
                        width: parent.width + (segment.first ? 0 : height) + (segment.last ? 0 : height)
                        height: parent.height
                        radius: height / 2
                        color: segment.isSelected ? ThemeContext.colors.primaryContainer : ThemeContext.colors.surface
                    }
                    StateLayer {
                        anchors.fill: fill
                        radius: fill.radius
                        color: ThemeContext.colors.onSurface
                        pressed: tap.pressed
                        hovered: hover.hovered
                    }
                }

                AppText {
                    id: label
                    anchors.centerIn: parent
                    role: "labelLarge"
                    weight: segment.isSelected ? 900 : -1
                    text: modelData.label
                    color: segment.isSelected ? ThemeContext.colors.onPrimaryContainer
                                              : ThemeContext.colors.onSurfaceVariant
                }

                Rectangle {
                    visible: !segment.first
                    width: 1
                    height: parent.height
                    color: ThemeContext.colors.outline
                }

                HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
                TapHandler {
                    id: tap
                    onTapped: {
                        if (!segment.isSelected)
                            root.changed(modelData.value)
                    }
                }
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: "transparent"
        border.width: root.activeFocus ? 2 : 1
        border.color: root.activeFocus ? ThemeContext.colors.primary : ThemeContext.colors.outline
    }
}
