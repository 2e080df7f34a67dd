import QtQuick
import Kestrova
import Kestrova.Features

// The state of the NAS service on this computer, beside the sign-in form:
// starting, unreachable, in need of repair, waiting for an owner (with its PIN
// and QR code) or already claimed. Hidden while nothing is known.
AppCard {
    id: root

    objectName: "claim-panel"
    visible: panel.shown
    elevated: true
    padding: 24

    ClaimPanelController { id: panel }

    // Icon, bold title and a muted line under it.
    component Notice: Column {
        property alias icon: noticeIcon.name
        property alias iconColor: noticeIcon.color
        property alias title: noticeTitle.text
        property alias titleName: noticeTitle.objectName
        property alias detail: noticeDetail.text

        width: parent ? parent.width : 0
        spacing: 8

        AppIcon { id: noticeIcon; size: 32; visible: name !== "" }
        AppText { id: noticeTitle; width: parent.width; role: "titleMedium"; weight: Font.Bold; wrapMode: Text.Wrap }
        AppText {
            id: noticeDetail
            width: parent.width
            visible: text !== ""
            role: "bodyMedium"
            color: ThemeContext.colors.onSurfaceVariant
            wrapMode: Text.Wrap
        }
    }

    Column {
        width: parent.width
        spacing: 16

        Column {
            visible: panel.status === "starting"
            width: parent.width
            spacing: 8

            AppLoadingIndicator { size: 32 }
            Notice {
                titleName: "claim-panel-starting"
                title: "Starting up your NAS…"
                detail: "First start can take a minute while your device gets ready."
            }
        }
        Notice {
            visible: panel.status === "unreachable"
            icon: "cloud_off"
            iconColor: ThemeContext.tones.warning.foreground
            titleName: "claim-panel-unreachable"
            title: "Can't reach the local NAS service"
            detail: "We'll keep trying — this will update automatically once it's reachable."
        }
        Column {
            visible: panel.status === "degraded"
            width: parent.width
            spacing: 8

            Notice {
                icon: "build"
                iconColor: ThemeContext.tones.warning.foreground
                titleName: "claim-panel-degraded"
                title: "Your NAS needs a quick repair"
                detail: "The Kestrova service on this computer is running but cannot open its database yet."
            }
            AppTextButton {
                objectName: "claim-panel-degraded-open"
                text: "Open repair"
                onClicked: panel.openRepair()
            }
        }
        Column {
            readonly property bool owned: ["starting", "unreachable", "degraded", "unclaimed"].indexOf(panel.status) < 0

            visible: panel.status === "unclaimed" || owned
            width: parent.width
            spacing: 16

            AppText {
                objectName: "claim-panel-name"
                width: parent.width
                role: "titleMedium"
                weight: Font.Bold
                wrapMode: Text.Wrap
                text: panel.name
            }
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: panel.qrText !== ""
                width: 184
                height: 184
                radius: ThemeContext.tokens.radiusLarge
                // A QR code needs a light quiet zone in both themes.
                color: "white"

                QrCodeView {
                    objectName: "claim-panel-qr"
                    anchors.centerIn: parent
                    width: 160
                    height: 160
                    text: panel.qrText
                }
            }
            Column {
                visible: panel.status === "unclaimed" && panel.claimCode !== ""
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 4

                AppText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    role: "labelMedium"
                    color: ThemeContext.colors.onSurfaceVariant
                    text: "Claim PIN"
                }
                ClaimPinText { anchors.horizontalCenter: parent.horizontalCenter; pin: panel.claimCode }
            }
            AppText {
                objectName: "claim-panel-caption"
                visible: panel.status === "unclaimed"
                width: parent.width
                role: "bodySmall"
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: ThemeContext.colors.onSurfaceVariant
                text: panel.qrText !== ""
                      ? "Scan the QR code with the Kestrova app to claim this device, or sign in to claim it from here."
                      : "Enter the PIN in the Kestrova app to claim this device, or sign in to claim it from here."
            }
            Row {
                visible: parent.owned
                width: parent.width
                spacing: 8

                AppIcon { name: "verified_user"; size: 20; color: ThemeContext.colors.primary }
                AppText {
                    objectName: "claim-panel-claimed"
                    width: parent.width - 28
                    wrapMode: Text.Wrap
                    text: panel.claimedLine
                }
            }
        }
    }
}
