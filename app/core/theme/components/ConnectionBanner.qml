import QtQuick
import Kestrova

// The strip at the very top of the application that says how the active NAS
// is reached when that is worth saying: "Reconnecting…" while a live route is
// checked again, the custom domain in use, and for a few seconds after the
// route moved to the tunnel. It publishes its laid-out height (0 while it
// shows nothing) into `heightNotifier`, which its owner keeps.
Item {
    id: root

    property HeightNotifier heightNotifier: null

    implicitHeight: banner.shown ? strip.implicitHeight : 0

    function publishHeight() {
        if (heightNotifier)
            heightNotifier.value = Math.max(0, height)
    }
    onHeightChanged: publishHeight()
    onHeightNotifierChanged: publishHeight()

    ConnectionBannerState {
        id: banner
    }

    Rectangle {
        id: strip
        objectName: "connection-banner"
        width: root.width
        // From the text's own height rather than a positioner's, which settles
        // a frame later: the published height never passes through a guess.
        implicitHeight: Math.max(icon.height, label.height) + 16
        visible: banner.shown
        color: ThemeContext.status.warningContainer

        Behavior on color {
            ColorAnimation { duration: 320; easing.type: Easing.OutCubic }
        }

        Item {
            anchors.centerIn: parent
            width: icon.width + 8 + label.width
            height: Math.max(icon.height, label.height)

            AppIcon {
                id: icon
                anchors.verticalCenter: parent.verticalCenter
                name: banner.icon
                size: 16
                color: ThemeContext.status.warning
            }
            AppText {
                id: label
                objectName: "connection-banner-text"
                x: icon.width + 8
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, strip.width - 32 - icon.width - 8)
                role: "bodySmall"
                weight: 700
                text: banner.text
                color: ThemeContext.status.warning
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
        }
    }
}
