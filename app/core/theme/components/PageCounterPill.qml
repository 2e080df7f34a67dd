import QtQuick
import Kestrova

// "3 / 12" on an inverse pill, laid over a viewer's content; it fades out
// over 200 ms when not `shown` and never takes pointer input.
Rectangle {
    id: root

    property int current: 0
    property int total: 0
    property bool shown: true

    objectName: "page-counter-pill"
    implicitWidth: counter.implicitWidth + 32
    implicitHeight: counter.implicitHeight + 8
    radius: height / 2
    color: ThemeContext.colors.inverseSurface
    opacity: shown ? 1 : 0
    Behavior on opacity {
        NumberAnimation { duration: ThemeContext.tokens.changeDuration }
    }

    AppText {
        id: counter
        objectName: "page-counter-text"
        anchors.centerIn: parent
        role: "labelMedium"
        tabular: true
        text: root.current + " / " + root.total
        color: ThemeContext.colors.onInverseSurface
    }
}
