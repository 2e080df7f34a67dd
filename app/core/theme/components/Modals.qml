pragma Singleton
import QtQuick
import Kestrova

// Every modal of the application goes through showAppModal: a dialog on
// windows at least 600 wide, a bottom sheet on narrower ones. The shared
// sheets open from here too: a second singleton of this module that imports
// the module would form a load cycle with this one.
QtObject {
    id: modals

    // Loaded on first use: the singleton must not depend on the controls at load time.
    property Component modalComponent: null
    property Component choiceListComponent: null
    property Component destructivePreflightBody: null
    property Component pendingSyncBody: null
    property Component logoutDataBody: null

    function component(current, file) {
        if (current)
            return current
        const made = Qt.createComponent(file)
        if (made.status === Component.Error)
            console.error(made.errorString())
        return made
    }

    // The window's root item above `context`: modals are parented to it.
    function windowRootOf(context) {
        let item = context
        while (item && item.parent)
            item = item.parent
        return item
    }

    // Shows `body` (a Component; its root may declare `property var modal` to
    // close the modal with modal.finish(result)) under `title`. Options:
    // `actions` (Components, given `modal` the same way) and `preventDismiss`
    // (an object with a `value` flag). Resolves with the result, or undefined
    // when the modal was dismissed.
    function showAppModal(context, body, title, options) {
        const opts = options || {}
        const root = windowRootOf(context)
        return new Promise(function (resolve) {
            modalComponent = component(modalComponent, "AppModal.qml")
            const modal = modalComponent.createObject(root, {
                title: title,
                body: body,
                actions: opts.actions || [],
                preventDismiss: opts.preventDismiss || null,
                payload: opts.payload !== undefined ? opts.payload : null,
                sheet: root.width < ThemeContext.tokens.modalBreakpoint
            })
            modal.finished.connect(function (result) { resolve(result) })
            modal.open()
        })
    }

    // Shows the options (objects with value, icon, title, subtitle and the
    // optional trailing, enabled, key) and resolves with the value picked, or
    // undefined when dismissed.
    function showChoiceSheet(context, options, title) {
        choiceListComponent = component(choiceListComponent, "ChoiceList.qml")
        return showAppModal(context, choiceListComponent, title, { payload: options })
    }

    // The decision sheets ask what happens to offline copies with unsaved
    // local edits before something would destroy them. Each resolves with its
    // answer, or undefined when dismissed (the offline gates decide what that
    // means).

    // Before a destructive NAS action; `result` is the scan's { count,
    // totalBytes }. Resolves with "allClean", "keep" or "delete".
    function showDestructivePreflightSheet(context, result) {
        destructivePreflightBody = component(destructivePreflightBody, "DestructivePreflightBody.qml")
        return showAppModal(context, destructivePreflightBody, "Unsaved Changes", { payload: result })
    }

    // When a sign-out still finds unsaved files: `items` are { fileId, name,
    // lastEditedAt, size }; `deletesNow` says the user chose to delete this
    // device's data. Resolves with "waitHere", "syncInBackground" or "skip".
    function showPendingSyncSheet(context, items, deletesNow) {
        pendingSyncBody = component(pendingSyncBody, "PendingSyncSheetBody.qml")
        const count = items.length
        return showAppModal(context, pendingSyncBody,
                            count + " " + (count === 1 ? "file" : "files") + " aren't saved to your Kestrova yet",
                            { payload: { items: items, deletesNow: deletesNow } })
    }

    // At sign-out; `summary` is { count, lastEditedAt, totalBytes } of the
    // unsaved files. Resolves with "keep" or "delete".
    function showLogoutDataSheet(context, summary) {
        logoutDataBody = component(logoutDataBody, "LogoutDataSheetBody.qml")
        return showAppModal(context, logoutDataBody, "Sign out", { payload: summary })
    }
}
