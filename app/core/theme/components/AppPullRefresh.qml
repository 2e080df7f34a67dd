import QtQuick
import Kestrova

// Pull-to-refresh around a scrollable child (its first Flickable child; nested
// scrollables do not count). A pull first awaits `probe` (the connection
// check, so the refresh goes over the current route) and then `refresh`; the
// indicator stays until both are done. A failing probe skips the refresh.
// The child is made always scrollable with a bouncing overscroll, so a pull
// also works when its content is shorter than the view.
Item {
    id: root

    // Functions returning a promise (or nothing).
    property var refresh: null
    property var probe: null
    property real triggerDistance: 64

    readonly property bool refreshing: busy
    property bool busy: false
    property bool armed: false
    property Flickable target: null

    signal refreshed()

    function start() {
        if (busy)
            return
        busy = true
        const done = function () {
            busy = false
            refreshed()
        }
        Promise.resolve()
            .then(function () { return root.probe ? root.probe() : null })
            .then(function () { return root.refresh ? root.refresh() : null })
            .then(done, done)
    }

    Component.onCompleted: {
        for (let i = 0; i < children.length; ++i) {
            if (children[i] instanceof Flickable) {
                target = children[i]
                break
            }
        }
        if (target) {
            target.boundsBehavior = Flickable.DragAndOvershootBounds
            target.boundsMovement = Flickable.FollowBoundsBehavior
            target.flickableDirection = Flickable.VerticalFlick
        }
    }

    Connections {
        target: root.target
        function onVerticalOvershootChanged() {
            if (root.target.dragging && -root.target.verticalOvershoot >= root.triggerDistance)
                root.armed = true
        }
        function onDraggingChanged() {
            if (!root.target.dragging && root.armed) {
                root.armed = false
                root.start()
            }
        }
    }

    // The indicator: a surface disc that follows the pull and spins while busy.
    Rectangle {
        objectName: "pull-refresh-indicator"
        z: 10
        width: 40
        height: 40
        radius: 20
        anchors.horizontalCenter: parent.horizontalCenter
        readonly property real pull: root.target ? Math.max(0, -root.target.verticalOvershoot) : 0
        y: root.busy ? 16 : Math.min(pull, root.triggerDistance) - height
        visible: root.busy || pull > 0
        color: ThemeContext.colors.surface

        ShadowLayer {
                        shadows: ThemeContext.shadows.card
        }
        AppLoadingIndicator {
            anchors.centerIn: parent
            size: 24
            strokeWidth: 2.5
            visible: parent.visible
        }
    }
}
