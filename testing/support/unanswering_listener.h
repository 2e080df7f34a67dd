#pragma once

#include <QtGlobal>

#include <vector>

namespace kestrova::testing {

// A port on 127.0.0.1 whose accept queue is full: the kernel drops further
// connection attempts, so a client's connect hangs until it gives up. For
// connect time-out tests.
class UnansweringListener {
public:
    UnansweringListener();
    ~UnansweringListener();
    UnansweringListener(const UnansweringListener &) = delete;
    UnansweringListener &operator=(const UnansweringListener &) = delete;

    quint16 port() const { return _port; }

private:
    int _listener = -1;
    std::vector<int> _fillers;
    quint16 _port = 0;
};

} // namespace kestrova::testing
