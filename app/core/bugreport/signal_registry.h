#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kestrova {

// Signal name to value, in registration order.
using SignalMap = std::vector<std::pair<QString, QString>>;

std::optional<QString> signalValue(const SignalMap &signalMap, const QString &name);

// The named facts about the application that every report carries, each
// read by its getter when a report is opened.
class SignalRegistry {
public:
    using Getter = std::function<std::optional<QString>()>;

    static const QStringList &requiredNames();

    // A second registration of a name replaces its getter and keeps its place.
    void registerSignal(const QString &name, Getter getter);
    QStringList missingRequired() const;
    // Calls every getter once: a getter giving nothing leaves its name out, one
    // that throws gives "<error: type>"; values are cut to 500 UTF-16 units.
    SignalMap snapshot() const;

private:
    std::vector<std::pair<QString, Getter>> _getters;
};

} // namespace kestrova
