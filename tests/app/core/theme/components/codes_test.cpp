/*
 * Covers the components that enter or show codes: the six-box OTP input, the claim PIN text and
 * the QR code view. OtpBoxesTest loads an OtpBoxesInput whose changed and submitted signals append
 * to arrays on the root item, then drives it with typed keys, with pastes through the system
 * clipboard and with direct property changes. QrCodeTest renders a QrCodeView on grey and crops
 * the grab to the view. When zbarimg is found, the crop is saved as a PNG and decoded to check the
 * round trip. Other QR checks read pixels directly for the white quiet zone and the pure black and
 * white modules.
 */
#include "qml_snippet.h"

#include "core/theme/app_theme.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace kestrova {
namespace {

using testing::QmlScreen;
using testing::scene;

class OtpBoxesTest : public ::testing::Test {
protected:
    // attributes are spliced into the OtpBoxesInput body as raw QML, so a caller can preset text,
    // and size sets the window. Each signal concatenates its text onto a root array, recording
    // every emission in order.
    void load(const char *attributes = "", QSize size = {800, 200})
    {
        ASSERT_TRUE(screen.loadText(scene((std::string(R"(
Item {
    id: root
    property var changes: []
    property var submissions: []
    OtpBoxesInput {
        objectName: "otp"; width: parent.width; )") + attributes + R"(
        onChanged: text => root.changes = root.changes.concat([text])
        onSubmitted: text => root.submissions = root.submissions.concat([text])
    }
})").c_str()),
                                        size))
            << screen.errors().toStdString();
    }

    QQuickItem *otp() { return screen.find("otp"); }
    QString text() { return otp()->property("text").toString(); }
    int activeIndex() { return otp()->property("activeIndex").toInt(); }
    QStringList changes() { return screen.root()->property("changes").toStringList(); }
    // Reads the text of the otp-digit child inside box N, which is what the user sees, as opposed
    // to the field's own text.
    QString digitIn(int box)
    {
        return screen.find(QStringLiteral("otp-box-%1").arg(box))
            ->findChild<QQuickItem *>(QStringLiteral("otp-digit"))
            ->property("text")
            .toString();
    }
    // TabFocusReason gives keyboard focus, and settling lets activeIndex update before it is read.
    void focus()
    {
        otp()->forceActiveFocus(Qt::TabFocusReason);
        screen.settle();
    }
    // Pastes by setting the system clipboard and sending Ctrl+V to whatever has focus, which
    // overwrites the clipboard of the test session.
    void paste(const QString &clip)
    {
        QGuiApplication::clipboard()->setText(clip);
        screen.key(Qt::Key_V, Qt::ControlModifier);
    }

    QmlScreen screen;
};

TEST_F(OtpBoxesTest, TypedDigitsFillTheBoxesAndTheHighlightFollowsTheLength)
{
    load();
    EXPECT_EQ(activeIndex(), -1); // no focus, no active box
    focus();
    EXPECT_EQ(activeIndex(), 0);
    // The letter a is refused, so three digits arrive and three changes fire.
    screen.type(QStringLiteral("12a3"));
    EXPECT_EQ(text(), QStringLiteral("123"));
    EXPECT_EQ(changes(), (QStringList{"1", "12", "123"})); // the refused letter is no change
    EXPECT_EQ(digitIn(0), QStringLiteral("1"));
    EXPECT_EQ(digitIn(2), QStringLiteral("3"));
    EXPECT_EQ(digitIn(3), QString());
    EXPECT_EQ(activeIndex(), 3);

    // Backspace steps back across the boxes.
    screen.key(Qt::Key_Backspace);
    screen.key(Qt::Key_Backspace);
    EXPECT_EQ(text(), QStringLiteral("1"));
    EXPECT_EQ(digitIn(1), QString());
    EXPECT_EQ(activeIndex(), 1);

    // From "1", the digits 2 to 6 fill the boxes and the 7 is dropped.
    screen.type(QStringLiteral("234567"));
    EXPECT_EQ(text(), QStringLiteral("123456")); // six at most
    EXPECT_EQ(activeIndex(), -1);                // no box after the sixth
    // Return emits submitted once with the full six-digit code.
    screen.key(Qt::Key_Return);
    EXPECT_EQ(screen.root()->property("submissions").toStringList(), QStringList{"123456"});
}

TEST_F(OtpBoxesTest, PastedCodesKeepTheirFirstSixDigitsOnly)
{
    load();
    focus();
    // A paste keeps only digits, dropping spaces, dashes and letters, and the active box becomes
    // the next empty one, or −1 once all six are full.
    for (const auto &[clip, code] : std::vector<std::pair<const char *, const char *>>{
             {"123-456", "123456"}, {" 98 76 54 ", "987654"}, {"12345678", "123456"}, {"ab-c", ""}, {"7x8", "78"}}) {
        // Clearing the text between rows makes each paste start from empty.
        otp()->setProperty("text", QString());
        screen.settle();
        paste(QString::fromLatin1(clip));
        EXPECT_EQ(text(), QLatin1String(code)) << clip;
        EXPECT_EQ(activeIndex(), int(std::strlen(code)) < 6 ? int(std::strlen(code)) : -1) << clip;
    }
    // A paste after typed digits joins them; the box shows what the field holds.
    otp()->setProperty("text", QStringLiteral("12"));
    screen.settle();
    // The field's end method is called first, so the pasted digits land after "12".
    QMetaObject::invokeMethod(otp()->property("field").value<QObject *>(), "end");
    paste(QStringLiteral("3 4 5 6 7"));
    // 12 plus the first four pasted digits make six, and the 7 is dropped.
    EXPECT_EQ(text(), QStringLiteral("123456"));
    EXPECT_EQ(digitIn(5), QStringLiteral("6"));
}

TEST_F(OtpBoxesTest, APresetCodeShowsAndADisabledControlHighlightsNoBox)
{
    load(R"(text: "123")");
    EXPECT_EQ(digitIn(2), QStringLiteral("3"));
    focus();
    // With three digits preset, focus highlights box 3, the next empty one, with a primary border.
    EXPECT_EQ(activeIndex(), 3);
    EXPECT_EQ(screen.find("otp-box-3")->property("border").value<QObject *>()->property("color").value<QColor>(),
              AppTheme::light().colors.primary);
    // Disabling the control clears the highlight even though it had focus.
    otp()->setProperty("enabled", false);
    screen.settle();
    EXPECT_EQ(activeIndex(), -1);
}

TEST_F(OtpBoxesTest, APressAnywhereFocusesTheFieldAndTypingAppends)
{
    load(R"(text: "12")");
    // Clicking the first box focuses the field, and a typed digit is added after the preset "12"
    // instead of replacing box 0.
    screen.click(screen.find("otp-box-0"));
    EXPECT_TRUE(otp()->property("field").value<QQuickItem *>()->hasActiveFocus());
    screen.type(QStringLiteral("3"));
    EXPECT_EQ(text(), QStringLiteral("123"));
}

TEST_F(OtpBoxesTest, ANarrowParentScalesTheBoxesDown)
{
    // In a 200 px window, the six boxes shrink below their 46 px width and stay within half a
    // pixel of the window edges.
    load("", {200, 200});
    QQuickItem *first = screen.find("otp-box-0");
    QQuickItem *last = screen.find("otp-box-5");
    EXPECT_GE(QmlScreen::sceneRect(first).left(), -0.5);
    EXPECT_LE(QmlScreen::sceneRect(last).right(), 200.5);
    EXPECT_LT(QmlScreen::sceneRect(first).width(), 46);

    // Widening back to 800 px restores the 46 px width and no more.
    otp()->setWidth(800);
    screen.settle();
    EXPECT_DOUBLE_EQ(QmlScreen::sceneRect(first).width(), 46); // never scaled up
}

TEST(ClaimPinTextTest, ShowsThePinLargeWithSpacedEqualFigures)
{
    QmlScreen screen;
    ASSERT_TRUE(screen.loadText(scene(R"(Item { ClaimPinText { pin: "482913" } })")));
    QQuickItem *pin = screen.find("claim-pin");
    EXPECT_EQ(pin->property("text").toString(), QStringLiteral("482913"));
    const QFont font = pin->property("font").value<QFont>();
    EXPECT_EQ(font.pixelSize(), 30);
    EXPECT_EQ(font.weight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(font.letterSpacing(), 4);
}

// Renders the QR code of each text offscreen and reads it back with zbarimg.
class QrCodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // findExecutable returns an empty string when zbarimg is not on the PATH; tests then skip,
        // or leave out the decoding step.
        zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
        // The grey background sets the window apart from the view, so white pixels in the crop
        // belong to the view itself.
        ASSERT_TRUE(screen.loadText(scene(R"(
Rectangle {
    color: "#808080"
    QrCodeView { objectName: "qr"; x: 20; y: 20 }
})"),
                                        {900, 900}));
        qr = screen.find("qr");
    }

    QImage render(const QString &text, qreal side = 0)
    {
        // A side of 0 keeps the view's own size, and the grab is cropped to the view's rectangle
        // in scene coordinates.
        qr->setProperty("text", text);
        if (side > 0)
            qr->setSize(QSizeF(side, side));
        screen.settle();
        return screen.window().grabWindow().copy(QmlScreen::sceneRect(qr).toRect());
    }

    QByteArray decode(const QImage &image)
    {
        // Every decode overwrites the same file in the temporary directory.
        const QString file = dir.filePath(QStringLiteral("qr.png"));
        EXPECT_TRUE(image.save(file));
        QProcess zbar;
        // --raw prints only the payload and -Sbinary keeps its bytes as encoded, so the output is
        // read back as UTF-8 and compared with the text.
        zbar.start(zbarimg, {QStringLiteral("--quiet"), QStringLiteral("--raw"), QStringLiteral("-Sbinary"), file});
        EXPECT_TRUE(zbar.waitForFinished(30000));
        return zbar.readAllStandardOutput();
    }

    QString zbarimg;
    QTemporaryDir dir;
    QmlScreen screen;
    QQuickItem *qr = nullptr;
};

TEST_F(QrCodeTest, DecodesBackToItsTextWithZbarimg)
{
    if (zbarimg.isEmpty())
        GTEST_SKIP() << "zbarimg is not installed (Debian package zbar-tools, installed by scripts/setup)";
    // The 17-character prefix plus 300 x's give a 317-character text, which needs a larger symbol.
    const QString longer = QStringLiteral("kestrova://claim?") + QString(300, QLatin1Char('x'));
    for (const QString &text : {QStringLiteral("kestrova://claim?code=482913"),
                                QStringLiteral("Küche NAS — 1234 ✓"), longer}) {
        const QImage image = render(text);
        // Whatever the text, the view renders at 200 × 200 unless it is given a size.
        EXPECT_EQ(image.size(), QSize(200, 200)) << text.toStdString();
        EXPECT_EQ(QString::fromUtf8(decode(image)), text) << text.toStdString();
    }
}

TEST_F(QrCodeTest, IsWhiteWithAQuietZoneAndCrispBlackModules)
{
    const QImage image = render(QStringLiteral("kestrova://claim?code=482913"));
    // A symbol is 17 + 4 × version modules on a side, so version 3 gives 29.
    const int modules = 17 + 4 * qr->property("version").toInt();
    ASSERT_EQ(modules, 29); // 28 bytes need version 3 at level M
    // A 16 px quiet zone on each side leaves 168 px, and 168/29 gives 5 whole pixels per module.
    // The 145 px of modules are centred, so left = (200 − 145)/2 = 27.
    const int module = (200 - 32) / modules;
    const int left = (200 - module * modules) / 2;
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            colours.insert(image.pixel(x, y));
            // Every pixel outside the square of modules must be pure white.
            const bool quiet = x < left || y < left || x >= left + module * modules || y >= left + module * modules;
            if (quiet) {
                ASSERT_EQ(image.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
            }
        }
    }
    EXPECT_GE(left, 16);
    EXPECT_EQ(colours, (QSet<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)})); // no anti-aliased grey
    // The top-left module is the finder pattern's dark corner, and one module in diagonally lies
    // its white ring.
    EXPECT_EQ(image.pixel(left, left), qRgb(0, 0, 0));                     // the finder's corner
    EXPECT_EQ(image.pixel(left + module, left + module), qRgb(255, 255, 255));
}

