import QtQuick
import Kestrova

// A page of the media pager that zooms its `content` from 1x to 4x by pinch,
// mouse wheel or double tap (2x around the tapped point, and back). It pans
// only while zoomed, so that an unzoomed page leaves horizontal drags to the
// pager, and it reports every change of its zoom through `zoomReported`, and
// false once more when it goes away.
Item {
    id: root

    property Component content: null

    // The transformation: a content point p is drawn at zoom * p + offset.
    property real zoom: 1
    property real offsetX: 0
    property real offsetY: 0

    readonly property real minimumZoom: 1
    readonly property real maximumZoom: 4
    readonly property bool zoomed: zoom > 1.01

    signal zoomReported(bool zoomed)

    clip: true

    // Moves to a zoom around a point of the page, keeping the content under
    // that point in place, and never uncovering the page.
    function zoomAround(point, nextZoom, fromZoom, fromX, fromY) {
        const z = Math.max(minimumZoom, Math.min(maximumZoom, nextZoom))
        const ratio = z / fromZoom
        setTransform(z, point.x - (point.x - fromX) * ratio, point.y - (point.y - fromY) * ratio)
    }
    function setTransform(nextZoom, x, y) {
        zoom = nextZoom
        offsetX = Math.max(width - width * nextZoom, Math.min(0, x))
        offsetY = Math.max(height - height * nextZoom, Math.min(0, y))
        zoomReported(zoomed)
    }
    // At the end of a gesture a page that is barely zoomed returns to 1x.
    function snapToOneX() {
        if (!zoomed && (zoom !== 1 || offsetX !== 0 || offsetY !== 0))
            setTransform(1, 0, 0)
    }
    function toggleZoom(point) {
        if (zoomed)
            setTransform(1, 0, 0)
        else
            setTransform(2, -point.x, -point.y)
    }

    Component.onDestruction: zoomReported(false)

    Item {
        objectName: "zoomable-page-canvas"
        width: root.width
        height: root.height
        transformOrigin: Item.TopLeft
        scale: root.zoom
        x: root.offsetX
        y: root.offsetY

        Loader {
            anchors.fill: parent
            sourceComponent: root.content
        }
    }

    WheelHandler {
        id: wheel
        target: null
        onWheel: event => {
            // One notch (120) zooms by a fifth.
            const factor = Math.pow(1.2, event.angleDelta.y / 120)
            root.zoomAround(wheel.point.position, root.zoom * factor, root.zoom, root.offsetX, root.offsetY)
            root.snapToOneX()
        }
    }

    PinchHandler {
        id: pinch
        target: null
        property real startZoom: 1
        property real startX: 0
        property real startY: 0
        property point startCentroid
        onActiveChanged: {
            if (active) {
                startZoom = root.zoom
                startX = root.offsetX
                startY = root.offsetY
                startCentroid = centroid.position
            } else {
                root.snapToOneX()
            }
        }
        onUpdated: {
            if (!active)
                return
            const z = Math.max(root.minimumZoom, Math.min(root.maximumZoom, startZoom * activeScale))
            const c = centroid.position
            root.setTransform(z, c.x - (startCentroid.x - startX) * z / startZoom,
                              c.y - (startCentroid.y - startY) * z / startZoom)
        }
    }

    DragHandler {
        id: pan
        target: null
        enabled: root.zoomed
        property real startX: 0
        property real startY: 0
        onActiveChanged: {
            if (active) {
                startX = root.offsetX
                startY = root.offsetY
            } else {
                root.snapToOneX()
            }
        }
        onTranslationChanged: {
            if (active)
                root.setTransform(root.zoom, startX + translation.x, startY + translation.y)
        }
    }

    TapHandler {
        onDoubleTapped: eventPoint => root.toggleZoom(eventPoint.position)
    }
}
