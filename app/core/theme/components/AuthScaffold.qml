import QtQuick
import Kestrova

// The frame of the screens before sign-in. Windows 1024 or more wide show a
// brand panel (headline, feature lines, the claim panel) beside a 480-wide
// form column; narrower windows show the application icon over the form in one
// centred column. The form (`child`, the default property), `claimPanel` and
// `formTop` move between the two layouts without being rebuilt, so what a
// person typed survives a resize. (Every item has an anchor line `top`, hence
// `formTop`.)
Item {
    id: root

    default property Item child: null
    property string subtitle
    property Item claimPanel: null
    // Feature lines of the brand panel: { icon, label }.
    property var heroFeatures: []
    property string heroTitle
    property string heroBody
    // Shown above the form in the wide layout only.
    property Item formTop: null

    readonly property bool wide: Window.width >= 1024
    readonly property string headline: heroTitle !== "" ? heroTitle
        : subtitle !== "" ? subtitle : "Your personal cloud, self-hosted on your own hardware."
    readonly property color brandText: ThemeContext.colors.onPrimaryContainer

    Binding { target: root.child; property: "parent"; value: root.wide ? wideChild : narrowChild; when: root.child !== null }
    Binding { target: root.claimPanel; property: "parent"; value: root.wide ? wideClaim : narrowClaim; when: root.claimPanel !== null }
    Binding { target: root.formTop; property: "parent"; value: wideTop; when: root.formTop !== null }

    // The page background behind the form.
    component CanvasBackground: Rectangle {
        gradient: Gradient {
            GradientStop { position: 0; color: ThemeContext.gradients.canvas.top }
            GradientStop { position: 1; color: ThemeContext.gradients.canvas.bottom }
        }
    }

    // A holder that stretches the control it holds to its own width.
    component Holder: Item {
        width: parent ? parent.width : 0
        height: children.length > 0 ? children[0].height : 0
        visible: children.length > 0
        onChildrenChanged: {
            if (children.length > 0)
                children[0].width = Qt.binding(() => width)
        }
    }

    component AppIconImage: Image {
        source: "qrc:/assets/images/icon.png"
        fillMode: Image.PreserveAspectFit
        mipmap: true
        smooth: true
    }

    Row {
        visible: root.wide
        anchors.fill: parent

        Rectangle {
            id: brandPanel

            objectName: "auth-brand-panel"
            width: parent.width - formColumn.width
            height: parent.height
            clip: true
            gradient: Gradient {
                GradientStop { position: 0; color: ThemeContext.gradients.brandPanel.top }
                GradientStop { position: 1; color: ThemeContext.gradients.brandPanel.bottom }
            }

            // Decorative circles over the whole panel.
            Repeater {
                model: [{ x: 0.2, y: 0.2, r: 150 }, { x: 0.8, y: 0.7, r: 250 }, { x: 0.1, y: 0.9, r: 100 }]

                Rectangle {
                    x: modelData.x * brandPanel.width - modelData.r
                    y: modelData.y * brandPanel.height - modelData.r
                    width: 2 * modelData.r
                    height: width
                    radius: modelData.r
                    color: ThemeContext.dark ? Qt.rgba(1, 1, 1, 0.10) : "#47FFFFFF"
                }
            }

            Item {
                anchors.fill: parent
                anchors.margins: 48

                Row {
                    id: brandHeader
                    spacing: 12

                    Rectangle {
                        width: 40
                        height: 40
                        radius: ThemeContext.tokens.radiusSmall
                        color: ThemeContext.colors.surface

                        AppIconImage {
                            anchors.centerIn: parent
                            width: 32
                            height: 32
                        }
                    }
                    AppText {
                        anchors.verticalCenter: parent.verticalCenter
                        role: "titleLarge"
                        text: "Kestrova"
                        color: root.brandText
                    }
                }

                AppFlickable {
                    id: hero

                    anchors.top: brandHeader.bottom
                    anchors.topMargin: 24
                    anchors.bottom: parent.bottom
                    width: parent.width
                    contentWidth: width
                    contentHeight: heroColumn.height
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true

                    Column {
                        id: heroColumn

                        y: Math.max(0, (hero.height - height) / 2)
                        width: hero.width
                        spacing: 24

                        Column {
                            width: parent.width
                            spacing: 12

                            AppText {
                                objectName: "auth-headline"
                                width: parent.width
                                role: "headlineSmall"
                                text: root.headline
                                color: root.brandText
                                wrapMode: Text.Wrap
                            }
                            AppText {
                                objectName: "auth-hero-body"
                                width: parent.width
                                visible: root.heroTitle !== "" && root.heroBody !== ""
                                role: "bodyMedium"
                                text: root.heroBody
                                color: ThemeContext.colors.onSurfaceVariant
                                wrapMode: Text.Wrap
                            }
                        }

                        Column {
                            width: parent.width
                            visible: root.heroFeatures.length > 0
                            spacing: 12

                            Repeater {
                                model: root.heroFeatures

                                Row {
                                    objectName: "auth-hero-feature"
                                    spacing: 8

                                    AppIcon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: modelData.icon
                                        size: 16
                                        color: ThemeContext.colors.primary
                                    }
                                    AppText {
                                        anchors.verticalCenter: parent.verticalCenter
                                        role: "labelLarge"
                                        text: modelData.label
                                        color: root.brandText
                                    }
                                }
                            }
                        }

                        Holder {
                            id: wideClaim
                            width: Math.min(parent.width, 400)
                            anchors.horizontalCenter: parent.horizontalCenter
                        }
                    }
                }
            }
        }

        CanvasBackground {
            id: formColumn

            width: 480
            height: parent.height

            AppFlickable {
                id: formScroller

                anchors.fill: parent
                contentWidth: width
                contentHeight: formContent.height + 48
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                Column {
                    id: formContent

                    x: (formScroller.width - width) / 2
                    y: Math.max(24, (formScroller.height - height) / 2)
                    width: Math.min(400, formScroller.width - 48)

                    Holder { id: wideTop }
                    VGap { size: 24; visible: wideTop.visible }
                    Holder { id: wideChild }
                }
            }
        }
    }

    CanvasBackground {
        visible: !root.wide
        anchors.fill: parent

        AppFlickable {
            id: narrowScroller

            anchors.fill: parent
            contentWidth: width
            contentHeight: narrowContent.height + 48
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            ContentConstraint {
                id: narrowContent

                x: 24
                y: Math.max(24, (narrowScroller.height - height) / 2)
                width: narrowScroller.width - 48
                maxWidth: 400

                Column {
                    width: narrowContent.contentWidth

                    AppIconImage {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 48
                        height: 48
                    }
                    AppText {
                        objectName: "auth-subtitle"
                        width: parent.width
                        visible: root.subtitle !== ""
                        role: "bodyMedium"
                        text: root.subtitle
                        color: ThemeContext.colors.onSurfaceVariant
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                    }
                    VGap { size: 32 }
                    Holder { id: narrowClaim }
                    VGap { size: 24; visible: narrowClaim.visible }
                    Holder { id: narrowChild }
                }
            }
        }
    }
}
