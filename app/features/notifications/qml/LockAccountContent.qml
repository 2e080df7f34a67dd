import QtQuick
import QtQuick.Layouts
import Kestrova
import Kestrova.Features

// The body of "Sign out everywhere else?" for one notification (the modal's
// payload: { id, nasId }): the warning with "Cancel" and "Sign out others",
// a spinner while the NAS locks the account, then what was done, with a
// retry when the cloud's recovery copy could not be removed yet.
ColumnLayout {
    id: root

    property var modal: null

    objectName: "lock-account-content"
    spacing: 0

    function close() {
        if (modal)
            modal.finish(undefined)
    }

    LockAccountController {
        id: lock
        objectName: "lock-account-controller"
        notificationId: root.modal && root.modal.payload ? root.modal.payload.id : ""
        nasId: root.modal && root.modal.payload ? root.modal.payload.nasId : ""
    }

    // confirm and error
    ColumnLayout {
        Layout.fillWidth: true
        visible: lock.phase === "confirm" || lock.phase === "error"
        spacing: 0

        AppText {
            Layout.fillWidth: true
            text: "This signs your account out on every other device, turns off phone recovery for encrypted "
                  + "folders, and switches off public links and invite codes made since this alert. Drives you "
                  + "mapped on a computer disconnect and must be added again. You stay signed in here. Then "
                  + "change your Google or email password."
            wrapMode: Text.Wrap
        }
        VGap { size: 12; visible: lock.phase === "error" }
        AppText {
            objectName: "lock-account-error"
            Layout.fillWidth: true
            visible: lock.phase === "error"
            text: lock.error !== "" ? lock.error : "Something went wrong."
            color: ThemeContext.colors.error
            wrapMode: Text.Wrap
        }
        VGap { size: 24 }
        Row {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            AppTextButton {
                objectName: "lock-account-cancel"
                text: "Cancel"
                onClicked: root.close()
            }
            DestructiveButton {
                objectName: "lock-account-confirm"
                text: lock.phase === "error" ? "Try again" : "Sign out others"
                onClicked: lock.start()
            }
        }
    }

    // working
    Item {
        Layout.fillWidth: true
        implicitHeight: 64
        visible: lock.phase === "working"
        AppLoadingIndicator {
            objectName: "lock-account-working"
            anchors.centerIn: parent
            size: 32
        }
    }

    // done
    ColumnLayout {
        objectName: "lock-account-done"
        Layout.fillWidth: true
        visible: lock.phase === "done"
        spacing: 12

        AppText {
            Layout.fillWidth: true
            text: "Done. Every other device is signed out, and public links and invite codes made since the "
                  + "alert are switched off (your notifications list them). Change your Google or email "
                  + "password now."
            wrapMode: Text.Wrap
        }
        AppText {
            objectName: "lock-account-recovery-off"
            Layout.fillWidth: true
            visible: lock.recoveryWasOn
            text: "Phone recovery is off. Next time you open an encrypted folder, re-enter your passphrase."
            wrapMode: Text.Wrap
        }
        AppText {
            objectName: "lock-account-cloud-failed"
            Layout.fillWidth: true
            visible: lock.cloudHalfFailed
            text: "We could not remove the recovery copy stored in your cloud account yet."
            color: ThemeContext.colors.error
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 12
            spacing: 8
            SecondaryButton {
                objectName: "lock-account-cloud-retry"
                visible: lock.cloudHalfFailed
                enabled: !lock.retrying
                text: "Retry"
                onClicked: lock.retryCloudHalf()
            }
            Item { Layout.fillWidth: true }
            PrimaryButton {
                objectName: "lock-account-close"
                text: "Close"
                onClicked: root.close()
            }
        }
    }
}
