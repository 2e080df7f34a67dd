/*
 * Builds the text of the notice about files that could not be shown, and routes it to QML.
 * IncomingNotices::shown reaches the notice signal of every IncomingNoticeSource that found a
 * container when its component completed.
 */
#include "features/open/incoming_notice.h"

#include "platform/qml/qml_container.h"

#include <algorithm>

namespace kestrova {

QString acceptedKindsText(const QList<LocalOpenType> &types)
{
    // This fixed order decides the wording whatever order the types come in. Image and pdf types
    // give "photos and PDF files", a single kind gives just its label, and none gives an empty
    // string.
    static const std::pair<OpenKind, const char *> labels[] = {
        {OpenKind::image, "photos"}, {OpenKind::video, "videos"}, {OpenKind::audio, "music"}, {OpenKind::pdf, "PDF files"}};
    QStringList kept;
    for (const auto &[kind, label] : labels) {
        if (std::any_of(types.cbegin(), types.cend(), [kind](const LocalOpenType &type) { return type.kind == kind; }))
            kept.append(QString::fromLatin1(label));
    }
    if (kept.size() < 2)
        return kept.join(QString());
    const QString last = kept.takeLast();
    return kept.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

IncomingNotice cannotShowNotice(const QStringList &refusedNames, const QString &acceptedKinds, int failed,
                                int tooLarge)
{
    QString title;
    if (tooLarge > 0 || failed > 0) {
        // With failures, the title counts every file. For example, 1 too large, 2 refused and 0
        // failed gives "cannot open 3 files". Otherwise only refused files count, and a single one
        // is named.
        const qsizetype total = tooLarge + refusedNames.size() + failed;
        title = total == 1 ? QStringLiteral("Kestrova cannot open this file")
                           : QStringLiteral("Kestrova cannot open %1 files").arg(total);
    } else {
        title = refusedNames.size() == 1 ? QStringLiteral("Kestrova cannot show ") + refusedNames.front()
                                         : QStringLiteral("Kestrova cannot show %1 files").arg(refusedNames.size());
    }
    QStringList sentences;
    if (tooLarge > 0)
        sentences.append(QStringLiteral("%1 %2 too large: a photo or PDF can be up to %3 MB.")
                             .arg(tooLarge)
                             .arg(tooLarge == 1 ? QStringLiteral("is") : QStringLiteral("are"))
                             .arg(512));
    if (failed > 0)
        sentences.append(QStringLiteral("%1 could not be read.").arg(failed));
    // The accepted kinds are named when something was refused, or when there is no count to
    // report.
    if (!refusedNames.isEmpty() || (failed == 0 && tooLarge == 0))
        sentences.append(QStringLiteral("Kestrova can show ") + acceptedKinds + QStringLiteral(" on this device."));
    return {title, sentences.join(QLatin1Char(' '))};
}

const Provider<IncomingNotices> incomingNoticesProvider{
    "incomingNotices", [](Container &) { return std::make_unique<IncomingNotices>(); }};

void IncomingNoticeSource::componentComplete()
{
    // Without a container the source never connects, so it never shows a notice.
    if (Container *container = findContainer(this))
        connect(&container->read(incomingNoticesProvider), &IncomingNotices::shown, this, &IncomingNoticeSource::notice);
}

} // namespace kestrova
