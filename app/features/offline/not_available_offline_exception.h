#pragma once

#include <QString>

#include <stdexcept>

namespace kestrova {

// A file asked for while the NAS has no route, with no offline copy here.
class NotAvailableOfflineException : public std::runtime_error {
public:
    explicit NotAvailableOfflineException(QString fileName)
        : std::runtime_error(QStringLiteral("%1 is not available offline").arg(fileName).toStdString()),
          _fileName(std::move(fileName))
    {
    }
    const QString &fileName() const { return _fileName; }

private:
    QString _fileName;
};

} // namespace kestrova
