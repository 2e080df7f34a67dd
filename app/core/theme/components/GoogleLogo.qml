import QtQuick

// The four-colour "G" of Google's sign-in branding, 24 x 24 unless sized
// otherwise: the mark's path set in its 48-unit square, scaled to the box and
// rendered at the box's size.
Item {
    implicitWidth: 24
    implicitHeight: 24

    Image {
        anchors.fill: parent
        source: "qrc:/assets/images/google_logo.svg"
        sourceSize: Qt.size(width, height)
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
}
