import QtQuick
import Kestrova
import Kestrova.Features

// Wraps the application's content: the pull tab at the top edge, the notice
// after a report, and the report sheet over everything. Without installed bug
// reporting only the content shows.
Item {
    id: root

    default property alias content: boundary.data
    property real topInset: 0
    readonly property alias overlay: overlay
    readonly property real trackWidth: width - tab.width

    BugReportOverlayController {
        id: overlay
        boundary: boundary
    }

    Item {
        id: boundary
        objectName: "kestrova_bugreport.boundary"
        anchors.fill: parent
    }

    PullTab {
        id: tab
        theme: overlay.theme
        visible: overlay.available && !overlay.open && !overlay.capturing
        x: root.trackWidth * overlay.tabFraction
        y: root.topInset
        onTapped: overlay.requestOpen()
        onDragged: dx => overlay.dragBy(dx, root.trackWidth)
        onDragFinished: overlay.dragEnded()
    }

    Rectangle {
        objectName: "kestrova_bugreport.notice"
        visible: overlay.notice !== ""
        anchors.horizontalCenter: parent.horizontalCenter
        y: tab.y + overlay.theme.tabHeight + overlay.theme.gap
        width: Math.min(noticeText.implicitWidth + 2 * overlay.theme.padding, root.width - 2 * overlay.theme.padding)
        height: noticeText.implicitHeight + overlay.theme.padding
        radius: overlay.theme.radius
        color: overlay.theme.raisedSurface
        border.color: overlay.theme.outline

        AppText {
            id: noticeText
            anchors.centerIn: parent
            width: parent.width - 2 * overlay.theme.padding
            role: "bodyMedium"
            color: overlay.theme.onSurface
            text: overlay.notice
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
    }

    Loader {
        anchors.fill: parent
        active: overlay.open && overlay.sheet !== null
        sourceComponent: ReportSheet {
            sheet: overlay.sheet
            theme: overlay.theme
            onCloseRequested: overlay.close("")
        }
    }
}
