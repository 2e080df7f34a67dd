import QtQuick
import Kestrova
import Kestrova.Features

// The uploads of the file browser: in the wide layout a card with one row per
// job (progress, rate and time left, retry and dismiss), in the narrow one a
// summary card for all of them. Nothing while there are no jobs.
Item {
    id: root

    property bool compact: false

    objectName: "upload-panel"
    visible: uploads.jobs.length > 0
    implicitWidth: compact ? 360 : 320
    implicitHeight: visible ? (compact ? summary.implicitHeight : list.implicitHeight) : 0

    UploadPanelModel {
        id: uploads
    }

    component JobRow: Column {
        id: row
        required property var job
        spacing: 6

        Row {
            width: parent.width
            spacing: 4

            AppText {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - dismiss.width - (retry.visible ? retry.width + 4 : 0) - 4
                role: "bodyMedium"
                elide: Text.ElideRight
                text: row.job.name
            }
            AppIconButton {
                id: retry
                objectName: "upload-retry-" + row.job.id
                visible: row.job.status === "failed"
                iconName: "refresh"
                tooltip: "Retry"
                onClicked: uploads.retry(row.job.id)
            }
            AppIconButton {
                id: dismiss
                objectName: "upload-dismiss-" + row.job.id
                iconName: "close"
                tooltip: "Dismiss"
                onClicked: uploads.dismiss(row.job.id)
            }
        }
        AppProgressBar {
            objectName: "upload-progress-" + row.job.id
            width: parent.width
            value: row.job.fraction
            tone: row.job.status === "failed" ? "danger" : row.job.status === "done" ? "success" : "neutral"
        }
        AppText {
            objectName: "upload-stats-" + row.job.id
            visible: row.job.status === "running" && text !== ""
            role: "bodySmall"
            color: ThemeContext.colors.onSurfaceVariant
            text: row.job.stats
        }
        AppText {
            objectName: "upload-waiting-" + row.job.id
            visible: row.job.status === "waiting"
            role: "bodySmall"
            color: ThemeContext.colors.onSurfaceVariant
            text: "Waiting for connection"
        }
        AppText {
            objectName: "upload-error-" + row.job.id
            width: parent.width
            visible: row.job.status === "failed" && row.job.error !== ""
            role: "bodySmall"
            color: ThemeContext.colors.error
            wrapMode: Text.Wrap
            text: row.job.error
        }
    }

    AppCard {
        id: list
        visible: !root.compact
        width: root.width
        elevated: true

        Column {
            id: jobsColumn
            width: parent.width
            spacing: 12

            AppText {
                role: "titleSmall"
                text: "Uploads"
            }
            Repeater {
                model: uploads.jobs
                JobRow {
                    required property var modelData
                    width: jobsColumn.width
                    job: modelData
                }
            }
        }
    }

    AppCard {
        id: summary
        objectName: "upload-summary"
        visible: root.compact
        width: root.width

        AppIcon {
            name: "cloud_upload"
            color: ThemeContext.colors.primary
        }
        Column {
            id: summaryColumn
            x: 40
            width: parent.width - 40
            spacing: 6

            AppText {
                objectName: "upload-summary-title"
                role: "titleSmall"
                text: uploads.title
            }
            AppProgressBar {
                width: parent.width
                value: uploads.meanFraction
                tone: uploads.anyFailed ? "danger" : "neutral"
            }
            AppText {
                objectName: "upload-stats-summary"
                visible: text !== ""
                role: "bodySmall"
                color: ThemeContext.colors.onSurfaceVariant
                text: uploads.summaryLine
            }
            AppText {
                objectName: "upload-error-summary"
                width: parent.width
                visible: text !== ""
                role: "bodySmall"
                color: ThemeContext.colors.error
                wrapMode: Text.Wrap
                text: uploads.errorSummary
            }
        }
    }
}
