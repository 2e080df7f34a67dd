import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kestrova

// One modal of showAppModal: a centred dialog (at most 560 wide and 85 % of
// the window high) on windows 600 or more wide, a bottom sheet (at most 9/16
// of the window high) on narrower ones. The body and the actions close it with
// `finish(result)`; a dismissal closes it with nothing.
T.Popup {
    id: root

    property string title
    property Component body: null
    property var actions: []
    // An object with a `value` flag, or null. Only the sheet observes it.
    property var preventDismiss: null
    // Data the body may read (the options of a choice sheet).
    property var payload: null
    property bool sheet: false

    readonly property string presentation: sheet ? "sheet" : "dialog"
    readonly property bool dismissBlocked: sheet && preventDismiss !== null && preventDismiss.value === true
    property var result: undefined
    property bool finishing: false

    signal finished(var result)

    function finish(value) {
        result = value
        finishing = true
        close()
    }

    objectName: "app-modal"
    modal: true
    dim: true
    focus: true
    padding: 0
    closePolicy: dismissBlocked ? T.Popup.NoAutoClose : T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside

    readonly property real windowWidth: parent ? parent.width : 0
    readonly property real windowHeight: parent ? parent.height : 0
    readonly property real neededHeight: content.implicitHeight + 48

    width: sheet ? windowWidth
                 : Math.max(Math.min(280, windowWidth), Math.min(ThemeContext.tokens.modalMaxWidth, windowWidth - 80))
    height: sheet ? Math.min(neededHeight, windowHeight * 9 / 16, windowHeight * 0.9)
                  : Math.min(neededHeight, windowHeight * 0.85, windowHeight - 48)
    x: (windowWidth - width) / 2
    y: sheet ? windowHeight - height + dragOffset : (windowHeight - height) / 2

    property real dragOffset: 0

    onClosed: {
        finished(finishing ? result : undefined)
        destroy()
    }

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.54) }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: ThemeContext.tokens.changeDuration; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: ThemeContext.tokens.pressDuration }
    }

    background: Rectangle {
        // Dialogs take the raised container colour; sheets the surface, with
        // the lower corners hidden below the window's edge.
        color: root.sheet ? ThemeContext.colors.surface : ThemeContext.colors.surfaceContainerHigh
        radius: root.sheet ? 28 : ThemeContext.tokens.radiusLarge
        anchors.fill: parent
        anchors.bottomMargin: root.sheet ? -radius : 0

        DragHandler {
            enabled: root.sheet && root.preventDismiss === null
            target: null
            yAxis.enabled: true
            xAxis.enabled: false
            onTranslationChanged: root.dragOffset = Math.max(0, translation.y)
            onActiveChanged: {
                if (active)
                    return
                if (root.dragOffset > root.height / 3)
                    root.close()
                else
                    root.dragOffset = 0
            }
        }
    }

    contentItem: Flickable {
        id: scroller
        clip: true
        contentWidth: width
        contentHeight: content.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height

        T.ScrollBar.vertical: T.ScrollBar {
            policy: scroller.interactive ? T.ScrollBar.AsNeeded : T.ScrollBar.AlwaysOff
            contentItem: Rectangle {
                implicitWidth: 4
                radius: 2
                color: ThemeContext.colors.onSurfaceVariant
                opacity: 0.5
            }
        }

        ColumnLayout {
            id: content
            x: 24
            y: 24
            width: scroller.width - 48
            spacing: 0

            AppText {
                Layout.fillWidth: true
                role: "titleLarge"
                text: root.title
                wrapMode: Text.Wrap
            }
            VGap { size: 16 }
            Loader {
                id: bodyLoader
                objectName: "app-modal-body"
                Layout.fillWidth: true
                sourceComponent: root.body
                onLoaded: if (item.hasOwnProperty("modal")) item.modal = root
            }
            VGap { size: 24; visible: root.actions.length > 0 }
            Row {
                objectName: "app-modal-actions"
                visible: root.actions.length > 0
                Layout.alignment: Qt.AlignRight
                Repeater {
                    model: root.actions
                    Row {
                        Loader {
                            sourceComponent: modelData
                            onLoaded: if (item.hasOwnProperty("modal")) item.modal = root
                        }
                        Item { width: 8; height: 1 }
                    }
                }
            }
        }
    }
}
