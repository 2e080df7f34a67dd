#pragma once

#include "core/bugreport/bug_report_controller.h"
#include "features/bugreport/bug_report_theme.h"
#include "features/bugreport/report_sheet_controller.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace kestrova {

// The report overlay over the whole window: the pull tab's position, opening
// the report sheet with a screenshot of the application underneath (never of
// the tab, the notice or the sheet), and the short notice after it closes.
// Without installed bug reporting it stays unavailable and shows nothing.
class BugReportOverlayController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool available READ available NOTIFY stateChanged)
    Q_PROPERTY(QQuickItem *boundary READ boundary WRITE setBoundary NOTIFY stateChanged)
    Q_PROPERTY(double tabFraction READ tabFraction NOTIFY stateChanged)
    Q_PROPERTY(bool open READ isOpen NOTIFY stateChanged)
    Q_PROPERTY(bool capturing READ capturing NOTIFY stateChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY stateChanged)
    Q_PROPERTY(kestrova::ReportSheetController *sheet READ sheet NOTIFY stateChanged)
    Q_PROPERTY(kestrova::BugReportTheme theme READ theme NOTIFY themeChanged)

public:
    static constexpr int tabWidth = 44;
    static constexpr int tabHeight = 18;
    static constexpr std::chrono::seconds noticeTime{4};

    explicit BugReportOverlayController(QObject *parent = nullptr);
    ~BugReportOverlayController() override;

    bool available() const { return _controller != nullptr; }
    QQuickItem *boundary() const { return _boundary; }
    void setBoundary(QQuickItem *boundary);
    double tabFraction() const { return _tabFraction; }
    bool isOpen() const { return _sheet != nullptr; }
    bool capturing() const { return _capturing; }
    QString notice() const { return _notice; }
    ReportSheetController *sheet() const { return _sheet; }
    const BugReportTheme &theme() const { return _theme; }

    // For tests and screens that run without the container's installation.
    void setController(BugReportController *controller);

    Q_INVOKABLE void requestOpen();
    Q_INVOKABLE void close(const QString &notice = {});
    Q_INVOKABLE void dragBy(double dx, double trackWidth);
    Q_INVOKABLE void dragEnded();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void stateChanged();
    void themeChanged();

private:
    void openSheet();
    bool showsSecret() const;
    void showSheet(const QImage &capture);

    QPointer<BugReportController> _controller;
    QPointer<QQuickItem> _boundary;
    double _tabFraction = 0.5;
    bool _capturing = false;
    QString _notice;
    QPointer<ReportSheetController> _sheet;
    QTimer _noticeTimer;
    BugReportTheme _theme;
};

} // namespace kestrova
