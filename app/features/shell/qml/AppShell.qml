import QtQuick
import Kestrova
import Kestrova.Features

// The frame around the branch screens: the sidebar (232 px, or the 72 px rail
// when folded or narrower than the desktop layout), the top bar and the
// branch container. Control+K and Meta+K open the search.
FocusScope {
    id: root

    property var route: null

    readonly property bool desktop: ResponsiveContext.isDesktop(width)
    readonly property bool expanded: desktop && !shell.collapsed
    readonly property int currentBranch: AppRouter.currentBranch
    // Only folding animates: the first layout and window resizes take their width at once.
    property bool foldAnimates: false

    objectName: "app-shell"
    focus: true

    ShellController {
        id: shell
        objectName: "shell-controller"
    }

    // Tapping the current branch's tile takes it back to its root.
    function goBranch(branch) {
        AppRouter.goBranch(branch, branch === currentBranch)
    }

    onCurrentBranchChanged: Qt.callLater(() => shell.setActiveBranch(AppRouter.currentBranch))
    Component.onCompleted: {
        shell.setActiveBranch(currentBranch)
        forceActiveFocus()
    }

    Component {
        id: searchOverlay
        SearchOverlay {}
    }

    Connections {
        target: GlobalSearch
        function onOverlayRequested(folderId) {
            searchOverlay.createObject(root, { folderId: folderId }).open()
        }
    }

    Shortcut {
        sequences: ["Ctrl+K", "Meta+K"]
        context: Qt.WindowShortcut
        onActivated: shell.openSearch()
    }

    Rectangle {
        anchors.fill: parent
        color: ThemeContext.canvas
    }

    Sidebar {
        id: sidebar
        shell: shell
        width: root.expanded ? 232 : 72
        height: parent.height
        expanded: root.expanded
        currentBranch: root.currentBranch
        onBranchSelected: branch => root.goBranch(branch)

        Behavior on width {
            enabled: root.foldAnimates
            NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
        }
    }

    TopBar {
        id: topBar
        shell: shell
        anchors.left: sidebar.right
        anchors.right: parent.right
        canGoBack: AppRouter.branchCanPop
        onBackRequested: AppRouter.pop()
        onSearchRequested: shell.openSearch()
    }

    ContentConstraint {
        anchors.top: topBar.bottom
        anchors.left: sidebar.right
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        maxWidth: 1280

        BranchContainer {
            anchors.fill: parent
        }
    }

    CollapseToggle {
        objectName: "sidebar-collapse"
        visible: root.desktop
        x: sidebar.width - 13
        y: 24
        collapsed: shell.collapsed
        onClicked: {
            root.foldAnimates = true
            shell.toggleCollapsed()
        }
    }
}
