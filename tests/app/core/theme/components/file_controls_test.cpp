/*
 * Drives the theme's file controls through QML scenes and checks both how they look and how they
 * respond to input. Each test loads a snippet into a QmlScreen and feeds the control a FileEntry
 * built by entryOf, through setEntry. It then reads named parts back through child. Gesture tests
 * prepend the counted root, whose count function ties each control's signals to integer properties
 * that counter reads. Property changes, keys, clicks and hovers all go through the screen, and
 * settle is called after changes whose effects are checked later.
 */
#include "qml_snippet.h"
#include "support/task_outcome.h"

#include "core/api/file_entry.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_mode.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>

namespace kestrova {
namespace {

using testing::QmlScreen;
using testing::scene;
using testing::waitUntil;

// Counters of every signal a file control emits, kept on the scene's root.
const char *const counted = R"(
Item {
    property int taps: 0
    property int doubleTaps: 0
    property int longPresses: 0
    function count(control) {
        control.tapped.connect(() => taps++)
        if (control.doubleTapped) control.doubleTapped.connect(() => doubleTaps++)
        if (control.longPressed) control.longPressed.connect(() => longPresses++)
    }
)";

// Reads one of the counted root's integer properties; toInt turns a missing property into 0.
int counter(QmlScreen &screen, const char *name)
{
    return screen.root()->property(name).toInt();
}

// The id is the name prefixed with id-. The parsed timestamp is dereferenced directly, so changed
// must be a valid ISO 8601 string.
FileEntry entryOf(const char *name, EntryType type, qint64 size, const char *changed = "2024-03-07T18:00:00Z")
{
    FileEntry entry;
    entry.id = QStringLiteral("id-") + QString::fromUtf8(name);
    entry.name = QString::fromUtf8(name);
    entry.type = type;
    entry.sizeBytes = size;
    entry.updatedAt = *Timestamp::parseIso8601(QString::fromLatin1(changed));
    return entry;
}

// Replaces the whole entry value at once, so every binding on entry re-evaluates together.
void setEntry(QQuickItem *control, const FileEntry &entry)
{
    control->setProperty("entry", QVariant::fromValue(entry));
}

// findChild searches all descendants by objectName, not only direct children, so nested parts such
// as the glyph or the lock badge are found.
QQuickItem *child(QQuickItem *control, const char *name)
{
    return control->findChild<QQuickItem *>(QString::fromLatin1(name));
}

// The rows fix the precedence: a folder type beats any MIME type, and a .pdf name beats an image
// MIME type. An image MIME type beats an audio extension. MIME types and extensions are compared
// without regard to case.
TEST(FileControlsTest, TypeIconsClassifyByMimeTypeAndExtensionRowByRow)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"(Item { FileTypeIcon { objectName: "icon" } })")));
    QQuickItem *icon = screen.find("icon");
    struct Case {
        const char *type;
        const char *mimeType;
        const char *name;
        const char *glyph;
        QRgb color;
    };
    // A bare name such as json maps to code, while application/json and a double extension such as
    // .tar.gz fall through to the generic glyph.
    const std::vector<Case> cases{
        {"folder", "application/pdf", "Report.pdf", "folder", 0xFFD97706},
        {"file", "", "Report.PDF", "picture_as_pdf", 0xFFDC2626},
        {"file", "image/png", "scan.pdf", "picture_as_pdf", 0xFFDC2626},
        {"file", "", "Photo.webp", "image", 0xFF16A34A},
        {"file", "image/jpeg", "song.mp3", "image", 0xFF16A34A},
        {"file", "VIDEO/MP4", "movie", "play_circle_fill", 0xFF9333EA},
        {"file", "", "clip.MKV", "play_circle_fill", 0xFF9333EA},
        {"file", "", "voice.ogg", "audiotrack", 0xFF0D9488},
        {"file", "text/plain", "notes", "code", 0xFF2563EB},
        {"file", "", "json", "code", 0xFF2563EB},
        {"file", "application/json", "data", "insert_drive_file", 0xFF64748B},
        {"file", "", "archive.tar.gz", "insert_drive_file", 0xFF64748B},
        {"file", "", "", "insert_drive_file", 0xFF64748B},
    };
    // One icon is reused for every row, so all three inputs are set each time; otherwise a value
    // from the previous row would leak into the next.
    for (const Case &c : cases) {
        icon->setProperty("type", QString::fromLatin1(c.type));
        icon->setProperty("mimeType", QString::fromLatin1(c.mimeType));
        icon->setProperty("name", QString::fromLatin1(c.name));
        EXPECT_EQ(icon->property("glyph").toString(), QLatin1String(c.glyph)) << c.name << " " << c.mimeType;
        EXPECT_EQ(icon->property("kindColor").value<QColor>(), QColor::fromRgba(c.color)) << c.name;
    }
}

