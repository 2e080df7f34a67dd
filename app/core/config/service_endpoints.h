#pragma once

#include <QString>

namespace kestrova {

// Origin of the maker's cloud account API: the build setting
// KESTROVA_CLOUD_API_URL, replaced at run time by the environment variable of
// the same name (tests and demos point it at a local fake). No trailing slash.
QString cloudApiBaseUrl();

// The login site the browser sign-in opens (KESTROVA_LOGIN_URL).
QString loginSiteUrl();
// The identity provider's Secure Token and Identity Toolkit REST origins
// (KESTROVA_SECURE_TOKEN_URL, KESTROVA_IDENTITY_TOOLKIT_URL).
QString secureTokenBaseUrl();
QString identityToolkitBaseUrl();

} // namespace kestrova
