#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace kestrova {

class DeleteAccountController;

// What the delete-account screen shows: "loading", "failed" or "ready"; per
// NAS of the preview its sentence and, for a NAS that goes back to unclaimed,
// its files and the keep-or-delete choice ({registryKey, nasName, line, pool:
// "none" | "unreachable" | "empty" | "files", rows, choice, deleteNote,
// keepNotes}). When the cloud wants the phone confirmed it asks through
// `reauthRequested`, answered with `reauthFinished`.
class DeleteAccountScreenController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool deleting READ deleting NOTIFY changed)
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY changed)
    Q_PROPERTY(bool anyChoiceNeeded READ anyChoiceNeeded NOTIFY changed)

public:
    explicit DeleteAccountScreenController(QObject *parent = nullptr);
    ~DeleteAccountScreenController() override;

    QString phase() const;
    QVariantList entries() const;
    QString error() const;
    bool deleting() const;
    bool canDelete() const;
    bool anyChoiceNeeded() const;

    Q_INVOKABLE void reload();
    // "keep" or "delete".
    Q_INVOKABLE void choose(const QString &registryKey, const QString &choice);
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void reauthFinished(bool confirmed);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    void reauthRequested();
    void reauthAnswered(bool confirmed);

private:
    std::shared_ptr<DeleteAccountController> _controller;
};

} // namespace kestrova
