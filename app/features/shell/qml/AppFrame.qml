import QtQuick
import Kestrova
import Kestrova.Features

// The application's frame: the connection banner above the routed page.
Rectangle {
    id: root

    objectName: "app-frame"
    color: ThemeContext.canvas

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

    IncomingNoticeHost {}
}
