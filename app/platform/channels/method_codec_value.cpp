/*
 * Checks recursively whether a QVariant holds only types a channel can carry, descending into
 * lists and maps so that one unsupported element rejects the whole value.
 */
#include "platform/channels/method_codec_value.h"

#include <QByteArray>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>

namespace kestrova {

bool isMethodCodecValue(const QVariant &value)
{
    // An invalid QVariant counts as null and crosses, so invokeMethod's default `{}` arguments
    // pass.
    if (!value.isValid())
        return true;
    switch (value.typeId()) {
    case QMetaType::Nullptr:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return true;
    case QMetaType::QVariantList: {
        const auto list = value.toList();
        return std::all_of(list.cbegin(), list.cend(), isMethodCodecValue);
    }
    case QMetaType::QVariantMap: {
        const auto map = value.toMap();
        // Empty lists and maps pass, since all_of over an empty range is true.
        return std::all_of(map.cbegin(), map.cend(), isMethodCodecValue);
    }
    // Other types, such as unsigned int, float or QVariantHash, are rejected.
    default:
        return false;
    }
}

} // namespace kestrova
