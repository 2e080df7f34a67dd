#pragma once

#include <QString>

namespace kestrova {

// Origin of the maker's cloud account API: the build setting
// KESTROVA_CLOUD_API_URL, replaced at run time by the environment variable of
// the same name (tests and demos point it at a local fake). No trailing slash.
QString cloudApiBaseUrl();

} // namespace kestrova
