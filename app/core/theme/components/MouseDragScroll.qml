import QtQuick
import Kestrova

// Holds a scrollable `child` (a Flickable or a list) that the mouse drags as a
// finger would, so a horizontal strip follows a sideways mouse drag on the
// desktop; like the application's other scrolling it stops at its ends.
Item {
    id: root

    default property Flickable child: null

    implicitWidth: child ? child.implicitWidth : 0
    implicitHeight: child ? child.implicitHeight : 0

    onChildChanged: {
        if (!child)
            return
        child.parent = root
        child.anchors.fill = root
        child.interactive = true
        child.boundsBehavior = Flickable.StopAtBounds
    }
}
