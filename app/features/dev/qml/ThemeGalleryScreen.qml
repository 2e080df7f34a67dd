import QtQuick
import Kestrova

// A developer screen with the design system's tokens and controls on one
// scrolling page, to review both themes at a glance. Its buttons do nothing
// and its theme-mode control changes only its own selection.
Item {
    id: root

    objectName: "theme-gallery-screen"

    // Local state, reset whenever the screen is opened.
    property bool expanded: false
    property string selectedMode: "system"
    property bool albumChosen: true

    readonly property real appBarHeight: 64

    // A titled section; the gallery's section files, which cannot refer back
    // to this screen, use GallerySection by name.
    component Section: GallerySection {}

    component Swatch: Column {
        id: swatch
        property string label
        property color swatchColor
        spacing: 4

        Rectangle {
            width: 48
            height: 48
            radius: 6
            color: swatch.swatchColor
            border.width: 1
            border.color: ThemeContext.colors.outlineVariant
        }
        AppText {
            role: "labelSmall"
            text: swatch.label
        }
    }

    component ShadowDemo: Column {
        id: demo
        property string label
        property var shadows
        spacing: 4

        Rectangle {
            width: 96
            height: 64
            radius: ThemeContext.tokens.radiusLarge
            color: ThemeContext.colors.surface
            border.width: 1
            border.color: ThemeContext.colors.outlineVariant

            ShadowLayer {
                                shadows: demo.shadows
            }
        }
        AppText {
            role: "labelSmall"
            text: demo.label
        }
    }

    // The canvas behind everything, the app bar included.
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: ThemeContext.gradients.canvas.top }
            GradientStop { position: 1; color: ThemeContext.gradients.canvas.bottom }
        }
    }

    // Scrolls by keyboard too, and brings a control that takes the focus into view.
    AppFlickable {
        id: scroller
        objectName: "theme-gallery-list"
        focus: true
        // The body lies below the app bar; the canvas runs behind both.
        anchors.fill: parent
        anchors.topMargin: root.appBarHeight
        contentWidth: width
        contentHeight: list.height + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: list
            x: 24
            y: 24
            width: scroller.width - 48
            spacing: 0

            Section {
                title: "Buttons"

                Flow {
                    width: parent.width
                    spacing: 16
                    PrimaryButton { objectName: "gallery-primary"; text: "Primary" }
                    SecondaryButton { objectName: "gallery-secondary"; text: "Secondary" }
                    DestructiveButton { objectName: "gallery-destructive"; text: "Destructive" }
                    AppTextButton { objectName: "gallery-text-button"; text: "Text" }
                }
                AppTextField {
                    objectName: "gallery-textfield"
                    width: parent.width
                    label: "AppTextField"
                }
            }

            Section {
                title: "Segmented Control"

                AppSegmented {
                    objectName: "gallery-mode-segmented"
                    segments: [
                        { value: "system", label: "System" },
                        { value: "light", label: "Light" },
                        { value: "dark", label: "Dark" }
                    ]
                    selected: root.selectedMode
                    onChanged: value => root.selectedMode = value
                }
            }

            Section {
                title: "Typography"

                AppText { role: "headlineSmall"; text: "Headline small" }
                AppText { role: "titleLarge"; text: "Title large" }
                AppText { role: "bodyMedium"; text: "Body medium" }
                AppText { role: "bodyMedium"; tabular: true; text: "Tabular 1234567890" }
            }

            Section {
                title: "Surfaces"

                AppCard {
                    width: parent.width
                    AppText { text: "AppCard" }
                }
                AppCard {
                    objectName: "gallery-raised-card"
                    width: parent.width
                    elevated: true
                    tappable: true
                    AppText { text: "Raised, tappable card (hover me)" }
                }
                SearchField {
                    objectName: "gallery-search"
                    width: parent.width
                    hint: "Search files and folders"
                }
            }

            Section {
                title: "Interaction primitives"

                // Centred on one line: the badges are shorter than the chip.
                Row {
                    spacing: 16
                    AppBadge { objectName: "gallery-badge-3"; anchors.verticalCenter: parent.verticalCenter; count: 3 }
                    AppBadge { objectName: "gallery-badge-128"; anchors.verticalCenter: parent.verticalCenter; count: 128 }
                    StatusChip { objectName: "gallery-chip-danger"; anchors.verticalCenter: parent.verticalCenter; label: "Danger"; tone: "danger" }
                }
                AppProgressBar { width: parent.width; value: 0.35; tone: "neutral" }
                AppProgressBar { width: parent.width; value: 0.7; tone: "warning" }
                AppProgressBar { width: parent.width; value: 0.9; tone: "danger" }
                StatTile {
                    objectName: "gallery-stat-tile"
                    width: Math.min(parent.width, 280)
                    iconName: "cloud_upload"
                    label: "Uploads today"
                    value: "1,284"
                    trend: "+12%"
                }
                SecondaryButton {
                    objectName: "gallery-open-modal"
                    text: "Open modal"
                    onClicked: Modals.showAppModal(root, exampleBody, "Example modal", { actions: [closeAction] })
                }
            }

            Section {
                title: "Loading skeletons"

                Skeleton { shape: "line"; lineWidth: 180 }
                Skeleton { shape: "line"; lineWidth: 120 }
                // Kept to a page width: across the whole window its square cells would fill the screen.
                Skeleton { objectName: "gallery-skeleton-grid"; width: Math.min(parent.width, 480); shape: "grid"; count: 4 }
            }

            Section {
                title: "Empty state"

                EmptyState {
                    width: parent.width
                    icon: "perm_media"
                    title: "No media yet"
                    message: "Photos and videos you back up will appear here."
                    comingSoon: true
                }
            }

            Section {
                title: "Data display"

                Row {
                    width: parent.width
                    spacing: 16

                    UsageDonut {
                        objectName: "gallery-usage-donut"
                        size: 120
                        fraction: 0.94
                        label: "94%"
                    }
                    Sparkline {
                        objectName: "gallery-sparkline"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 120 - parent.spacing
                        height: 32
                        values: [3, 7, 4, 9, 6, 11, 8]
                    }
                }
            }

            Section {
                title: "Palette roles"

                Flow {
                    width: parent.width
                    spacing: 16
                    Swatch { label: "Primary"; swatchColor: ThemeContext.colors.primary }
                    Swatch { label: "Primary ctr"; swatchColor: ThemeContext.colors.primaryContainer }
                    Swatch { label: "On prim ctr"; swatchColor: ThemeContext.colors.onPrimaryContainer }
                    Swatch { label: "Surface"; swatchColor: ThemeContext.colors.surface }
                    Swatch { label: "Surf high"; swatchColor: ThemeContext.colors.surfaceContainerHighest }
                    Swatch { label: "Error ctr"; swatchColor: ThemeContext.colors.errorContainer }
                }
            }

            Section {
                title: "Status colors"

                Flow {
                    width: parent.width
                    spacing: 16
                    Swatch { label: "Success"; swatchColor: ThemeContext.status.success }
                    Swatch { label: "Success ctr"; swatchColor: ThemeContext.status.successContainer }
                    Swatch { label: "Warning"; swatchColor: ThemeContext.status.warning }
                    Swatch { label: "Warning ctr"; swatchColor: ThemeContext.status.warningContainer }
                    Swatch { label: "Info"; swatchColor: ThemeContext.status.info }
                    Swatch { label: "Error"; swatchColor: ThemeContext.colors.error }
                }
            }

            Section {
                title: "Phone backup"

                Column {
                    width: Math.min(parent.width, 640)
                    spacing: 8

                    AlbumPickerRow {
                        objectName: "gallery-album-row"
                        width: parent.width
                        name: "Camera"
                        itemCount: 1240
                        totalBytes: 2400000000
                        unknownSizeCount: 3
                        selected: root.albumChosen
                        mock: true
                        onChanged: chosen => root.albumChosen = chosen
                    }
                    SpaceSummary {
                        objectName: "gallery-space-summary"
                        width: parent.width
                        neededBytes: 2400000000
                        freeBytes: 812000000000
                        destinationLabel: "Drive D"
                        unknownCount: 3
                        mock: true
                    }
                    ReviewFileRow {
                        objectName: "gallery-review-row"
                        width: parent.width
                        name: "IMG_0042.jpg"
                        sizeBytes: 3481600
                        decision: "undecided"
                        mock: true
                    }
                    BackupRow {
                        objectName: "gallery-backup-row"
                        width: parent.width
                        name: "Camera"
                        detail: "Phone backups/Camera"
                        backupState: "waitingForWifi"
                        lastBackup: new Date(2026, 9, 24)
                        mock: true
                    }
                    DestinationNotice {
                        objectName: "gallery-destination-notice"
                        width: parent.width
                        others: ["Sam", "Robin"]
                    }
                    MockLegend {}
                }
            }

            Section {
                title: "Elevation"

                Flow {
                    width: parent.width
                    spacing: 16
                    ShadowDemo { label: "Raised"; shadows: ThemeContext.shadows.raised }
                    ShadowDemo { label: "Overlay"; shadows: ThemeContext.shadows.overlay }
                }
            }

            Section {
                title: "Motion"

                SecondaryButton {
                    objectName: "gallery-motion-button"
                    text: root.expanded ? "Collapse" : "Expand"
                    onClicked: root.expanded = !root.expanded
                }
                Rectangle {
                    objectName: "gallery-motion-box"
                    width: root.expanded ? list.width : 96
                    height: root.expanded ? 96 : 48
                    radius: 16
                    color: ThemeContext.colors.primaryContainer
                    Behavior on width {
                        NumberAnimation { duration: ThemeContext.tokens.changeDuration; easing.type: Easing.OutCubic }
                    }
                    Behavior on height {
                        NumberAnimation { duration: ThemeContext.tokens.changeDuration; easing.type: Easing.OutCubic }
                    }
                }
            }

            GallerySignInControls { width: parent.width }
            GalleryFileControls { width: parent.width }
            GalleryNavigationControls { width: parent.width }
            GalleryMediaControls { width: parent.width }
            GalleryChartControls { width: parent.width }
        }
    }

    // The app bar: transparent over the canvas.
    Item {
        objectName: "theme-gallery-app-bar"
        width: parent.width
        height: root.appBarHeight

        AppText {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            role: "titleLarge"
            text: "Theme Gallery"
        }
    }

    Component {
        id: exampleBody
        AppText {
            role: "bodyMedium"
            text: "Dialog on wide screens, bottom sheet on phones."
            wrapMode: Text.Wrap
        }
    }

    Component {
        id: closeAction
        AppTextButton {
            property var modal
            text: "Close"
            onClicked: modal.finish()
        }
    }
}
