#pragma once

#include "p2p/fake_nas_routes.h"

#include <optional>

namespace ksv::testing {

// POST "/api/v1/files/<id>/handoff" of a file the peer serves: the file's
// content path, valid for a few seconds (so that tests see it expire).
std::optional<FakeNasResponse> fakeHandoffAnswer(const FakeNasRequest &request, const std::string &path);

inline constexpr int fakeHandoffSeconds = 3;

} // namespace ksv::testing
