import QtQuick
import Kestrova
import Kestrova.Features

// The application's frame: the connection banner above the routed page, under
// the bug-report overlay.
Rectangle {
    id: root

    objectName: "app-frame"
    color: ThemeContext.canvas

    BugReportOverlay {
        anchors.fill: parent
        topInset: banner.height

        HeightNotifier {
            id: bannerHeight
        }

        ConnectionBanner {
            id: banner
            width: parent.width
            heightNotifier: bannerHeight
        }

        RouteStack {
            objectName: "root-stack"
            anchors.top: banner.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            pages: AppRouter.rootPages
        }
    }

    IncomingNoticeHost {}
    FilesNoticeHost {}
    OpenPromptHost {}
    MountAskHost {}
}
