#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

namespace kestrova {

// What the secure-storage wrapper remembers for the life of the process: whether
// the credential store refused access, which keys this run wrote itself, and
// whether the store answered again since it last refused.
// Every wrapper of the application shares one instance.
class RefusalMemory : public QObject {
    Q_OBJECT
public:
    static std::shared_ptr<RefusalMemory> processWide();

    bool refused() const { return _refused; }
    // Records a refusal; true when it is the first of this run. Keys let
    // through are blocked again.
    bool rememberRefusal();
    // Records an answer of the store; the first one after a refusal is
    // signalled (answeringAgain).
    void rememberAnswer();
    // The store answered since it last refused.
    bool answering() const { return _answering; }

    bool isOwnKey(const QString &key) const { return _ownKeys.contains(key); }
    void addOwnKey(const QString &key);
    void removeOwnKey(const QString &key) { _ownKeys.removeAll(key); }
    // Insertion order.
    QList<QString> ownKeys() const { return _ownKeys; }

    // Lets a blocked key reach the store again, for an owner that reads it
    // again once the store answers; nothing while the store refuses.
    void letThrough(const QString &key);

    bool isBlocked(const QString &key) const { return _refused && !isOwnKey(key) && !_letThrough.contains(key); }

signals:
    // The store answered for the first time since it refused (a locked
    // keyring was unlocked).
    void answeringAgain();

private:
    bool _refused = false;
    bool _answering = false;
    QList<QString> _ownKeys;
    QSet<QString> _letThrough;
};

} // namespace kestrova
