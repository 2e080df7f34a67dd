/*
 * Builds the light and dark status colour sets from one table of names and member pointers. The
 * same table drives interpolation and the name list that publishing walks. Each set is made on
 * first use from values listed in table order. Adding a colour therefore means adding a member, a
 * table row, and a value at the same position in both lists.
 */
#include "core/theme/status_colors.h"

#include "core/theme/color_lerp.h"

#include <array>

namespace kestrova {
namespace {

using S = StatusColors;

// The row order here fixes the order of the values passed to make and the order entries() returns.
constexpr std::array<S::Entry, 22> entryTable{{
    {"success", &S::success},
    {"successContainer", &S::successContainer},
    {"successStrong", &S::successStrong},
    {"warning", &S::warning},
    {"warningContainer", &S::warningContainer},
    {"caution", &S::caution},
    {"dangerSubtle", &S::dangerSubtle},
    {"info", &S::info},
    {"infoContainer", &S::infoContainer},
    {"accent", &S::accent},
    {"accentContainer", &S::accentContainer},
    {"direct", &S::direct},
    {"directContainer", &S::directContainer},
    {"neutral", &S::neutral},
    {"neutralContainer", &S::neutralContainer},
    {"online", &S::online},
    {"offline", &S::offline},
    {"idle", &S::idle},
    {"badge", &S::badge},
    {"onHero", &S::onHero},
    {"onHeroMuted", &S::onHeroMuted},
    {"muted", &S::muted},
}};

// Values in table order.
S make(const std::array<unsigned int, 22> &values)
{
    S colors;
    for (std::size_t i = 0; i < entryTable.size(); ++i)
        colors.*entryTable[i].member = argb(values[i]);
    return colors;
}

} // namespace

const StatusColors &StatusColors::light()
{
    // A function-local static is built once on first call, and the returned reference stays valid
    // for the rest of the program.
    static const S colors = make({0xFF12805A, 0xFFDDF3E8, 0xFF12805A, 0xFFA45F00, 0xFFFDF0D8, 0xFFEA580C,
                                  0xFFFEF2F1, 0xFF075A8A, 0xFFE2F2FB, 0xFF9333EA, 0xFFF3E8FF, 0xFF0B6A62,
                                  0xFFDCF3EF, 0xFF51606F, 0xFFF0F4F8, 0xFF12805A, 0xFFC0362C, 0xFFC5D0DC,
                                  0xFFC0362C, 0xFFFFFFFF, 0xB3FFFFFF, 0xFF64717F});
    return colors;
}

const StatusColors &StatusColors::dark()
{
    // Same table order as the light set, so the values at the same position describe the same
    // colour.
    static const S colors = make({0xFF4FD19A, 0xFF0F2E22, 0xFF4ADE80, 0xFFF0B453, 0xFF33260F, 0xFFFB923C,
                                  0xFF2B1514, 0xFF93D4F6, 0xFF0F2C3E, 0xFF9333EA, 0xFF2E1065, 0xFF86E3D6,
                                  0xFF0D302C, 0xFF9FB0C1, 0xFF0E1720, 0xFF4FD19A, 0xFFF3837A, 0xFF2E4156,
                                  0xFFF3837A, 0xFFFFFFFF, 0xB3FFFFFF, 0xFF8597AB});
    return colors;
}

StatusColors StatusColors::lerp(const StatusColors *other, double t) const
{
    if (!other)
        return *this;
    StatusColors result;
    for (const Entry &entry : entryTable)
        result.*entry.member = lerpColor(this->*entry.member, other->*entry.member, t);
    return result;
}

std::span<const StatusColors::Entry> StatusColors::entries()
{
    // The span views the static table, so it never dangles.
    return entryTable;
}

} // namespace kestrova
