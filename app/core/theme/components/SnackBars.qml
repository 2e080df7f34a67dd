pragma Singleton
import QtQuick

// The snack bars of each window come from one host, made at the window's root
// on first use, so that the messages of every screen and service stack
// instead of covering each other. This singleton imports no module of its
// own: the host's file is loaded on first use, as Modals loads its sheets.
QtObject {
    property Component hostComponent: null

    // The host of the window above `context` (SnackBarStack: show, showAlone,
    // showWithAction, clear); null for an item in no window.
    function hostOf(context) {
        let root = context
        while (root && root.parent)
            root = root.parent
        if (!root)
            return null
        for (let i = 0; i < root.children.length; ++i) {
            if (root.children[i].objectName === "snack-bar-host")
                return root.children[i]
        }
        if (!hostComponent)
            hostComponent = Qt.createComponent("SnackBarStack.qml")
        return hostComponent.createObject(root)
    }
}
