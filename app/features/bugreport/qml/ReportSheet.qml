import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Kestrova

// The form in which the user describes a problem, decides on the screenshot,
// adds up to four images and a way to be reached, sees what will be sent, and
// sends the report or shares it as a file.
Item {
    id: root

    required property var sheet
    required property var theme
    signal closeRequested()

    // Behind the sheet: a tap closes it without notice.
    Rectangle {
        anchors.fill: parent
        color: root.theme.scrim
        opacity: 0.4
        MouseArea {
            anchors.fill: parent
            onClicked: root.closeRequested()
        }
    }

    Rectangle {
        id: panel
        objectName: "kestrova_bugreport.sheet"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(root.theme.sheetMaxWidth, root.width)
        height: Math.min(column.implicitHeight + 2 * root.theme.padding, root.height)
        color: root.theme.surface
        radius: root.theme.radius
        MouseArea { anchors.fill: parent } // taps on the panel stay on it

        // Square top corners: the panel hangs from the top edge.
        Rectangle {
            width: parent.width
            height: parent.radius
            color: parent.color
        }

        AppFlickable {
            anchors.fill: parent
            anchors.margins: root.theme.padding
            contentHeight: column.implicitHeight
            clip: true

            ColumnLayout {
                id: column
                width: parent.width
                spacing: root.theme.gap

                RowLayout {
                    Layout.fillWidth: true
                    AppText {
                        Layout.fillWidth: true
                        role: "titleMedium"
                        text: "Report a bug"
                    }
                    AppIconButton {
                        objectName: "kestrova_bugreport.close"
                        iconName: "close"
                        tooltip: "Close"
                        Accessible.name: "Close"
                        onClicked: root.closeRequested()
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    // Three to six lines, then it scrolls.
                    implicitHeight: Math.min(Math.max(description.implicitHeight, 3 * 20 + 16), 6 * 20 + 16)
                    radius: root.theme.smallRadius
                    color: "transparent"
                    border.width: description.activeFocus ? 2 : 1
                    border.color: description.activeFocus ? root.theme.primary : root.theme.outline
                    Flickable {
                        anchors.fill: parent
                        contentHeight: description.implicitHeight
                        clip: true
                        TextArea.flickable: TextArea {
                            id: description
                            objectName: "kestrova_bugreport.text"
                            placeholderText: "What went wrong?"
                            placeholderTextColor: root.theme.mutedText
                            color: root.theme.onSurface
                            font: root.theme.body
                            wrapMode: TextEdit.Wrap
                            background: null
                            text: root.sheet.description
                            onTextChanged: root.sheet.description = text
                        }
                    }
                }
                AppText {
                    visible: root.sheet.sizeWarning !== ""
                    color: root.theme.error
                    text: root.sheet.sizeWarning
                }

                AppTextField {
                    id: contact
                    objectName: "kestrova_bugreport.contact"
                    Layout.fillWidth: true
                    hint: "How can we reach you? (optional)"
                    text: root.sheet.contact
                    onChanged: text => {
                        root.sheet.contact = text
                        if (contact.text !== root.sheet.contact)
                            contact.text = root.sheet.contact
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    AppText {
                        Layout.fillWidth: true
                        role: "bodySmall"
                        color: root.theme.mutedText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        text: "Sent exactly as typed -- unlike the rest of this report, it is not masked."
                    }
                    AppText {
                        role: "bodySmall"
                        color: root.theme.mutedText
                        text: root.sheet.contactCounter
                    }
                }

                RowLayout {
                    objectName: "kestrova_bugreport.screenshotConsent"
                    visible: root.sheet.hasScreenshot
                    Layout.fillWidth: true
                    enabled: !root.sheet.busy
                    AppCheckBox {
                        checked: root.sheet.includeScreenshot
                        onClicked: root.sheet.includeScreenshot = !root.sheet.includeScreenshot
                    }
                    AppText {
                        Layout.fillWidth: true
                        text: "Include the screenshot — Kestrova staff can see it"
                        wrapMode: Text.Wrap
                        MouseArea {
                            anchors.fill: parent
                            onClicked: root.sheet.includeScreenshot = !root.sheet.includeScreenshot
                        }
                    }
                }

                Flow {
                    Layout.fillWidth: true
                    spacing: root.theme.gap
                    Thumb {
                        visible: root.sheet.hasScreenshot && root.sheet.includeScreenshot
                        source: root.sheet.screenshotSource
                        name: "screenshot.jpg"
                        removeKey: "kestrova_bugreport.removeScreenshot"
                        onRemove: root.sheet.includeScreenshot = false
                    }
                    Repeater {
                        model: root.sheet.images
                        Thumb {
                            required property var modelData
                            required property int index
                            source: modelData.source
                            name: modelData.name
                            onRemove: root.sheet.removeImage(index)
                        }
                    }
                }

                SecondaryButton {
                    objectName: "kestrova_bugreport.attach"
                    text: "Attach an image"
                    enabled: root.sheet.canAttach
                    onClicked: picker.open()
                }

                RowLayout {
                    objectName: "kestrova_bugreport.details"
                    Layout.fillWidth: true
                    AppText { text: "What we'll send" }
                    AppIcon {
                        name: root.sheet.detailsOpen ? "expand_less" : "expand_more"
                        size: 24
                        color: root.theme.onSurface
                    }
                    Item { Layout.fillWidth: true }
                    TapHandler { onTapped: root.sheet.detailsOpen = !root.sheet.detailsOpen }
                }

                Rectangle {
                    visible: root.sheet.detailsOpen
                    Layout.fillWidth: true
                    implicitHeight: details.implicitHeight + 16
                    radius: root.theme.radius
                    color: root.theme.raisedSurface
                    ColumnLayout {
                        id: details
                        x: 8
                        y: 8
                        width: parent.width - 16
                        spacing: 4
                        AppText {
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: root.sheet.detailsSummary
                        }
                        Repeater {
                            model: root.sheet.signalLines
                            AppText {
                                required property string modelData
                                Layout.fillWidth: true
                                role: "bodySmall"
                                elide: Text.ElideRight
                                text: modelData
                            }
                        }
                        AppText {
                            objectName: "kestrova_bugreport.contactSummary"
                            visible: root.sheet.contact.trim() !== ""
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: "How to reach you, sent exactly as typed -- the one part of this report that is not masked."
                        }
                        Repeater {
                            model: root.sheet.droppedLines
                            AppText {
                                required property string modelData
                                color: root.theme.error
                                text: modelData
                            }
                        }
                        AppText {
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: "File and folder names visible on screen are included. Your NAS admin can see this report."
                        }
                    }
                }

                AppText {
                    objectName: "kestrova_bugreport.error"
                    visible: root.sheet.error !== ""
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    color: root.theme.error
                    text: root.sheet.error
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: root.theme.gap
                    PrimaryButton {
                        objectName: "kestrova_bugreport.submit"
                        text: root.sheet.busy ? "Saving..." : "Send report"
                        enabled: !root.sheet.busy
                        onClicked: root.sheet.submit()
                    }
                    SecondaryButton {
                        objectName: "kestrova_bugreport.email"
                        text: "Email this report"
                        enabled: !root.sheet.busy
                        onClicked: root.sheet.email()
                    }
                }
            }
        }
    }

    FileDialog {
        id: picker
        title: "Attach an image"
        nameFilters: ["Images (*.jpg *.jpeg *.png *.gif *.webp *.bmp *.heic *.heif)"]
        onAccepted: root.sheet.attachFile(selectedFile.toString().replace(/^file:\/\//, ""))
    }

    component Thumb: Item {
        id: thumb
        property alias source: image.source
        property string name
        property string removeKey
        signal remove()
        width: root.theme.thumbnailSize
        height: root.theme.thumbnailSize
        Rectangle {
            anchors.fill: parent
            radius: root.theme.smallRadius
            clip: true
            color: root.theme.raisedSurface
            Image {
                id: image
                anchors.fill: parent
                fillMode: Image.PreserveAspectCrop
            }
        }
        AppIconButton {
            objectName: thumb.removeKey
            anchors.top: parent.top
            anchors.right: parent.right
            iconName: "close"
            filled: true
            Accessible.name: "Remove " + thumb.name
            onClicked: thumb.remove()
        }
    }
}
