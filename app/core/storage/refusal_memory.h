#pragma once

#include <QList>
#include <QString>

#include <memory>

namespace kestrova {

// What the secure-storage wrapper remembers for the life of the process: whether
// the credential store refused access, and which keys this run wrote itself.
// Every wrapper of the application shares one instance.
class RefusalMemory {
public:
    static std::shared_ptr<RefusalMemory> processWide();

    bool refused() const { return _refused; }
    // Records a refusal; true when it is the first of this run.
    bool rememberRefusal();

    bool isOwnKey(const QString &key) const { return _ownKeys.contains(key); }
    void addOwnKey(const QString &key);
    void removeOwnKey(const QString &key) { _ownKeys.removeAll(key); }
    // Insertion order.
    QList<QString> ownKeys() const { return _ownKeys; }

    bool isBlocked(const QString &key) const { return _refused && !isOwnKey(key); }

private:
    bool _refused = false;
    QList<QString> _ownKeys;
};

} // namespace kestrova
