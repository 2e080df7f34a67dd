import QtQuick
import Kestrova

// A horizontal strip of `tiles` (normally CollectionTiles), 120 px high with
// 8 px between them, that the mouse can drag; a row skeleton while `loading`,
// nothing when there are no tiles.
Item {
    id: root

    property list<Item> tiles
    property bool loading: false
    property real leftPadding: 0
    property real rightPadding: 0
    property real topPadding: 0
    property real bottomPadding: 0

    implicitHeight: loading ? skeleton.implicitHeight + topPadding + bottomPadding
                  : tiles.length > 0 ? 120 + topPadding + bottomPadding : 0

    Skeleton {
        id: skeleton
        objectName: "media-collection-row-skeleton"
        visible: root.loading
        x: root.leftPadding
        y: root.topPadding
        width: root.width - root.leftPadding - root.rightPadding
        shape: "row"
        count: 4
    }

    MouseDragScroll {
        objectName: "media-collection-row-strip"
        visible: !root.loading && root.tiles.length > 0
        anchors.fill: parent

        Flickable {
            contentWidth: strip.width + root.leftPadding + root.rightPadding
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            clip: true

            Row {
                id: strip
                x: root.leftPadding
                y: root.topPadding
                height: 120
                spacing: 8
                children: root.tiles
            }
        }
    }
}
