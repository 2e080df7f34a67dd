import QtQuick
import Kestrova

// The transient messages of one window, along its bottom edge. Each message
// has a bar and a time of its own; bars stack upwards with the newest at the
// bottom, so two messages never cover each other. Beyond `maxShown` bars a
// message waits for a place, and its time starts once it shows. A bar with an
// action belongs to the item that showed it: once that item is gone the bar
// hides and neither its action nor its closing callback runs (whatever they
// would call went with the item).
Item {
    id: root

    objectName: "snack-bar-host"
    anchors.fill: parent
    z: 100

    readonly property int maxShown: 3
    // How long each message shows.
    property int duration: ThemeContext.tokens.snackBarDuration
    // The bars, oldest first.
    property var bars: []
    // The bars on screen share the width of the widest.
    readonly property real barWidth: Math.min(column.width, Math.max(280, bars.reduce(
        (widest, bar) => bar.onScreen ? Math.max(widest, bar.wantedWidth) : widest, 0)))

    function show(message) {
        return _add({ text: message })
    }

    // `closed` runs when the message goes without its action being chosen.
    function showWithAction(message, actionLabel, action, closed, owner) {
        return _add({ text: message, actionLabel: actionLabel, action: action, closed: closed || null,
                      owner: owner, owned: true })
    }

    // The message replaces the ones shown.
    function showAlone(message) {
        clear()
        return show(message)
    }

    // Every message goes, as closed without its action.
    function clear() {
        for (const bar of bars.slice())
            bar.dismiss()
    }

    function _add(properties) {
        const bar = barComponent.createObject(column, properties)
        bars = bars.concat([bar])
        return bar
    }

    function _remove(bar) {
        bars = bars.filter(other => other !== bar)
        bar.destroy()
    }

    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: parent.width - 32
        spacing: 8
    }

    Component {
        id: barComponent

        Rectangle {
            id: bar

            property string text
            property string actionLabel
            property var action: null
            property var closed: null
            property QtObject owner: null
            property bool owned: false
            readonly property bool onScreen: {
                const place = root.bars.indexOf(bar)
                return place >= 0 && place < root.maxShown
            }
            readonly property bool ownerGone: owned && owner === null
            // Its place goes to the next message at once.
            onOwnerGoneChanged: if (ownerGone) dismiss()

            function dismiss() {
                const closedCallback = ownerGone ? null : closed
                root._remove(bar)
                if (closedCallback)
                    closedCallback()
            }

            function act() {
                const chosen = ownerGone ? null : action
                root._remove(bar)
                if (chosen)
                    chosen()
            }

            objectName: "snack-bar"
            anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
            readonly property real wantedWidth: label.implicitWidth + (actionButton.visible ? actionButton.implicitWidth + 8 : 0) + 32

            width: root.barWidth
            height: Math.max(48, content.implicitHeight + 16)
            visible: onScreen && !ownerGone
            radius: ThemeContext.tokens.radiusSmall
            color: ThemeContext.colors.inverseSurface

            Timer {
                interval: root.duration
                running: bar.onScreen
                onTriggered: bar.dismiss()
            }

            Row {
                id: content
                anchors.verticalCenter: parent.verticalCenter
                x: 16
                width: parent.width - 32
                spacing: 8

                AppText {
                    id: label
                    objectName: "snack-bar-text"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - (actionButton.visible ? actionButton.width + 8 : 0)
                    role: "bodyMedium"
                    color: ThemeContext.colors.onInverseSurface
                    text: bar.text
                    wrapMode: Text.Wrap
                }
                AppTextButton {
                    id: actionButton
                    objectName: "snack-bar-action"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: bar.actionLabel !== ""
                    foregroundColor: ThemeContext.colors.inversePrimary
                    text: bar.actionLabel
                    onClicked: bar.act()
                }
            }
        }
    }
}
