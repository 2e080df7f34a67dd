import QtQuick
import Kestrova

// A shadow list drawn behind its parent box, with the box's corner radius.
BoxShadow {
    anchors.fill: parent
    anchors.margins: -extent
    z: -1
    radius: parent && parent.radius !== undefined ? parent.radius : 0
}
