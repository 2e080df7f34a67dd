#include "nas/fake_discovery_nas.h"

#include <httplib.h>


namespace kestrova::testing {

FakeDiscoveryNas::FakeDiscoveryNas(const NasListen &listen, FakeNasIdentity identity, std::optional<NasTls> tls)
    : _http(tls)
{
    _discovery.setIdentity(std::move(identity));
    // One request per connection: a client that keeps its connection open
    // would otherwise hold a worker, and the server's stop, for seconds.
    _http.server().set_keep_alive_max_count(1);
    _discovery.install(_http.server());
    _discovery.setPort(_http.start(listen));
}

FakeDiscoveryNas::~FakeDiscoveryNas()
{
    _discovery.stop();
    _http.stop();
}

} // namespace kestrova::testing
