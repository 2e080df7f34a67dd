import QtQuick
import Kestrova
import Kestrova.Features

// The side panel of the wide layout for the one selected entry: a preview,
// its name, Open, Share and Download, its size, type and date, and its
// earlier versions with a restore for each.
SurfacePanel {
    id: root

    required property FilesScreenController controller
    required property var entry

    signal open()
    signal download()
    signal message(string text)

    objectName: "details-" + entry.id

    FileDetailsController {
        id: details
        entry: root.entry
        onMessage: text => root.message(text)
    }

    component MetaRow: Row {
        property string label
        property string value
        width: parent.width
        bottomPadding: 4

        AppText {
            width: 72
            role: "bodySmall"
            color: ThemeContext.colors.onSurfaceVariant
            text: parent.label
        }
        AppText {
            width: parent.width - 72
            role: "bodyMedium"
            wrapMode: Text.Wrap
            text: parent.value
        }
    }

    AppFlickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight
        clip: true

        Column {
            id: column
            width: parent.width
            spacing: 12

            Item {
                width: parent.width
                height: 40

                AppText {
                    anchors.verticalCenter: parent.verticalCenter
                    role: "titleMedium"
                    text: "Details"
                }
                AppIconButton {
                    objectName: "details-close"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    iconName: "close"
                    tooltip: "Close"
                    onClicked: root.controller.clearSelection()
                }
            }

            Rectangle {
                width: parent.width
                height: 160
                radius: ThemeContext.tokens.radiusLarge
                color: ThemeContext.colors.surfaceContainerHigh
                clip: true

                readonly property bool media: root.entry.mimeType.startsWith("image/")
                                              || root.entry.mimeType.startsWith("video/")

                AuthImage {
                    anchors.fill: parent
                    visible: parent.media
                    path: parent.media ? "/api/v1/files/" + root.entry.id + "/content" : ""
                    revision: root.entry.cacheRevision
                    topRadius: ThemeContext.tokens.radiusLarge
                    bottomRadius: ThemeContext.tokens.radiusLarge
                    placeholder: Component {
                        FileTypeIcon { entry: root.entry; size: 80; iconSize: 48 }
                    }
                }
                FileTypeIcon {
                    anchors.centerIn: parent
                    visible: !parent.media
                    entry: root.entry
                    size: 80
                    iconSize: 48
                }
            }

            AppText {
                objectName: "details-name"
                width: parent.width
                role: "titleSmall"
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                text: root.entry.name
            }

            Row {
                width: parent.width
                spacing: 8

                PrimaryButton {
                    objectName: "details-open"
                    width: parent.width - (shareButton.visible ? shareButton.width + 8 : 0)
                                        - (downloadButton.visible ? downloadButton.width + 8 : 0)
                    iconName: "open_in_new"
                    text: "Open"
                    onClicked: root.open()
                }
                AppIconButton {
                    id: shareButton
                    objectName: "details-share"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.controller.canShare
                    iconName: "share"
                    tooltip: "Share"
                    // A folder is shared with a member, a file by its links.
                    onClicked: root.entry.type === "folder" ? root.controller.shareWithUser(root.entry.id)
                                                            : root.controller.shareLink(root.entry.id)
                }
                AppIconButton {
                    id: downloadButton
                    objectName: "details-download"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.entry.type !== "folder"
                    iconName: "download"
                    tooltip: "Download"
                    onClicked: root.download()
                }
            }

            Column {
                width: parent.width

                MetaRow { label: "Size"; value: details.sizeText }
                MetaRow { label: "Type"; value: details.typeText }
                MetaRow { label: "Modified"; value: details.modifiedText }
            }

            SectionHeader {
                width: parent.width
                title: "Versions"
            }
            AppLoadingIndicator {
                objectName: "details-versions-loading"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: details.versionsLoading
                size: 24
            }
            AppText {
                objectName: "details-no-versions"
                visible: !details.versionsLoading && details.versions.length === 0
                role: "bodySmall"
                color: ThemeContext.colors.onSurfaceVariant
                text: "No previous versions"
            }
            Repeater {
                model: details.versionsLoading ? [] : details.versions
                Item {
                    required property var modelData
                    width: column.width
                    height: 40

                    AppText {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - restore.width - 8
                        role: "bodySmall"
                        elide: Text.ElideRight
                        text: modelData.label
                    }
                    AppTextButton {
                        id: restore
                        objectName: "restore-v" + modelData.number
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Restore"
                        onClicked: details.restore(modelData.number)
                    }
                }
            }

            Loader {
                width: parent.width
                active: root.entry.type === "folder"
                sourceComponent: AclEditor {
                    width: parent ? parent.width : 0
                    folderId: root.entry.id
                    onMessage: text => root.message(text)
                }
            }
        }
    }
}