// Checks that the kind colour and size are the same in light and dark, while the lock badge border
// takes the canvas colour of the active theme.
TEST(FileControlsTest, TypeIconColoursStayAcrossThemesAndOnlyTheLockBadgeFollowsTheCanvas)
{
    // A fresh screen per mode, because the mode comes from overriding the initial theme provider
    // before the scene loads.
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        QmlScreen screen;
        screen.container.overrideWithValue(initialThemeModeProvider, mode);
        ASSERT_TRUE(screen.loadText(scene(R"(
Row {
    FileTypeIcon { objectName: "plain"; type: "folder" }
    FileTypeIcon { objectName: "sealed"; name: "Secret.jpg"; encrypted: true }
})")));
        QQuickItem *plain = screen.find("plain");
        EXPECT_EQ(plain->size(), QSizeF(40, 40));
        EXPECT_FALSE(child(plain, "file-type-lock")->isVisible());
        EXPECT_EQ(child(plain, "file-type-glyph")->property("color").value<QColor>(), QColor::fromRgba(0xFFD97706));

        // For 40: a badge of 16.8 whose right and bottom edges stand 3.36 outside the square.
        QQuickItem *lock = child(screen.find("sealed"), "file-type-lock");
        ASSERT_TRUE(lock->isVisible());
        EXPECT_DOUBLE_EQ(lock->width(), 16.8);
        // 43.36 is the 40 px side plus the 3.36 px overhang.
        EXPECT_NEAR(lock->x() + lock->width(), 43.36, 1e-9);
        EXPECT_NEAR(lock->y() + lock->height(), 43.36, 1e-9);
        const AppTheme &theme = mode == ThemeMode::dark ? AppTheme::dark() : AppTheme::light();
        EXPECT_EQ(lock->property("border").value<QObject *>()->property("color").value<QColor>(), theme.canvas);
    }
}

// Covers the grid tile's border states, its one-line name, and the key, click and double-click
// gestures that reach the counted root.
TEST(FileControlsTest, AGridTileOutlinesItsSelectionAndTakesTapsDoubleTapsAndKeys)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene((std::string(counted) + R"(
    FileGridTile { objectName: "tile"; x: 20; y: 20; width: 120; height: 140; Component.onCompleted: parent.count(this) }
})").c_str())));
    QQuickItem *tile = screen.find("tile");
    // The long name is there to force the single line to truncate.
    setEntry(tile, entryOf("Photos of the long summer holiday by the sea.jpg", EntryType::file, 10));
    screen.settle();
    QQuickItem *border = child(tile, "file-grid-border");
    QObject *outline = border->property("border").value<QObject *>();
    EXPECT_EQ(outline->property("width").toReal(), 1);
    EXPECT_EQ(outline->property("color").value<QColor>(), AppTheme::light().colors.outlineVariant);
    // No settle is needed here: the check right after shows that the border width goes from 1 to 2
    // and its colour changes to primary at once.
    tile->setProperty("selected", true);
    EXPECT_EQ(outline->property("width").toReal(), 2);
    EXPECT_EQ(outline->property("color").value<QColor>(), AppTheme::light().colors.primary);

    QQuickItem *name = child(tile, "file-grid-name");
    EXPECT_TRUE(name->property("truncated").toBool()) << "one line, cut with an ellipsis";
    QQuickItem *preview = child(tile, "file-grid-preview");
    // Preview and name together fill the 140 px tile height exactly.
    EXPECT_EQ(preview->height() + name->height(), 140);

    // Tab must give the tile keyboard focus with visualFocus set. Space then counts as a tap and
    // Return as a double tap.
    screen.key(Qt::Key_Tab);
    ASSERT_TRUE(tile->hasActiveFocus());
    EXPECT_TRUE(tile->property("visualFocus").toBool());
    screen.key(Qt::Key_Space);
    EXPECT_EQ(counter(screen, "taps"), 1);
    screen.key(Qt::Key_Return);
    EXPECT_EQ(counter(screen, "doubleTaps"), 1);

    screen.click(tile);
    EXPECT_EQ(counter(screen, "taps"), 2);
    // The double click goes to the window at the tile's middle, (60, 70) of 120 by 140, mapped to
    // scene coordinates.
    QTest::mouseDClick(&screen.window(), Qt::LeftButton, Qt::NoModifier,
                       tile->mapToScene(QPointF(60, 70)).toPoint());
    screen.settle();
    EXPECT_EQ(counter(screen, "doubleTaps"), 2);

}

