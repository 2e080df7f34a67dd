/*
 * Runs the report overlay that covers the window. It follows the app theme, binds to the installed
 * bug report controller, and answers that controller's openRequested by grabbing the boundary item
 * to an image and opening a ReportSheetController on the resulting draft. The grab is
 * asynchronous: openSheet sets capturing so QML can hide the tab, and showSheet clears it once the
 * image is ready or the grab is skipped. Closing deletes the sheet and shows an optional notice,
 * which a single-shot timer clears. The tab position is a 0-to-1 fraction that drags change and
 * that is saved when a drag ends.
 */
#include "features/bugreport/bug_report_overlay_controller.h"

#include "core/bugreport/attachment.h"
#include "core/bugreport/bug_report_controller.h"
#include "core/bugreport/kestrova_bug_report.h"
#include "core/bugreport/screenshot_encoder.h"
#include "core/bugreport/sensitive_content.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_context.h"
#include "features/bugreport/report_sheet_controller.h"
#include "platform/qml/qml_container.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>

#include <algorithm>

namespace kestrova {
namespace {

// Caps the grab scale. On a 3x screen, a 200x100 item becomes 400x200 pixels rather than 600x300.
constexpr qreal maxScreenshotPixelRatio = 2.0;
// A capture with either side shorter than this is treated as no screenshot.
constexpr int minScreenshotSide = 8;

} // namespace

BugReportOverlayController::BugReportOverlayController(QObject *parent)
    : QObject(parent), _theme(bugReportThemeOf(AppTheme::light()))
{
    _noticeTimer.setSingleShot(true);
    // When the notice time runs out, the notice is emptied and QML is told.
    connect(&_noticeTimer, &QTimer::timeout, this, [this] {
        _notice.clear();
        emit stateChanged();
    });
}

BugReportOverlayController::~BugReportOverlayController() = default;

void BugReportOverlayController::componentComplete()
{
    QQmlEngine *engine = qmlEngine(this);
    if (!engine)
        return;
    ThemeContext &themeContext = containerOf(engine).read(themeContextProvider);
    const auto followTheme = [this, &themeContext] {
        _theme = bugReportThemeOf(themeContext.current());
        emit themeChanged();
    };
    // The connection fires only on later changes, so followTheme is also called once to apply the
    // current theme.
    connect(&themeContext, &ThemeContext::themeChanged, this, followTheme);
    followTheme();
    // A controller already given through setController is kept, and the installed one is ignored.
    if (_controller)
        return;
    KestrovaBugReport &bugReport = containerOf(engine).read(kestrovaBugReportProvider);
    if (bugReport.isInstalled())
        setController(&bugReport.controller());
}

void BugReportOverlayController::setController(BugReportController *controller)
{
    // Removes every connection from the previous controller, so its openRequested no longer opens
    // a sheet here.
    if (_controller)
        disconnect(_controller, nullptr, this, nullptr);
    _controller = controller;
    if (_controller) {
        connect(_controller, &BugReportController::openRequested, this, &BugReportOverlayController::openSheet);
        // A stored tab position replaces the 0.5 default; with none stored, the current value
        // stays.
        if (const auto stored = _controller->loadTabFraction())
            _tabFraction = *stored;
    }
    emit stateChanged();
}

void BugReportOverlayController::setBoundary(QQuickItem *boundary)
{
    if (boundary == _boundary)
        return;
    _boundary = boundary;
    emit stateChanged();
}

void BugReportOverlayController::requestOpen()
{
    if (_controller)
        _controller->requestOpen();
}

void BugReportOverlayController::openSheet()
{
    // A request that arrives while a sheet is open or a capture is running is ignored.
    if (!_controller || _sheet || _capturing)
        return;
    _capturing = true; // hides the tab before the picture is taken
    emit stateChanged();
    QQuickWindow *window = _boundary ? _boundary->window() : nullptr;
    // A secret on screen never goes into a report.
    if (!window || _boundary->width() < 1 || _boundary->height() < 1 || showsSecret()) {
        // The sheet still opens, but with no screenshot.
        showSheet({});
        return;
    }
    const qreal ratio = std::min(window->effectiveDevicePixelRatio(), maxScreenshotPixelRatio);
    // For example, a 390x844 boundary on a 3x screen uses ratio 2.0 and asks for 780x1688 pixels.
    const QSize target(qRound(_boundary->width() * ratio), qRound(_boundary->height() * ratio));
    // Only the content inside the boundary is rendered: never the tab, the notice or the sheet.
    const QSharedPointer<QQuickItemGrabResult> grab = _boundary->grabToImage(target);
    // A refused grab still opens the sheet, just without a picture.
    if (!grab) {
        showSheet({});
        return;
    }
    // The lambda holds the grab result until ready fires, which keeps it alive; the sheet opens at
    // that point.
    connect(grab.data(), &QQuickItemGrabResult::ready, this, [this, grab] { showSheet(grab->image()); });
}

bool BugReportOverlayController::showsSecret() const
{
    QQmlEngine *engine = qmlEngine(this);
    return engine && containerOf(engine).read(sensitiveContentProvider).isShown();
}

void BugReportOverlayController::showSheet(const QImage &capture)
{
    std::optional<Attachment> screenshot;
    // A null image, or one under 8 pixels on either side, leaves the draft without a screenshot.
    if (!capture.isNull() && capture.width() >= minScreenshotSide && capture.height() >= minScreenshotSide)
        screenshot = Attachment(AttachmentKind::screenshot, QStringLiteral("image/jpeg"), QStringLiteral("screenshot.jpg"),
                                encodeScreenshot(capture));
    // Capturing is cleared even without a controller, so the tab does not stay hidden.
    _capturing = false;
    if (_controller) {
        // The sheet is parented to the overlay and receives the draft built around the optional
        // screenshot.
        _sheet = new ReportSheetController(*_controller, _controller->openDraft(std::move(screenshot)), this);
        connect(_sheet, &ReportSheetController::closeRequested, this, [this](const QString &notice) { close(notice); });
    }
    emit stateChanged();
}

void BugReportOverlayController::close(const QString &notice)
{
    // Stopping first keeps an earlier notice's timer from clearing this new notice too soon.
    _noticeTimer.stop();
    if (_sheet)
        _sheet->deleteLater();
    _sheet = nullptr;
    _notice = notice;
    // An empty notice starts no timer.
    if (!notice.isEmpty())
        _noticeTimer.start(noticeTime);
    emit stateChanged();
}

void BugReportOverlayController::dragBy(double dx, double trackWidth)
{
    if (trackWidth <= 0)
        return;
    // For example, at 0.5 a drag of 30 on a 300-wide track gives 0.6; the result is clamped to
    // stay between 0 and 1.
    _tabFraction = std::clamp(_tabFraction + dx / trackWidth, 0.0, 1.0);
    emit stateChanged();
}

void BugReportOverlayController::dragEnded()
{
    // The position is saved only when the drag ends, not on every move.
    if (_controller)
        _controller->saveTabFraction(_tabFraction);
}

} // namespace kestrova
