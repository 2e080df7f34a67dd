import QtQuick
import Kestrova

// The body of the "Unsaved Changes" sheet (the modal's payload is the scan's
// { count, totalBytes }): the warning, the save-first progress, and the views
// of a run that gave up, waits on a conflict or failed. It closes the modal
// with "allClean", "keep" or "delete".
Item {
    id: root

    property var modal: null
    readonly property var dirty: modal && modal.payload ? modal.payload : ({ count: 0, totalBytes: 0 })

    implicitHeight: view.implicitHeight

    DestructivePreflightState {
        id: preflight
        fileCount: root.dirty.count
        totalBytes: root.dirty.totalBytes
        onAnswered: decision => root.answer(decision)
    }

    function answer(decision) {
        if (modal)
            modal.finish(decision)
    }

    // The full-width buttons of a view, in order.
    component Choices: Column {
        width: parent ? parent.width : 0
        spacing: 8
    }

    Loader {
        id: view
        width: parent.width
        sourceComponent: ({
            warning: warningView,
            saving: savingView,
            giveUp: giveUpView,
            conflict: conflictView,
            error: errorView
        })[preflight.view]
    }

    Component {
        id: warningView
        Column {
            spacing: 16
            StatusBanner {
                objectName: "destructive-preflight-banner"
                width: parent.width
                tone: "warning"
                icon: "warning"
                message: preflight.warningText
            }
            Choices {
                SecondaryButton {
                    objectName: "destructive-preflight-keep"
                    width: parent.width
                    text: "Keep them"
                    onClicked: root.answer("keep")
                }
                DestructiveButton {
                    objectName: "destructive-preflight-delete"
                    width: parent.width
                    text: "Delete them anyway"
                    onClicked: root.answer("delete")
                }
                PrimaryButton {
                    objectName: "destructive-preflight-save-first"
                    width: parent.width
                    text: "Save them first, then continue"
                    onClicked: preflight.saveFirst()
                }
            }
        }
    }

    Component {
        id: savingView
        Column {
            spacing: 16
            StatusBanner {
                objectName: "destructive-preflight-banner"
                width: parent.width
                tone: preflight.savingTone
                icon: "upload"
                message: preflight.savingText
            }
            AppProgressBar {
                objectName: "destructive-preflight-progress"
                width: parent.width
                tone: "info"
                value: preflight.progress
            }
            Column {
                width: parent.width
                spacing: 4
                AppText {
                    objectName: "destructive-preflight-progress-text"
                    width: parent.width
                    role: "bodyMedium"
                    text: preflight.progressText
                    wrapMode: Text.Wrap
                }
                AppText {
                    objectName: "destructive-preflight-eta"
                    width: parent.width
                    role: "bodySmall"
                    text: preflight.etaText
                    color: ThemeContext.colors.onSurfaceVariant
                }
            }
            Row {
                spacing: 8
                AppTextButton {
                    objectName: "destructive-preflight-switch-keep"
                    text: "Keep instead"
                    onClicked: preflight.keepRun()
                }
                AppTextButton {
                    objectName: "destructive-preflight-switch-delete"
                    text: "Delete anyway"
                    onClicked: preflight.deleteRunAnyway()
                }
            }
        }
    }

    Component {
        id: giveUpView
        Column {
            spacing: 16
            StatusBanner {
                objectName: "destructive-preflight-banner"
                width: parent.width
                tone: "danger"
                icon: "error"
                message: "We couldn't finish saving your changes after repeated tries. Nothing was deleted."
            }
            Choices {
                SecondaryButton {
                    objectName: "destructive-preflight-give-up-keep"
                    width: parent.width
                    text: "Keep them"
                    onClicked: preflight.keepRun()
                }
                DestructiveButton {
                    objectName: "destructive-preflight-give-up-delete"
                    width: parent.width
                    text: "Delete them anyway"
                    onClicked: preflight.deleteRunAnyway()
                }
                PrimaryButton {
                    objectName: "destructive-preflight-try-again"
                    width: parent.width
                    text: "Try again"
                    onClicked: preflight.tryRunAgain()
                }
            }
        }
    }

    Component {
        id: conflictView
        Column {
            spacing: 16
            StatusBanner {
                objectName: "destructive-preflight-banner"
                width: parent.width
                tone: "warning"
                icon: "warning"
                message: "One of these files has a saving conflict that needs your attention first -- open it from your offline files to resolve it."
            }
            Choices {
                SecondaryButton {
                    objectName: "destructive-preflight-conflict-keep"
                    width: parent.width
                    text: "Keep them"
                    onClicked: preflight.keepRun()
                }
                DestructiveButton {
                    objectName: "destructive-preflight-conflict-delete"
                    width: parent.width
                    text: "Delete them anyway"
                    onClicked: preflight.deleteRunAnyway()
                }
            }
        }
    }

    Component {
        id: errorView
        Column {
            spacing: 16
            StatusBanner {
                objectName: "destructive-preflight-banner"
                width: parent.width
                tone: "danger"
                icon: "error"
                message: "Something went wrong while saving your changes. Nothing was deleted."
            }
            Choices {
                SecondaryButton {
                    objectName: "destructive-preflight-error-keep"
                    width: parent.width
                    text: "Keep them"
                    onClicked: root.answer("keep")
                }
                DestructiveButton {
                    objectName: "destructive-preflight-error-delete"
                    width: parent.width
                    text: "Delete them anyway"
                    onClicked: root.answer("delete")
                }
                PrimaryButton {
                    objectName: "destructive-preflight-error-retry"
                    width: parent.width
                    text: "Try again"
                    onClicked: preflight.saveFirst()
                }
            }
        }
    }
}