// A folder chip shows only the date, and a file chip shows size and date. Both share one counted
// root.
TEST(FileControlsTest, AChipShowsTheDateOrSizeAndDateAndTakesTapsAndKeys)
{
    QmlScreen screen;
    // id: root is appended after the Column, so root names the counted Item that the chips' count
    // calls need.
    ASSERT_TRUE(screen.loadText(scene((std::string(counted) + R"(
    Column {
        FileChipTile { objectName: "folder"; Component.onCompleted: root.count(this) }
        FileChipTile { objectName: "file"; Component.onCompleted: root.count(this) }
    }
    id: root
})").c_str())));
    setEntry(screen.find("folder"), entryOf("Photos", EntryType::folder, 0));
    setEntry(screen.find("file"), entryOf("A very long name for a quarterly report.pdf", EntryType::file, 482000));
    screen.settle();
    EXPECT_EQ(child(screen.find("folder"), "file-chip-detail")->property("text").toString(), QStringLiteral("2024-03-07"));
    QQuickItem *file = screen.find("file");
    // 482000 bytes / 1024 = 470.70…, shown with one decimal as 470.7 KB.
    EXPECT_EQ(child(file, "file-chip-detail")->property("text").toString(), QStringLiteral("470.7 KB · 2024-03-07"));
    EXPECT_TRUE(child(file, "file-chip-name")->property("truncated").toBool());
    // The width stays at 200 despite the long name, which is why the name reports truncated.
    EXPECT_EQ(file->width(), 200);

    // Taps add up to three: the click on the file, Space on the folder and Enter on the file. So
    // the keypad Enter key also triggers a tap.
    screen.click(file);
    screen.key(Qt::Key_Tab);
    ASSERT_TRUE(screen.find("folder")->hasActiveFocus());
    screen.key(Qt::Key_Space);
    screen.key(Qt::Key_Tab);
    ASSERT_TRUE(file->hasActiveFocus());
    screen.key(Qt::Key_Enter);
    EXPECT_EQ(counter(screen, "taps"), 3);
}

// Exercises a list row: its subtitle text, keyboard gestures, hover and selection fills, the
// selection bar, and the mouse double-click and long press.
TEST(FileControlsTest, AFileRowMarksSelectionHoverAndReportsEveryGesture)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene((std::string(counted) + R"(
    FileTile {
        objectName: "row"
        y: 100
        width: 600
        trailing: Component { Rectangle { objectName: "trailing-mark"; width: 12; height: 12 } }
        Component.onCompleted: parent.count(this)
    }
})").c_str())));
    QQuickItem *row = screen.find("row");
    // A folder gets the date alone. Then the same row, given a 1536-byte file, shows 1536 / 1024 =
    // 1.5 KB before the date without another settle.
    setEntry(row, entryOf("Invoices", EntryType::folder, 0, "2026-06-01T09:00:00Z"));
    screen.settle();
    QQuickItem *subtitle = child(row, "file-tile-subtitle");
    EXPECT_EQ(subtitle->property("text").toString(), QStringLiteral("2026-06-01"));
    setEntry(row, entryOf("notes.txt", EntryType::file, 1536, "2026-06-01T09:00:00Z"));
    EXPECT_EQ(subtitle->property("text").toString(), QStringLiteral("1.5 KB · 2026-06-01"));
    EXPECT_TRUE(screen.find("trailing-mark")->isVisible());

    screen.key(Qt::Key_Tab);
    ASSERT_TRUE(row->hasActiveFocus());
    screen.key(Qt::Key_Space);
    screen.key(Qt::Key_Return);
    // The Menu key stands in for a long press on the keyboard.
    screen.key(Qt::Key_Menu);
    EXPECT_EQ(counter(screen, "taps"), 1);
    EXPECT_EQ(counter(screen, "doubleTaps"), 1);
    EXPECT_EQ(counter(screen, "longPresses"), 1);
    row->setFocus(false);

    const AppTheme &theme = AppTheme::light();
    QQuickItem *fill = child(row, "file-tile-fill");
    QQuickItem *checkbox = child(row, "file-tile-checkbox");
    QQuickItem *preview = child(row, "file-tile-preview");
    const auto fillColor = [&] { return fill->property("color").value<QColor>(); };
    EXPECT_FALSE(checkbox->isVisible());
    // An idle row that is neither hovered nor selected has a fully transparent fill.
    EXPECT_EQ(fillColor().alpha(), 0);
    screen.hover(row, QPointF(300, 10));
    EXPECT_EQ(fillColor(), AppColors::hoverOf(theme));
    // y = -50 relative to a row placed at y = 100 puts the pointer outside the row, so the hover
    // fill must clear.
    screen.hover(row, QPointF(300, -50));
    EXPECT_EQ(fillColor().alpha(), 0);

    row->setProperty("selectionMode", true);
    screen.settle();
    // The preview's x is recorded after selection mode is on but before selecting, so only the
    // selection bar's effect is compared.
    const qreal previewX = QmlScreen::sceneRect(preview).x();
    row->setProperty("selected", true);
    screen.settle();
    EXPECT_TRUE(checkbox->isVisible());
    EXPECT_EQ(fillColor(), theme.colors.primaryContainer);
    EXPECT_TRUE(child(row, "file-tile-selection-bar")->isVisible());
    EXPECT_EQ(QmlScreen::sceneRect(preview).x(), previewX) << "the bar does not move the content";
    screen.hover(row, QPointF(300, 10));
    // Hover does not override the selected fill.
    EXPECT_EQ(fillColor(), theme.colors.primaryContainer);

    // Unticking the box is a tap; the caller changes the selection.
    screen.click(checkbox);
    EXPECT_EQ(counter(screen, "taps"), 2);
    EXPECT_TRUE(row->property("selected").toBool());

    QTest::mouseDClick(&screen.window(), Qt::LeftButton, Qt::NoModifier, row->mapToScene(QPointF(300, 20)).toPoint());
    screen.settle();
    EXPECT_EQ(counter(screen, "doubleTaps"), 2);
    const QPoint middle = row->mapToScene(QPointF(300, 20)).toPoint();
    QTest::mousePress(&screen.window(), Qt::LeftButton, Qt::NoModifier, middle);
    // Holds for the platform's press-and-hold interval plus a 200 ms margin, so the hold passes
    // the threshold before release.
    QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 200);
    QTest::mouseRelease(&screen.window(), Qt::LeftButton, Qt::NoModifier, middle);
    screen.settle();
    EXPECT_EQ(counter(screen, "longPresses"), 2);
}

