#pragma once

#include <QString>

namespace kestrova {

// For a failure the caller deliberately ignores: call it inside the catch
// block. It logs the exception being handled under `component` as
// "<what> failed (ignored): <type>: <message>"; `what` names the work that
// failed ("reading the device model").
// Most ignored failures are normal control flow (a NAS that does not answer,
// a store that cannot be read), so the line is at debug level. A failure that
// points to a bug in our code (std::logic_error, a bad optional or variant
// access, an exception of no standard type) is at warn level.
void ignoreFailure(const QString &component, const QString &what);

} // namespace kestrova
