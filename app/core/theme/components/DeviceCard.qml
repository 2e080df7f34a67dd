import QtQuick
import QtQuick.Templates as T
import Kestrova

// The coloured card of one NAS on the dashboard's strip. Its gradient tells how
// the NAS is reached (red while it is offline); an online card shows storage
// and drive health, an offline one its status and a reconnect button.
//
// `cardData`: name, online, method ("lan", "wifi", "relay" or "direct"),
// ipText and lastSeen (optional), usage (0..1), usageText, healthyDrives,
// driveCount, unknownDrives, drives ([{ label, usage, temperature, usageText }]),
// needsAttention, appOnly, detailsKnown.
// `retry` and `attention` are the functions of the "Try reconnecting" button
// and the "Needs attention" chip; without them these are inert.
Item {
    id: root

    property var cardData: ({})
    property bool lone: false
    property Component headerAction: null
    property var retry: null
    property var attention: null

    readonly property bool online: cardData.online === true
    readonly property bool showsAttention: online && cardData.needsAttention === true
    readonly property color onHero: ThemeContext.status.onHero
    readonly property color onHeroMuted: ThemeContext.status.onHeroMuted
    readonly property color veil: Qt.rgba(1, 1, 1, 0.18)
    readonly property color track: Qt.rgba(1, 1, 1, 0.25)

    implicitWidth: 318
    implicitHeight: content.implicitHeight + 2 * content.y
    width: lone && parent ? parent.width : implicitWidth

    // A translucent white pill with small text on the card.
    component HeroPill: Rectangle {
        property alias text: pillText.text
        property alias icon: pillIcon.name
        implicitWidth: pillRow.implicitWidth + 16
        implicitHeight: pillRow.implicitHeight + 6
        radius: ThemeContext.tokens.radiusPill
        color: root.veil

        Row {
            id: pillRow
            anchors.centerIn: parent
            spacing: 4
            AppIcon {
                id: pillIcon
                anchors.verticalCenter: parent.verticalCenter
                visible: name !== ""
                size: 14
                color: root.onHero
            }
            AppText {
                id: pillText
                anchors.verticalCenter: parent.verticalCenter
                role: "labelSmall"
                color: root.onHero
            }
        }
    }

    DiagonalGradient {
        objectName: "device-card-frame"
        anchors.fill: parent
        radius: 21
        stops: ConnectionMethods.stops
        colors: root.online ? ConnectionMethods.connectionGradientOf(root.cardData.method)
                            : ConnectionMethods.offlineGradient

        ShadowLayer {
            readonly property string token: root.online ? ConnectionMethods.connectionShadowOf(root.cardData.method) : "offline"
            shadows: token !== "" ? ThemeContext.shadows[token] : []
        }
    }

    Column {
        id: content
        x: 20
        y: 20
        width: root.width - 40
        spacing: 16

        Column {
            width: parent.width
            spacing: 8

            Row {
                id: header
                width: parent.width
                spacing: 8

                readonly property real fixedWidth: dot.width + chip.width
                    + (ip.visible ? ip.width + spacing : 0)
                    + (action.visible ? action.width + spacing : 0) + 2 * spacing

                StatusDot {
                    id: dot
                    anchors.verticalCenter: parent.verticalCenter
                    online: root.online
                    onHero: true
                    glow: true
                }
                AppText {
                    objectName: "device-card-name"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(0, Math.min(implicitWidth, header.width - header.fixedWidth))
                    role: "titleMedium"
                    text: root.cardData.name || ""
                    color: root.onHero
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                HeroPill {
                    id: chip
                    objectName: "device-card-method"
                    anchors.verticalCenter: parent.verticalCenter
                    text: ConnectionMethods.labelOf(root.cardData.method)
                }
                AppText {
                    id: ip
                    objectName: "device-card-ip"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !!root.cardData.ipText && !root.showsAttention
                    width: Math.min(implicitWidth, 100)
                    role: "labelLarge"
                    text: root.cardData.ipText || ""
                    color: root.onHeroMuted
                    horizontalAlignment: Text.AlignRight
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Loader {
                    id: action
                    anchors.verticalCenter: parent.verticalCenter
                    active: root.headerAction !== null
                    visible: active
                    sourceComponent: root.headerAction
                }
            }

            T.AbstractButton {
                id: attentionChip
                objectName: root.attention ? "device-card-attention-chip" : "device-card-attention"
                visible: root.showsAttention
                enabled: root.attention !== null
                focusPolicy: enabled ? Qt.StrongFocus : Qt.NoFocus
                hoverEnabled: enabled
                padding: 0
                implicitWidth: attentionPill.implicitWidth
                implicitHeight: attentionPill.implicitHeight
                Accessible.name: "Needs attention"

                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: root.attention()

                contentItem: HeroPill {
                    id: attentionPill
                    icon: "warning"
                    text: "Needs attention"
                    border.width: attentionChip.visualFocus ? 2 : 0
                    border.color: root.onHero
                }
                HoverHandler {
                    enabled: attentionChip.enabled
                    cursorShape: Qt.PointingHandCursor
                }
            }
        }

        // Online: storage and drives.
        Column {
            objectName: "device-card-online-body"
            visible: root.online
            width: parent.width
            spacing: 8

            Row {
                spacing: 16

                UsageDonut {
                    objectName: "device-card-donut"
                    size: 64
                    fraction: root.cardData.usage || 0
                    label: root.cardData.detailsKnown === true
                        ? Math.round(Math.max(0, Math.min(1, root.cardData.usage || 0)) * 100) + "%" : "—"
                    fillColor: root.onHero
                    trackColor: root.track
                    labelColor: root.onHero
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4

                    AppText {
                        role: "labelSmall"
                        text: "Storage"
                        color: root.onHeroMuted
                    }
                    AppText {
                        objectName: "device-card-usage"
                        role: "titleSmall"
                        text: root.cardData.usageText || ""
                        color: root.onHero
                    }
                    HeroPill {
                        objectName: "device-card-health"
                        text: root.cardData.detailsKnown === true
                            ? Formats.drivesHealthyLabel(root.cardData.healthyDrives || 0, root.cardData.driveCount || 0,
                                                         root.cardData.unknownDrives || 0)
                            : "Checking…"
                    }
                }
            }
            Repeater {
                model: root.cardData.drives || []
                DriveRow {
                    required property var modelData
                    width: parent.width
                    name: modelData.label
                    usage: modelData.usage
                    temperature: modelData.temperature ?? NaN
                    detail: modelData.usageText || ""
                    color: root.onHero
                    detailColor: root.onHeroMuted
                    trackColor: root.track
                }
            }
        }

        // Offline: status and the reconnect button.
        Column {
            objectName: "device-card-offline-body"
            visible: !root.online
            width: parent.width
            spacing: 16

            Row {
                spacing: 16

                Item {
                    width: 64
                    height: 64

                    ProgressArc {
                        anchors.fill: parent
                        strokeWidth: 6
                        spanAngle: 360
                        color: root.track
                    }
                    AppIcon {
                        anchors.centerIn: parent
                        name: "cloud_off"
                        size: 28
                        color: root.onHero
                    }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4

                    AppText {
                        role: "labelSmall"
                        text: "Status"
                        color: root.onHeroMuted
                    }
                    AppText {
                        objectName: "device-card-status"
                        role: "headlineSmall"
                        text: root.cardData.appOnly === true ? "App only" : "Offline"
                        color: root.onHero
                    }
                    HeroPill {
                        objectName: "device-card-last-seen"
                        visible: !!root.cardData.lastSeen
                        text: "Last seen " + (root.cardData.lastSeen || "")
                    }
                }
            }
            AppButtonBase {
                objectName: "device-card-retry"
                width: parent.width
                text: "Try reconnecting"
                iconName: "refresh"
                enabled: root.retry !== null
                fillColor: root.veil
                foregroundColor: root.onHero
                keepColorsWhenDisabled: true
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: root.retry()
            }
        }
    }
}
