import QtQuick
import Kestrova

// A transient message along the bottom of its parent, with an optional
// action. Showing another message replaces the one on screen, which counts as
// closed without its action; a message left alone closes after `duration`.
Item {
    id: root

    property int duration: 4000
    readonly property string text: _text
    readonly property bool shown: _text !== ""

    property string _text: ""
    property string _actionLabel: ""
    property var _action: null
    property var _closed: null

    // `closed` runs when the message goes without its action being chosen.
    function show(message, actionLabel, action, closed) {
        dismiss()
        _text = message
        _actionLabel = actionLabel || ""
        _action = action || null
        _closed = closed || null
        timer.restart()
    }

    function dismiss() {
        if (!shown)
            return
        const closed = _closed
        _reset()
        if (closed)
            closed()
    }

    function act() {
        const action = _action
        _reset()
        if (action)
            action()
    }

    function _reset() {
        timer.stop()
        _text = ""
        _actionLabel = ""
        _action = null
        _closed = null
    }

    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    height: bar.height + 32
    z: 100
    visible: shown

    Timer {
        id: timer
        interval: root.duration
        onTriggered: root.dismiss()
    }

    Rectangle {
        id: bar
        objectName: "snack-bar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: Math.min(root.width - 32, Math.max(280, label.implicitWidth + (action.visible ? action.implicitWidth + 8 : 0) + 32))
        height: Math.max(48, content.implicitHeight + 16)
        radius: ThemeContext.tokens.radiusSmall
        color: ThemeContext.colors.inverseSurface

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
                width: parent.width - (action.visible ? action.width + 8 : 0)
                role: "bodyMedium"
                color: ThemeContext.colors.onInverseSurface
                text: root._text
                wrapMode: Text.Wrap
            }
            AppTextButton {
                id: action
                objectName: "snack-bar-action"
                anchors.verticalCenter: parent.verticalCenter
                visible: root._actionLabel !== ""
                foregroundColor: ThemeContext.colors.inversePrimary
                text: root._actionLabel
                onClicked: root.act()
            }
        }
    }
}
