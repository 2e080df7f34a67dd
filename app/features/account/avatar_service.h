#pragma once

#include "platform/state/provider.h"
#include "platform/state/state_notifier.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

namespace kestrova {

// A picked avatar: cancelled (nothing chosen), failed (not an image, too
// big to decode, or too big even when small), or picked with the JPEG bytes.
struct AvatarPickResult {
    bool cancelled = false;
    std::optional<QByteArray> bytes;

    static AvatarPickResult cancel() { return {true, std::nullopt}; }
    static AvatarPickResult failure() { return {}; }
    static AvatarPickResult picked(QByteArray jpeg) { return {false, std::move(jpeg)}; }
};

// Picks a picture and makes the user's avatar of it: a JPEG of at most
// `byteLimit` bytes, 384 pixels wide at quality 75, else 256 at quality 60.
// Decoding runs on a worker under an allocation limit, so a huge or hostile
// picture is refused before its pixels are allocated.
class AvatarService {
public:
    // The local path of the chosen file, or none when the person cancelled.
    using FilePicker = std::function<QCoro::Task<std::optional<QString>>()>;

    static constexpr qsizetype defaultByteLimit = 153600;
    // What one decoded picture may allocate.
    static constexpr int decodeAllocationLimitMb = 128;
    // What the caller tells the person when a pick failed.
    static inline const QString failureMessage =
        QStringLiteral("Photo is too large or unsupported. Try a different image.");

    explicit AvatarService(FilePicker pick, qsizetype byteLimit = defaultByteLimit);

    QCoro::Task<AvatarPickResult> pickAndEncode();
    // The JPEG of the picture in a file, or none when it cannot be made.
    static std::optional<QByteArray> encodeFile(const QString &path, qsizetype byteLimit);

private:
    static QByteArray jpegOf(const QImage &image, int maxWidth, int quality);

    FilePicker _pick;
    qsizetype _byteLimit;
};

extern const Provider<AvatarService> avatarServiceProvider;

// The avatar's bytes from the card's Base64 text; none for no text or text
// that is not Base64.
std::optional<QByteArray> tryDecodeAvatar(const std::optional<QString> &base64);

// The account card's avatar: none while the card loads, or without card,
// profile or avatar.
using AvatarBytesNotifier = StateNotifier<std::optional<QByteArray>>;
extern const Provider<AvatarBytesNotifier> avatarBytesProvider;

} // namespace kestrova
