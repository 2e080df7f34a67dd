import QtQuick
import Kestrova

// A Material icon named by its ligature ("search", "close", "photo_camera").
Text {
    id: root

    property string name
    property real size: 24

    text: name
    font.family: "Material Icons"
    font.pixelSize: size
    color: ThemeContext.colors.onSurface
    width: size
    height: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
}