// Checks the split between name and bar, the right alignment of the bar, and the rounding and
// colour thresholds of the temperature text.
TEST(FileControlsTest, DriveRowsSplitNameAndBarAndColourTheTemperature)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"(
Column {
    DriveRow { objectName: "bare"; width: 408; name: "Drive A"; usage: 0.5; color: "#ffffff" }
    DriveRow { objectName: "full"; width: 408; name: "Drive B"; usage: 0.5; color: "#ffffff"; detail: "1 TB" }
})")));
    QQuickItem *bare = screen.find("bare");
    // 160 for the name plus 240 for the bar is 400 of the 408 px width. With the bar flush right,
    // 8 px separate them.
    EXPECT_EQ(child(bare, "drive-row-name")->width(), 160);
    EXPECT_EQ(child(bare, "drive-row-bar")->width(), 240);
    EXPECT_EQ(QmlScreen::sceneRect(child(bare, "drive-row-bar")).right(), QmlScreen::sceneRect(bare).right());
    EXPECT_NEAR(QmlScreen::sceneRect(child(bare, "drive-row-name")).y(), QmlScreen::sceneRect(bare).y() + 4, 0.5);
    // With no temperature or detail set, both labels stay hidden.
    EXPECT_FALSE(child(bare, "drive-row-temperature")->isVisible());
    EXPECT_FALSE(child(bare, "drive-row-detail")->isVisible());

    QQuickItem *full = screen.find("full");
    QQuickItem *temperature = child(full, "drive-row-temperature");
    // 40 and 40.4 both read 40°C but take different colours, so the colour compares the unrounded
    // value. 55 keeps the middle colour. Halves round away from zero: 55.5 gives 56 and -3.5 gives
    // -4.
    for (const auto &[celsius, text, color] : std::vector<std::tuple<double, const char *, QRgb>>{
             {40, "40°C", 0xFFBBF7D0}, {40.4, "40°C", 0xFFFDE68A}, {55, "55°C", 0xFFFDE68A},
             {55.5, "56°C", 0xFFFCA5A5}, {-3.5, "-4°C", 0xFFBBF7D0}}) {
        full->setProperty("temperature", celsius);
        screen.settle();
        EXPECT_TRUE(temperature->isVisible());
        EXPECT_EQ(temperature->property("text").toString(), QString::fromUtf8(text)) << celsius;
        EXPECT_EQ(temperature->property("color").value<QColor>(), QColor::fromRgba(color)) << celsius;
    }
    EXPECT_TRUE(child(full, "drive-row-detail")->isVisible());
    // Once a detail is shown, the bar ends before the detail begins instead of reaching the row's
    // edge.
    EXPECT_LT(QmlScreen::sceneRect(child(full, "drive-row-bar")).right(),
              QmlScreen::sceneRect(child(full, "drive-row-detail")).left());
}

