#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace kestrova {

// Key material: its own buffer (never implicitly shared), wiped when it is
// destroyed or moved from, compared in constant time.
class SecretBytes {
public:
    SecretBytes() = default;
    // `size` zero bytes, to be filled through data().
    explicit SecretBytes(qsizetype size);
    static SecretBytes copyOf(QByteArrayView bytes);

    SecretBytes(const SecretBytes &other);
    SecretBytes &operator=(const SecretBytes &other);
    SecretBytes(SecretBytes &&other) noexcept;
    SecretBytes &operator=(SecretBytes &&other) noexcept;
    ~SecretBytes();

    unsigned char *data() { return _bytes.data(); }
    const unsigned char *data() const { return _bytes.data(); }
    qsizetype size() const { return qsizetype(_bytes.size()); }
    bool isEmpty() const { return _bytes.empty(); }
    QByteArrayView view() const { return QByteArrayView(_bytes.data(), size()); }
    // A plain copy, for sending the bytes somewhere; the caller owns its fate.
    QByteArray toByteArray() const { return view().toByteArray(); }

    friend bool operator==(const SecretBytes &a, const SecretBytes &b);

private:
    void wipe();

    std::vector<unsigned char> _bytes;
};

} // namespace kestrova
