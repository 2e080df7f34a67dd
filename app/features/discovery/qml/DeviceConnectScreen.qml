import QtQuick
import Kestrova
import Kestrova.Features

// Finishes connecting the NAS chosen on the discovery screen: its claim PIN
// or an invite code, a live access request, or for the NAS on this computer a
// claim without a code. Back cancels rather than pops.
Item {
    id: root

    property var route: null

    objectName: "device-connect-screen"

    DeviceConnectController { id: controller }

    Keys.onBackPressed: (event) => { event.accepted = true; controller.cancel() }

    // Centred muted text of a panel.
    component PanelNote: AppText {
        width: parent ? parent.width : 0
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: ThemeContext.colors.onSurfaceVariant
    }
    // A panel's error line.
    component PanelError: AppText {
        width: parent ? parent.width : 0
        visible: text !== ""
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: ThemeContext.colors.error
    }

    AuthScaffold {
        anchors.fill: parent
        subtitle: controller.hasSelection ? "Finish connecting your NAS device." : "Connect to your NAS device."

        Column {
            width: parent ? parent.width : 0
            spacing: 16

            AppCard {
                visible: !controller.hasSelection
                width: parent.width
                padding: 24

                AppText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "No device selected."
                }
            }

            Column {
                visible: controller.hasSelection
                width: parent.width
                spacing: 16

                RoundIconButton {
                    objectName: "device-connect-back"
                    iconName: "arrow_back"
                    tooltip: "Back"
                    onClicked: controller.cancel()
                }
                StepIndicator {
                    width: parent.width
                    compact: true
                    count: 2
                    current: 1
                }
                IconAvatar {
                    anchors.horizontalCenter: parent.horizontalCenter
                    rounded: true
                    radius: ThemeContext.tokens.radiusLarge
                    size: 72
                    iconSize: 40
                    icon: controller.pi ? "dns" : "computer"
                }
                AppText {
                    objectName: "device-connect-title"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    role: "titleLarge"
                    weight: Font.Bold
                    text: "Connect to " + controller.name
                }

                // Claim PIN or invite code.
                Column {
                    objectName: "claim-pin-panel"
                    visible: controller.panel === "pin"
                    width: parent.width
                    spacing: 16

                    PanelNote { text: controller.ip + " · LAN\nEnter the claim PIN shown on the device screen." }
                    OtpBoxesInput {
                        id: pin

                        objectName: "claim-pin-field"
                        anchors.horizontalCenter: parent.horizontalCenter
                        enabled: !controller.busy
                        onChanged: {
                            controller.clearError()
                            if (pin.text.length === pin.length)
                                pin.field.focus = false
                        }
                        onSubmitted: controller.submitCode(pin.text)
                    }
                    AppTextButton {
                        objectName: "request-access-button"
                        visible: controller.claimed
                        anchors.horizontalCenter: parent.horizontalCenter
                        iconName: "admin_panel_settings"
                        text: controller.requesting ? "Requesting…" : "Ask the admin for access"
                        enabled: !controller.requesting
                        onClicked: controller.requestAccess()
                    }
                    PanelError { objectName: "claim-pin-error"; text: controller.error }
                    PrimaryButton {
                        objectName: "claim-submit"
                        width: parent.width
                        text: controller.busy ? "Connecting…" : "Connect"
                        enabled: !controller.busy
                        onClicked: controller.submitCode(pin.text)
                    }
                }

                // Waiting for an admin's one-time code.
                Column {
                    objectName: "live-access-panel"
                    visible: controller.panel === "liveAccess"
                    width: parent.width
                    spacing: 16

                    PanelNote {
                        text: "Ask the admin on " + controller.name
                              + " to approve you. They'll read you a 6-digit code — enter it below."
                    }
                    OtpBoxesInput {
                        id: oneTimeCode

                        objectName: "live-access-otp-field"
                        anchors.horizontalCenter: parent.horizontalCenter
                        enabled: !controller.confirming
                        onChanged: controller.clearLiveAccessError()
                        onSubmitted: controller.confirmAccess(oneTimeCode.text)
                    }
                    Column {
                        visible: controller.liveAccessError !== ""
                        width: parent.width
                        spacing: 8

                        PanelError { objectName: "live-access-error"; text: controller.liveAccessError }
                        AppTextButton {
                            objectName: "request-access-again"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: controller.requesting ? "Requesting…" : "Request again"
                            enabled: !controller.requesting
                            onClicked: controller.requestAccess()
                        }
                    }
                    PrimaryButton {
                        objectName: "live-access-confirm"
                        width: parent.width
                        text: controller.confirming ? "Confirming…" : "Confirm"
                        enabled: !controller.confirming && /^\s*[0-9]{6}\s*$/.test(oneTimeCode.text)
                        onClicked: controller.confirmAccess(oneTimeCode.text)
                    }
                }

                // The NAS on this computer: no code needed.
                Column {
                    objectName: "local-claim-panel"
                    visible: controller.panel === "localClaim"
                    width: parent.width
                    spacing: 16

                    PanelNote { text: "This NAS is running on this computer, so no claim code is needed." }
                    StatusBanner {
                        width: parent.width
                        tone: "neutral"
                        icon: "admin_panel_settings"
                        iconTone: "success"
                        message: "Claiming makes this account the admin of " + controller.name + ". Confirm to continue."
                    }
                    AppTextButton {
                        objectName: "local-claim-manual"
                        anchors.horizontalCenter: parent.horizontalCenter
                        iconName: "pin"
                        text: "Enter a claim code instead"
                        enabled: !controller.busy
                        onClicked: controller.enterCodeInstead()
                    }
                    PanelError { text: controller.error }
                    PrimaryButton {
                        objectName: "local-claim-btn"
                        width: parent.width
                        text: controller.busy ? "Claiming…" : "Claim as Admin"
                        enabled: !controller.busy
                        onClicked: controller.localClaim()
                    }
                }
            }
        }
    }
}