// Places a pin and a downloaded tick on a plain rectangle to check the pin's offset and hit area
// and the tick's glyph, colour and tooltip.
TEST(FileControlsTest, ThePinAndTheDownloadedTickOverATile)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene((std::string(counted) + R"(
    Rectangle {
        objectName: "tile"
        x: 50; y: 50; width: 120; height: 120
        PinAffordance { objectName: "pin"; Component.onCompleted: root.count(this) }
        DownloadedTick { objectName: "tick"; x: 90; y: 90 }
    }
    id: root
})").c_str())));
    QQuickItem *pin = screen.find("pin");
    EXPECT_EQ(QmlScreen::sceneRect(pin).topLeft(), QmlScreen::sceneRect(screen.find("tile")).topLeft() + QPointF(4, 4));
    screen.click(pin);
    screen.click(pin, QPointF(30, 30)); // beyond the 20 px veil, inside the 44 px target
    screen.key(Qt::Key_Tab);
    ASSERT_TRUE(pin->hasActiveFocus());
    screen.key(Qt::Key_Space);
    screen.key(Qt::Key_Return);
    // Four taps: the centre click, the click at (30, 30), Space and Return.
    EXPECT_EQ(counter(screen, "taps"), 4);

    QQuickItem *tick = screen.find("tick");
    EXPECT_EQ(tick->property("text").toString(), QStringLiteral("check_circle"));
    EXPECT_EQ(tick->size(), QSizeF(16, 16));
    // The default light theme is in force, so the tick uses the light success colour.
    EXPECT_EQ(tick->property("color").value<QColor>(), StatusColors::light().success);
    screen.hover(tick, QPointF(8, 8));
    auto *tip = screen.find<QObject>(QStringLiteral("downloaded-tooltip"));
    ASSERT_TRUE(tip);
    // The tooltip appears after a delay, so its visibility is polled rather than read once.
    EXPECT_TRUE(waitUntil([&] { return tip->property("visible").toBool(); }));
    EXPECT_EQ(tip->property("text").toString(), QStringLiteral("Downloaded on this device"));
}

} // namespace
} // namespace kestrova
