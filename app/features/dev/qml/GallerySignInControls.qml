import QtQuick
import Kestrova

// The theme gallery's sections of the sign-in controls: the sign-in frame and
// its step indicators, code entry and display, avatars and notification rows.
// Like the rest of the gallery, nothing here has an effect.
Column {
    id: root

    GallerySection {
        title: "Sign-in frame"

        StepIndicator {
            objectName: "gallery-steps"
            labels: ["Find your NAS", "Claim it", "Finish"]
            current: 1
        }
        StepIndicator {
            objectName: "gallery-steps-compact"
            width: Math.min(parent.width, 240)
            compact: true
            count: 3
            current: 2
        }
        SecondaryButton {
            objectName: "gallery-google-button"
            text: "Continue with Google"
            leading: Component { GoogleLogo {} }
        }

        // The frame as a sign-in screen would show it, in a box of its own.
        Rectangle {
            width: parent.width
            height: 520
            color: "transparent"
            border.width: 1
            border.color: ThemeContext.colors.outlineVariant
            clip: true

            AuthScaffold {
                objectName: "gallery-auth-scaffold"
                anchors.fill: parent
                anchors.margins: 1
                subtitle: "Sign in to reach your files"
                heroTitle: "Your files, at home and away"
                heroBody: "Kestrova keeps your photos, files and backups on a NAS you own."
                heroFeatures: [
                    { icon: "lock", label: "Private by design" },
                    { icon: "sync", label: "Folders kept in sync" },
                    { icon: "photo_library", label: "Phone photos backed up" }
                ]

                Column {
                    spacing: 16

                    AppText { role: "headlineSmall"; text: "Sign in" }
                    AppTextField { objectName: "gallery-auth-email"; width: parent.width; label: "Email" }
                    PrimaryButton { width: parent.width; text: "Continue" }
                }
            }
        }
    }

    GallerySection {
        title: "Codes"

        OtpBoxesInput { objectName: "gallery-otp" }
        ClaimPinText { pin: "482913" }
        QrCodeView {
            objectName: "gallery-qr"
            text: "kestrova://claim?code=482913"
        }
    }

    GallerySection {
        title: "Avatars and notifications"

        Row {
            spacing: 16

            AppAvatar { anchors.verticalCenter: parent.verticalCenter; displayName: "Ada Lovelace"; radius: 20 }
            AppAvatar {
                objectName: "gallery-avatar-editable"
                anchors.verticalCenter: parent.verticalCenter
                displayName: "Grace Brewster Hopper"
                radius: 28
                editable: true
            }
            AppAvatar { anchors.verticalCenter: parent.verticalCenter; displayName: "Linus"; radius: 40; busy: true }
            AppAvatar { anchors.verticalCenter: parent.verticalCenter; displayName: " "; radius: 20 }
            AvatarMenu {
                objectName: "gallery-avatar-menu"
                anchors.verticalCenter: parent.verticalCenter
                displayName: "Ada Lovelace"
                items: [
                    { label: "Profile", icon: "person", onTap: () => {} },
                    { label: "Sign out", icon: "logout", onTap: () => {} }
                ]
            }
        }
        NotificationTile {
            objectName: "gallery-notification"
            width: Math.min(parent.width, 480)
            title: "Backup complete"
            body: "128 photos backed up to your NAS."
            timeLabel: "2m ago"
            tone: "success"
            unread: true
            tappable: true
        }
        NotificationTile {
            width: Math.min(parent.width, 480)
            title: "Drive almost full"
            body: "Drive D is 94% full."
            timeLabel: "1h ago"
            tone: "warning"
        }
    }
}