TEST_F(QrCodeTest, AnEmptyTextTakesNoSpaceAndTheLargestSymbolStillShows)
{
    // An empty text gives a zero implicit size.
    render(QString());
    EXPECT_EQ(qr->implicitWidth(), 0);
    EXPECT_EQ(qr->implicitHeight(), 0);

    // Version 40 has 177 modules: more than fit 200 px with 16 px quiet zones,
    // so its modules are one pixel rather than none.
    const QImage image = render(QString(2331, QLatin1Char('k')));
    EXPECT_EQ(qr->property("version").toInt(), 40);
    // 177 one-pixel modules take 177 of the 200 px, so left = (200 − 177)/2 = 11 with integer
    // division.
    EXPECT_EQ(image.pixel(11, 11), qRgb(0, 0, 0)); // the finder's corner, 11 px in
    if (!zbarimg.isEmpty()) {
        // Rendered at 800 px the modules are larger, so zbarimg reads back all 2331 bytes.
        EXPECT_EQ(decode(render(QString(2331, QLatin1Char('k')), 800)).size(), 2331);
    }

    // One character more than version 40 holds leaves version 0 and a zero implicit size.
    render(QString(2332, QLatin1Char('k'))); // beyond version 40: nothing to show
    EXPECT_EQ(qr->implicitWidth(), 0);
    EXPECT_EQ(qr->property("version").toInt(), 0);
}

} // namespace
} // namespace kestrova
