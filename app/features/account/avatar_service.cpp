/*
 * Turns a picture the person picks into avatar JPEG bytes, and publishes the current account's
 * avatar bytes. pickAndEncode awaits the injected picker, then decodes and re-encodes on a
 * thread-pool worker so the event loop stays free. It tries a larger size first, then a smaller
 * one, against the byte limit. Separately, avatarBytesProvider follows the account card notifier
 * and decodes the profile's Base64 avatar again on each change.
 */
#include "features/account/avatar_service.h"

#include "core/account/account_card_notifier.h"
#include "platform/state/container.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QFileDialog>
#include <QImageReader>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace kestrova {
namespace {

// Tried in this order; the fallback pair is used only when the first JPEG is empty or over the
// byte limit.
constexpr int firstWidth = 384;
constexpr int firstQuality = 75;
constexpr int fallbackWidth = 256;
constexpr int fallbackQuality = 60;

// The system's file chooser, without blocking the event loop.
QCoro::Task<std::optional<QString>> chooseImageFile()
{
    // The dialog deletes itself on close, so the QPointer is needed to know whether it still
    // exists after the await.
    QPointer dialog = new QFileDialog(nullptr, QStringLiteral("Choose a photo"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // open() shows the dialog without starting a nested event loop, unlike exec().
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    // The pointer is checked again because the dialog may have been deleted while this coroutine
    // waited.
    if (!dialog || result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        co_return std::nullopt;
    co_return dialog->selectedFiles().constFirst();
}

} // namespace

AvatarService::AvatarService(FilePicker pick, qsizetype byteLimit) : _pick(std::move(pick)), _byteLimit(byteLimit) {}

QCoro::Task<AvatarPickResult> AvatarService::pickAndEncode()
{
    const std::optional<QString> path = co_await _pick();
    if (!path)
        co_return AvatarPickResult::cancel();
    // encodeFile is static and receives the path and limit as arguments, so the worker touches no
    // member of this service.
    QFuture<std::optional<QByteArray>> encoding = QtConcurrent::run(&AvatarService::encodeFile, *path, _byteLimit);
    const std::optional<QByteArray> jpeg = co_await std::move(encoding);
    co_return jpeg ? AvatarPickResult::picked(*jpeg) : AvatarPickResult::failure();
}

std::optional<QByteArray> AvatarService::encodeFile(const QString &path, qsizetype byteLimit)
{
    // Set here rather than taken from the environment, which could lift it.
    static const bool limited = [] {
        // A static local is initialised exactly once, on the first call from any thread, so this
        // process-wide limit is in place before any worker reads an image.
        QImageReader::setAllocationLimit(decodeAllocationLimitMb);
        return true;
    }();
    Q_UNUSED(limited);
    QImageReader reader(path);
    // Applies the file's orientation tag, so rotated photos are encoded upright.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    // A null image covers an unreadable file, an unknown format and a picture over the allocation
    // limit alike.
    if (image.isNull())
        return std::nullopt;
    QByteArray jpeg = jpegOf(image, firstWidth, firstQuality);
    // With the default limit of 153600 bytes, a 160000-byte first JPEG falls through to the
    // 256-pixel, quality-60 attempt.
    if (!jpeg.isEmpty() && jpeg.size() <= byteLimit)
        return jpeg;
    jpeg = jpegOf(image, fallbackWidth, fallbackQuality);
    if (!jpeg.isEmpty() && jpeg.size() <= byteLimit)
        return jpeg;
    return std::nullopt;
}

QByteArray AvatarService::jpegOf(const QImage &image, int maxWidth, int quality)
{
    // Only wider pictures are scaled, keeping their aspect ratio; narrower ones are encoded at
    // their own size.
    const QImage scaled =
        image.width() > maxWidth ? image.scaledToWidth(maxWidth, Qt::SmoothTransformation) : image;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // A failed save returns an empty array, which encodeFile treats as not fitting.
    if (!scaled.save(&buffer, "JPEG", quality))
        return {};
    return jpeg;
}

const Provider<AvatarService> avatarServiceProvider{
    "avatarService", [](Container &) { return std::make_unique<AvatarService>(chooseImageFile); }};

std::optional<QByteArray> tryDecodeAvatar(const std::optional<QString> &base64)
{
    if (!base64)
        return std::nullopt;
    const auto decoded =
        QByteArray::fromBase64Encoding(base64->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

const Provider<AvatarBytesNotifier> avatarBytesProvider{"avatarBytes", [](Container &c) {
    auto made = std::make_unique<AvatarBytesNotifier>();
    AccountCardNotifier &card = c.read(accountCardProvider);
    // The notifier is captured by raw pointer; the connection below uses it as context, so the
    // connection ends when the notifier is destroyed.
    const auto follow = [notifier = made.get(), &card] {
        const AccountCardState &state = card.state();
        // The avatar is none unless the card has finished loading and carries a profile.
        const bool known = !state.loading && state.card && state.card->profile();
        notifier->set(known ? tryDecodeAvatar(state.card->profile()->avatarB64) : std::nullopt);
    };
    QObject::connect(&card, &AccountCardNotifier::changed, made.get(), follow);
    // Called once at creation, so the notifier starts from the card's present state rather than
    // waiting for its first change.
    follow();
    return made;
}};

} // namespace kestrova
