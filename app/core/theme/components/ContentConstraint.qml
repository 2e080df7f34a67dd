import QtQuick

// Centres its content in the space it is given, at most `maxWidth` wide.
Item {
    id: root

    property real maxWidth: 720
    default property alias content: holder.data
    readonly property real contentWidth: Math.min(width, maxWidth)

    implicitWidth: Math.min(holder.implicitWidth, maxWidth)
    implicitHeight: holder.implicitHeight

    Item {
        id: holder
        objectName: "content-constraint-box"
        width: root.contentWidth
        height: root.height
        x: (root.width - width) / 2
        implicitWidth: children.length > 0 ? children[0].implicitWidth : 0
        implicitHeight: children.length > 0 ? children[0].implicitHeight : 0
    }
}
