import QtQuick
import QtQuick.Templates as T
import Kestrova

// A person as a photo or as initials in a circle of `radius`. The photo is
// `photoBytes` when there are any, else `photoUrl`; while it cannot be loaded
// the initials stay. With `editable` a camera badge at the bottom right emits
// `editPhoto`; while `busy` a spinner takes the badge's place.
Item {
    id: root

    property string displayName
    property string photoUrl
    property var photoBytes: null
    property real radius: 20
    property bool editable: false
    property bool busy: false

    signal editPhoto()

    // Set when the photo failed to load; a different photo clears it.
    property bool _imageFailed: false

    readonly property bool hasBytes: photoBytes !== null && photoBytes !== undefined && photoBytes.byteLength > 0
    readonly property url photoSource: _imageFailed ? ""
        : hasBytes ? DataUrls.fromBytes(photoBytes) : photoUrl
    readonly property string initials: initialsOf(displayName)
    readonly property bool badged: editable || busy

    // The first letters of the first and the last word, in upper case; "?"
    // for a blank name. A letter beyond 16 bits (two UTF-16 units) stays whole.
    function initialsOf(name) {
        const words = name.trim().split(/\s+/).filter(word => word.length > 0)
        const first = word => {
            const unit = word.charCodeAt(0)
            return word.slice(0, unit >= 0xD800 && unit < 0xDC00 ? 2 : 1).toUpperCase()
        }
        if (words.length === 0)
            return "?"
        return words.length === 1 ? first(words[0]) : first(words[0]) + first(words[words.length - 1])
    }

    onPhotoUrlChanged: _imageFailed = false
    onPhotoBytesChanged: _imageFailed = false

    implicitWidth: 2 * radius + (badged ? 12 : 0)
    implicitHeight: implicitWidth

    Rectangle {
        id: circle

        objectName: "app-avatar-circle"
        width: 2 * root.radius
        height: width
        radius: root.radius
        color: ThemeContext.colors.primaryContainer

        AppText {
            objectName: "app-avatar-initials"
            anchors.centerIn: parent
            role: root.radius <= 20 ? "labelLarge" : root.radius <= 28 ? "titleLarge" : "headlineMedium"
            text: root.initials
            color: ThemeContext.colors.onPrimaryContainer
        }

        // Loads and decodes the photo off the UI thread; the canvas below
        // draws it cut to the circle.
        Image {
            id: photo
            objectName: "app-avatar-photo"
            visible: false
            asynchronous: true
            source: root.photoSource
            onStatusChanged: {
                if (status === Image.Error)
                    root._imageFailed = true
                photoCanvas.requestPaint()
            }
        }

        Canvas {
            id: photoCanvas
            anchors.fill: parent
            visible: photo.status === Image.Ready
            onWidthChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                if (photo.status !== Image.Ready)
                    return
                // Cover the circle: the image's centred square, scaled.
                const side = Math.min(photo.implicitWidth, photo.implicitHeight)
                ctx.beginPath()
                ctx.arc(width / 2, height / 2, width / 2, 0, 2 * Math.PI)
                ctx.clip()
                ctx.drawImage(photo, (photo.implicitWidth - side) / 2, (photo.implicitHeight - side) / 2, side, side,
                              0, 0, width, height)
            }
        }
    }

    Rectangle {
        objectName: "app-avatar-busy"
        visible: root.busy
        x: root.width - 36
        y: root.height - 36
        width: 24
        height: 24
        radius: 12
        color: ThemeContext.colors.surface

        AppLoadingIndicator {
            anchors.centerIn: parent
            size: 16
            strokeWidth: 2
            visible: root.busy
        }
    }

    T.AbstractButton {
        id: editBadge

        objectName: "app-avatar-edit-badge"
        visible: root.editable && !root.busy
        x: root.width - width
        y: root.height - height
        width: 48
        height: 48
        hoverEnabled: true
        focusPolicy: visible ? Qt.StrongFocus : Qt.NoFocus
        onClicked: root.editPhoto()

        contentItem: Item {}
        background: Item {
            Rectangle {
                anchors.centerIn: parent
                width: 24
                height: 24
                radius: 12
                color: ThemeContext.colors.primary

                AppIcon {
                    anchors.centerIn: parent
                    name: "photo_camera"
                    size: 16
                    color: ThemeContext.colors.onPrimary
                }
                StateLayer {
                    color: ThemeContext.colors.onPrimary
                    pressed: editBadge.pressed
                    hovered: editBadge.hovered
                }
            }
            // The focus ring.
            Rectangle {
                anchors.centerIn: parent
                width: 30
                height: 30
                radius: 15
                color: "transparent"
                visible: editBadge.visualFocus
                border.width: 2
                border.color: ThemeContext.colors.primary
            }
        }
    }
}
