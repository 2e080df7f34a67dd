#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace kestrova {

class Container;

// Makes a file of the active NAS the studio logo, keeping the studio name.
// Never throws: answers none on success, else the sentence to show.
QCoro::Task<std::optional<QString>> useAsStudioLogo(Container &container, QString fileId, QString fileName);

} // namespace kestrova
