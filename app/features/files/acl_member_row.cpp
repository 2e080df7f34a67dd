/*
 * Keeps one member's folder rights as two entries: _stored, what the NAS last accepted, and
 * _shown, what the editor displays. Each setter derives a consistent next entry from _shown and
 * hands it to _apply, which shows the entry at once and queues it. A single _sendQueued loop then
 * sends the queued entries in order. A refusal drops the rest of the queue and shows _stored
 * again, while takeStored from a reload replaces the display only when nothing is being sent.
 */
#include "features/files/acl_member_row.h"

#include "core/api/api_exception.h"
#include "platform/async/detach.h"
#include "platform/logging/ignore_failure.h"

#include <QPointer>

namespace kestrova {
namespace {

const QString aclAllow = QStringLiteral("allow");
const QString aclDeny = QStringLiteral("deny");
const QString aclInherit = QStringLiteral("inherit");

// True when any option's value equals the given value; write() and manage() use it to show
// "inherit" in place of a value that is no longer offered.
bool aclOffers(const QVariantList &options, const QString &value)
{
    return std::any_of(options.cbegin(), options.cend(),
                       [&](const QVariant &option) { return option.toMap().value(QStringLiteral("value")) == value; });
}

// The choices of one right, in their order, with "allow" left out when asked.
QVariantList aclOptions(bool withoutAllow)
{
    QVariantList options;
    for (const auto &[value, label] : {std::pair{aclAllow, QStringLiteral("Allow")}, std::pair{aclDeny, QStringLiteral("Block")},
                                       std::pair{aclInherit, QStringLiteral("Use default")}}) {
        if (!(withoutAllow && value == aclAllow))
            options.append(QVariantMap{{QStringLiteral("value"), value}, {QStringLiteral("label"), label}});
    }
    return options;
}

} // namespace

AclMemberRow::AclMemberRow(FolderAclRepository &repository, QString folderId, AclEntry entry, QString role,
                           QObject *parent)
    : QObject(parent),
      _repository(repository),
      _folderId(std::move(folderId)),
      _role(std::move(role)),
      _stored(entry),
      _shown(std::move(entry))
{
}

QVariantList AclMemberRow::readOptions() const { return aclOptions(false); }
QVariantList AclMemberRow::_optionsFor(bool blockedAbove) const
{
    // A guest may view but never edit or manage.
    return aclOptions(blockedAbove || _role.toLower() == QLatin1String("guest"));
}

QVariantList AclMemberRow::writeOptions() const { return _optionsFor(_shown.read == aclDeny); }
QVariantList AclMemberRow::manageOptions() const { return _optionsFor(_shown.write == aclDeny); }

// Example: read is deny and write is stored as allow. writeOptions then omits allow, so write
// shows "inherit" while _shown keeps allow.
QString AclMemberRow::write() const { return aclOffers(writeOptions(), _shown.write) ? _shown.write : aclInherit; }
QString AclMemberRow::manage() const { return aclOffers(manageOptions(), _shown.manage) ? _shown.manage : aclInherit; }

void AclMemberRow::setRead(const QString &value)
{
    AclEntry next = _shown;
    next.read = value;
    // Without View nothing further may be allowed.
    if (value == aclDeny) {
        // Only allow is lowered to inherit; a deny further down stays deny.
        if (next.write == aclAllow)
            next.write = aclInherit;
        if (next.manage == aclAllow)
            next.manage = aclInherit;
    }
    _apply(std::move(next));
}

void AclMemberRow::setWrite(const QString &value)
{
    AclEntry next = _shown;
    next.write = value;
    if (value == aclDeny && next.manage == aclAllow)
        next.manage = aclInherit;
    _apply(std::move(next));
}

void AclMemberRow::setManage(const QString &value)
{
    AclEntry next = _shown;
    next.manage = value;
    _apply(std::move(next));
}

void AclMemberRow::_apply(AclEntry next)
{
    if (next == _shown)
        return;
    _shown = next;
    _queued.push_back(std::move(next));
    emit changed();
    // Only one send loop runs per row; a loop already running picks up the new entry from the
    // queue.
    if (!_sending)
        detach(_sendQueued(), this, QStringLiteral("files"));
}

QCoro::Task<> AclMemberRow::_sendQueued()
{
    _sending = true;
    QPointer self(this);
    // The self check is needed because the row can be destroyed while a request is awaited; after
    // that no member is touched.
    while (self && !_queued.empty()) {
        const AclEntry change = _queued.front();
        _queued.pop_front();
        std::optional<QString> refusal;
        try {
            co_await _repository.upsertFolderAcl(_folderId, change);
        } catch (const ApiException &error) {
            refusal = error.message();
        } catch (...) {
            ignoreFailure(QStringLiteral("files"), QStringLiteral("folder access change"));
            // A non-API failure counts as a refusal with an empty message, so the row reverts
            // without emitting refused.
            refusal = QString();
        }
        if (!self)
            co_return;
        if (!refusal) {
            _stored = change;
            continue;
        }
        // Later choices were made on top of the refused one: they go too.
        _queued.clear();
        _shown = _stored;
        emit changed();
        if (!refusal->isEmpty())
            emit refused(*refusal);
    }
    // _sending is reset only on a live row. While it is true, takeStored updates _stored but
    // leaves the display alone.
    if (self)
        _sending = false;
}

void AclMemberRow::takeStored(const AclEntry &entry)
{
    _stored = entry;
    // During a send, the stored entry is updated but the display keeps the pending choice.
    if (_sending || entry == _shown)
        return;
    _shown = entry;
    emit changed();
}

} // namespace kestrova
