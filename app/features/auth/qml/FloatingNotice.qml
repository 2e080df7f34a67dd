import QtQuick
import Kestrova

// A short message floating at the foot of a screen for four seconds; error
// messages in the error colours.
Rectangle {
    id: root

    function show(message, isError) {
        label.text = message
        error = isError === true
        timer.restart()
    }

    property bool error: false
    readonly property alias text: label.text

    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: 24
    width: Math.min(label.implicitWidth + 32, parent.width - 48)
    height: label.implicitHeight + 20
    radius: ThemeContext.tokens.radiusSmall
    color: error ? ThemeContext.colors.errorContainer : ThemeContext.colors.inverseSurface
    visible: timer.running

    AppText {
        id: label

        anchors.centerIn: parent
        width: parent.width - 32
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: root.error ? ThemeContext.colors.onErrorContainer : ThemeContext.colors.onInverseSurface
    }
    Timer { id: timer; interval: 4000 }
}
