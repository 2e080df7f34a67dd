#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

struct evp_md_ctx_st;

namespace kestrova {

// Incremental SHA-256 through libcrypto, which uses the CPU's SHA
// instructions where there are any.
class Sha256Hasher {
public:
    Sha256Hasher();
    ~Sha256Hasher();
    // A copy goes on from the same state: what both are given next is hashed
    // after the bytes given so far.
    Sha256Hasher(const Sha256Hasher &other);
    Sha256Hasher(Sha256Hasher &&) noexcept;
    Sha256Hasher &operator=(Sha256Hasher &&) noexcept;

    void add(QByteArrayView bytes);
    // The digest of everything added, as lowercase hex; the hasher starts over.
    QByteArray finishHex();

    static QByteArray hexDigest(QByteArrayView bytes);

private:
    struct FreeContext {
        void operator()(evp_md_ctx_st *context) const;
    };
    std::unique_ptr<evp_md_ctx_st, FreeContext> _context;
};

} // namespace kestrova
