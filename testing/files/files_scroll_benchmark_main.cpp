// Scrolling a folder of 10,000 entries in the files screen, against the same
// scroll of a plain toolkit list (one line of text a row) in the same run:
// the time of every frame from the start of its animation step to its swap,
// while the list moves 120 px a frame from the top to the bottom and back.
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
#include <functional>
#include <cstdio>
#include <vector>

using namespace kestrova;

namespace {

struct FrameTimes {
    std::vector<double> milliseconds;

    double percentile(double p) const
    {
        std::vector<double> sorted = milliseconds;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
    }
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

// Scrolls the flickable named `listName` down and up, one step a frame, and
// times each frame.
FrameTimes scroll(Container &container, const QString &qml, const QString &listName,
                  const std::function<void()> &load = {})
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

    QQuickItem *list = nullptr;
    QElapsedTimer wait;
    wait.start();
    while (!(list = findNamed(window.contentItem(), listName)) && wait.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!list)
        qFatal("no %s", qPrintable(listName));
    if (load)
        load();
    // Loaded: the list lays out its rows before the timing starts.
    while (list->property("contentHeight").toDouble() < 10 * list->height() && wait.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    FrameTimes times;
    QElapsedTimer frame;
    double step = 120;
    bool done = false;
    QObject::connect(&window, &QQuickWindow::afterAnimating, &window, [&] {
        frame.start();
        const double bottom = list->property("contentHeight").toDouble() - list->height();
        double y = list->property("contentY").toDouble() + step;
        if (y >= bottom) {
            y = bottom;
            step = -step;
        } else if (y <= 0 && step < 0) {
            done = true;
        }
        list->setProperty("contentY", std::max(0.0, y));
    });
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
        if (frame.isValid())
            times.milliseconds.push_back(double(frame.nsecsElapsed()) / 1e6);
        if (!done)
            window.update();
    });
    window.update();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    delete root;
    return times;
}

void report(const char *what, const FrameTimes &times)
{
    std::printf("%-28s frames %6zu  median %6.2f ms  p99 %6.2f ms  worst %6.2f ms  over 16 ms: %d\n", what,
                times.milliseconds.size(), times.percentile(0.5), times.percentile(0.99), times.worst(),
                times.over(16.0));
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

    const FrameTimes ours = scroll(demo.container,
                                   QStringLiteral("import Kestrova.Features\n"
                                                  "FilesScreen { route: ({ params: { driveId: \"\" }, query: {},"
                                                  " extra: \"Main\" }) }"),
                                   QStringLiteral("files-list"), loadAll);
    const FrameTimes plain = scroll(demo.container,
                                    QStringLiteral("import QtQuick\n"
                                                   "ListView { objectName: \"plain-list\"; model: %1\n"
                                                   "  delegate: Text { width: ListView.view.width; height: 56;"
                                                   " text: \"Entry \" + index } }")
                                        .arg(entries),
                                    QStringLiteral("plain-list"));
    report("files screen", ours);
    report("plain ListView (reference)", plain);
    return 0;
}
