import QtQuick
import Kestrova

// The full-screen, swipe-between-items view of the picture viewers: one page
// per item, built by `pageDelegate` (its `index` property is set), each zoomable unless
// `canZoom(index)` says no. While the current page is zoomed in, paging is
// locked so that a drag moves the picture instead. `keyOf(index)` names the
// item at an index; `pageChanged` reports the page that became current.
ListView {
    id: root

    property int itemCount: 0
    property int initialIndex: 0
    property Component pageDelegate: null
    property var canZoom: null
    property var keyOf: index => String(index)

    // The keys of the pages that report themselves zoomed in.
    property var zoomedKeys: ({})
    readonly property bool pagingLocked: itemCount > 0
        && zoomedKeys[keyOf(Math.max(0, Math.min(itemCount - 1, currentIndex)))] === true

    signal pageChanged(int index)

    function setZoomed(key, zoomed) {
        if ((zoomedKeys[key] === true) === zoomed)
            return
        const next = Object.assign({}, zoomedKeys)
        if (zoomed)
            next[key] = true
        else
            delete next[key]
        zoomedKeys = next
    }

    objectName: "media-pager"
    orientation: ListView.Horizontal
    snapMode: ListView.SnapOneItem
    highlightRangeMode: ListView.StrictlyEnforceRange
    boundsBehavior: Flickable.StopAtBounds
    interactive: !pagingLocked
    clip: true
    model: itemCount
    currentIndex: initialIndex
    // Reports the pages the user turns to, not the first one.
    property bool shown: false
    Component.onCompleted: {
        positionViewAtIndex(initialIndex, ListView.Beginning)
        shown = true
    }
    onCurrentIndexChanged: if (shown) pageChanged(currentIndex)

    delegate: Item {
        id: page
        required property int index
        readonly property string key: root.keyOf(index)
        readonly property bool zoomable: !root.canZoom || root.canZoom(index)

        objectName: "media-page-" + key
        width: root.width
        height: root.height

        Loader {
            anchors.fill: parent
            sourceComponent: page.zoomable ? zoomablePage : pageContent
        }

        Component {
            id: zoomablePage
            ZoomablePage {
                objectName: "zoomable-page-" + page.key
                content: pageContent
                onZoomReported: zoomed => root.setZoomed(page.key, zoomed)
            }
        }
        Component {
            id: pageContent
            Loader {
                sourceComponent: root.pageDelegate
                onLoaded: {
                    if (item.index !== undefined)
                        item.index = page.index
                }
            }
        }
    }
}
