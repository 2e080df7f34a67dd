/*
 * Parses a NAS's pool-files reply into PoolFiles, using a default for any missing or mistyped
 * member. It also works out how many files a cut-short list leaves out and whether any item is
 * encrypted.
 */
#include "features/account/pool_files.h"

#include <algorithm>

namespace kestrova {
namespace {

bool flag(const Json &object, const char *key)
{
    const auto found = object.find(key);
    // Only a JSON boolean counts, so a string "true" or a 1 reads as false.
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

// Any number, truncated; 0 otherwise.
qint64 count(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number())
        return 0;
    // E.g. 3.9 becomes 3.
    return found->is_number_float() ? static_cast<qint64>(found->get<double>()) : found->get<qint64>();
}

} // namespace

qint64 PoolFiles::moreCount() const
{
    if (!truncated)
        return 0;
    qint64 listed = 0;
    for (const PoolFileItem &item : items)
        listed += item.isDir ? item.fileCount : 1;
    // E.g. totalFiles 50 with 10 listed gives 40; more listed than the total, or a negative total,
    // gives 0.
    return std::clamp<qint64>(totalFiles - listed, 0, std::max<qint64>(totalFiles, 0));
}

bool PoolFiles::anyEncrypted() const
{
    return std::any_of(items.begin(), items.end(), [](const PoolFileItem &item) { return item.encrypted; });
}

PoolFiles PoolFiles::fromJson(const Json &object)
{
    PoolFiles files;
    if (const auto items = object.find("items"); items != object.end() && items->is_array()) {
        for (const Json &item : *items) {
            // Array entries that are not objects are skipped.
            if (!item.is_object())
                continue;
            files.items.append(PoolFileItem{json::readString(item, "path"), flag(item, "isDir"),
                                            flag(item, "encrypted"), count(item, "fileCount")});
        }
    }
    files.totalFiles = count(object, "totalFiles");
    files.truncated = flag(object, "truncated");
    return files;
}

} // namespace kestrova
