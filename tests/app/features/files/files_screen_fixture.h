#pragma once

#include "files_fixture.h"
#include "support/qml_screen.h"

#include <QQuickItem>
#include <QTest>

#include <functional>

namespace kestrova::testing {

// Built before the file browser's fixture, so that the screen's container is
// there to set up, and gone after it.
struct ScreenHolder {
    QmlScreen screen;
};

// The file browser of FilesFixture with its screens loaded offscreen.
class FilesScreenFixture : protected ScreenHolder, public FilesFixture {
protected:
    FilesScreenFixture() : FilesFixture(screen.container) {}

    // The files screen of the default drive, as the route opens it.
    void loadScreen(QSize size = {1440, 900})
    {
        ASSERT_TRUE(screen.loadText(QStringLiteral("import Kestrova.Features\n"
                                                   "FilesScreen { route: ({ params: { driveId: \"\" },"
                                                   " query: {}, extra: \"Main\" }) }"),
                                    size))
            << screen.errors().toStdString();
    }

    void waitFor(const std::function<bool()> &condition)
    {
        for (int round = 0; round < 200 && !condition(); ++round) {
            settle();
            screen.settle();
        }
        ASSERT_TRUE(condition());
    }

    QQuickItem *item(const QString &name) const
    {
        // Names repeat across the two layouts: the one shown counts.
        for (QQuickItem *found : screen.findAll(name))
            if (found->isVisible())
                return found;
        return nullptr;
    }
    void click(const QString &name)
    {
        QQuickItem *target = item(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        screen.click(target);
        screen.settle();
    }
    void doubleClick(const QString &name)
    {
        QQuickItem *target = item(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        QTest::mouseDClick(&screen.window(), Qt::LeftButton, Qt::NoModifier,
                           QmlScreen::sceneRect(target).center().toPoint());
        screen.settle();
    }
    // A click whose outcome is looked at before any animation time passes.
    void clickOnly(const QString &name)
    {
        QQuickItem *target = item(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        QTest::mouseClick(&screen.window(), Qt::LeftButton, Qt::NoModifier,
                          QmlScreen::sceneRect(target).center().toPoint());
    }
    void rightClick(const QString &name)
    {
        QQuickItem *target = item(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        const QPointF at = QmlScreen::sceneRect(target).center();
        QTest::mouseClick(&screen.window(), Qt::RightButton, Qt::NoModifier, at.toPoint());
        screen.settle();
    }
    // The texts of the window's snack bars on screen, oldest first.
    QStringList snackTexts() const
    {
        QStringList texts;
        for (const QQuickItem *text : screen.findAll(QStringLiteral("snack-bar-text")))
            if (text->isVisible())
                texts << text->property("text").toString();
        return texts;
    }
    // The newest.
    QString snackText() const
    {
        const QStringList texts = snackTexts();
        return texts.isEmpty() ? QString() : texts.last();
    }

};

} // namespace kestrova::testing
