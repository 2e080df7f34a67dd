#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

namespace kestrova {

// The modules of a QR code symbol: `size` x `size`, each dark or light.
class QrMatrix {
public:
    // The bytes in byte mode with error correction level M, in the smallest
    // version (1 to 40) that holds them; none when they are empty or too many
    // (more than 2331).
    static std::optional<QrMatrix> encode(const QByteArray &bytes);

    int size() const { return _size; }
    int version() const { return (_size - 17) / 4; }
    bool dark(int x, int y) const { return _modules[std::size_t(y) * std::size_t(_size) + std::size_t(x)]; }

private:
    QrMatrix(int size, std::vector<bool> modules) : _size(size), _modules(std::move(modules)) {}

    int _size;
    std::vector<bool> _modules;
};

} // namespace kestrova
