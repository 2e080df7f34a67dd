// Scrolling a folder of 10,000 entries in the files screen's list, against the
// same scroll of a plain toolkit list (one line of text a row) in the same
// run: each list moves 120 px a frame from the top to the bottom and back, and every frame is drawn at once after its move, so
// that its time is all of its work and no waiting: the move (rows placed,
// reused and bound), the polish (layouts), the scene graph's synchronisation
// and the drawing up to the swap. The medians of those four parts are
// printed too, and the parts of the slowest frames.
// Run by hand on an idle machine (target kestrova_files_scroll_benchmark):
//   kestrova_files_scroll_benchmark [entries, default 10000]
#include "demo_file_browser.h"

#include "core/theme/app_fonts.h"
#include "core/theme/theme_context.h"
#include "features/files/files_controller.h"
#include "platform/qml/qml_container.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
#include <vector>

using namespace kestrova;

namespace {

struct FrameTimes {
    // Whole frames, and their parts in the order they run.
    std::vector<double> milliseconds, move, polish, sync, draw;

    static double percentile(const std::vector<double> &times, double p)
    {
        std::vector<double> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
    }
    double percentile(double p) const { return percentile(milliseconds, p); }
    double worst() const { return milliseconds.empty() ? 0 : *std::max_element(milliseconds.begin(), milliseconds.end()); }
    int over(double limit) const
    {
        return int(std::count_if(milliseconds.begin(), milliseconds.end(), [=](double ms) { return ms > limit; }));
    }
};

QQuickItem *findNamed(QObject *root, const QString &name)
{
    if (root->objectName() == name)
        if (auto *item = qobject_cast<QQuickItem *>(root); item && item->isVisible())
            return item;
    if (auto *item = qobject_cast<QQuickItem *>(root))
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = findNamed(child, name))
                return found;
    return nullptr;
}

// Waits for an item named `name` to show, up to a minute.
QQuickItem *waitForNamed(QQuickWindow &window, const QString &name)
{
    QElapsedTimer wait;
    wait.start();
    QQuickItem *item = nullptr;
    while (!(item = findNamed(window.contentItem(), name)) && wait.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!item)
        qFatal("no %s", qPrintable(name));
    return item;
}

// Scrolls the flickable named `listName` down and up, one step a frame, and
// times each frame. `load` runs first, once the item named `shownFirst` shows.
FrameTimes scroll(Container &container, const QString &qml, const QString &listName,
                  const std::function<void()> &load = {}, const QString &shownFirst = {})
{
    QQmlEngine engine;
    installContainer(engine, container);
    QQmlComponent component(&engine);
    component.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/benchmark/Screen.qml")));
    QQuickWindow window;
    window.setColor(container.read(themeContextProvider).canvas());
    auto *root = qobject_cast<QQuickItem *>(component.create());
    if (!root)
        qFatal("%s", qPrintable(component.errorString()));
    root->setParentItem(window.contentItem());
    window.resize(1440, 900);
    root->setSize({1440, 900});
    window.show();

    waitForNamed(window, shownFirst.isEmpty() ? listName : shownFirst);
    if (load)
        load();
    QQuickItem *list = waitForNamed(window, listName);
    // Loaded: the list lays out its rows before the timing starts.
    QElapsedTimer wait;
    wait.start();
    while (list->property("contentHeight").toDouble() < 10 * list->height() && wait.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    // The render loop marks where polishing ends (the animation signal comes
    // after it), where synchronising ends and the swap.
    QElapsedTimer frame;
    qint64 polished = 0, synced = 0, swapped = 0;
    const auto mark = [&](qint64 &at) { return [&] { at = frame.nsecsElapsed(); }; };
    QObject::connect(&window, &QQuickWindow::afterAnimating, &window, mark(polished), Qt::DirectConnection);
    QObject::connect(&window, &QQuickWindow::afterSynchronizing, &window, mark(synced), Qt::DirectConnection);
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, mark(swapped), Qt::DirectConnection);
    const auto ms = [](qint64 nanoseconds) { return double(nanoseconds) / 1e6; };

    FrameTimes times;
    double step = 120;
    for (bool done = false; !done;) {
        const double bottom = list->property("contentHeight").toDouble() - list->height();
        double y = list->property("contentY").toDouble() + step;
        if (y >= bottom) {
            y = bottom;
            step = -step;
        } else if (y <= 0 && step < 0) {
            done = true;
        }
        frame.start();
        list->setProperty("contentY", std::max(0.0, y));
        const qint64 moved = frame.nsecsElapsed();
        swapped = 0;
        QEvent drawNow(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(&window, &drawNow);
        // A move that changed nothing draws nothing.
        if (swapped != 0) {
            times.milliseconds.push_back(ms(swapped));
            times.move.push_back(ms(moved));
            times.polish.push_back(ms(polished - moved));
            times.sync.push_back(ms(synced - polished));
            times.draw.push_back(ms(swapped - synced));
        }
        // What would run between two frames (timers, deferred deletes).
        QCoreApplication::processEvents();
    }
    delete root;
    return times;
}

void report(const char *what, const FrameTimes &times)
{
    std::printf("%-28s frames %6zu  median %6.2f ms  p99 %6.2f ms  worst %6.2f ms  over 16 ms: %d\n", what,
                times.milliseconds.size(), times.percentile(0.5), times.percentile(0.99), times.worst(),
                times.over(16.0));
    std::printf("%-28s medians: move %5.2f ms  polish %5.2f ms  sync %5.2f ms  draw %5.2f ms\n", "",
                FrameTimes::percentile(times.move, 0.5), FrameTimes::percentile(times.polish, 0.5),
                FrameTimes::percentile(times.sync, 0.5), FrameTimes::percentile(times.draw, 0.5));
    // Where the slowest frames went, slowest first.
    std::vector<size_t> order(times.milliseconds.size());
    std::iota(order.begin(), order.end(), size_t(0));
    const size_t shown = std::min<size_t>(5, order.size());
    std::partial_sort(order.begin(), order.begin() + long(shown), order.end(),
                      [&](size_t a, size_t b) { return times.milliseconds[a] > times.milliseconds[b]; });
    for (size_t i = 0; i < shown; ++i) {
        const size_t at = order[i];
        std::printf("%-28s slow frame %5zu: %6.2f ms = move %5.2f  polish %5.2f  sync %5.2f  draw %5.2f\n", "", at,
                    times.milliseconds[at], times.move[at], times.polish[at], times.sync[at], times.draw[at]);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int entries = argc > 1 ? std::atoi(argv[1]) : 10000;
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    AppFonts::load();

    testing::DemoFileBrowser demo;
    for (int i = 0; i < entries; ++i)
        demo.nas.files().addSparseFile("root", "Entry " + std::to_string(100000 + i) + ".pdf", 1000 + i);

    // The screen opens the drive; then the folder is loaded to its last page.
    FilesController &files = demo.container.read(filesControllerProvider);
    const auto loadAll = [&] {
        while (files.state().isLoading || files.state().folderHasMore) {
            if (files.state().folderHasMore)
                demo.wait(files.loadMoreCurrentFolder());
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        std::printf("%lld entries loaded\n", qlonglong(files.state().visibleEntries().size()));
    };

    const QString screen = QStringLiteral("import Kestrova.Features\n"
                                          "FilesScreen { route: ({ params: { driveId: \"\" }, query: {},"
                                          " extra: \"Main\" }) }");
    const FrameTimes ours = scroll(demo.container, screen, QStringLiteral("files-list"), loadAll);
    const FrameTimes plain = scroll(demo.container,
                                    QStringLiteral("import QtQuick\n"
                                                   "ListView { objectName: \"plain-list\"; model: %1\n"
                                                   "  delegate: Text { width: ListView.view.width; height: 56;"
                                                   " text: \"Entry \" + index } }")
                                        .arg(entries),
                                    QStringLiteral("plain-list"));
    report("files screen, list", ours);
    report("plain ListView (reference)", plain);
    return 0;
}
