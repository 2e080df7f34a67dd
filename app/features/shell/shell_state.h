#pragma once

#include "platform/state/provider.h"
#include "platform/state/state_notifier.h"

#include <QString>
#include <QVariantMap>

#include <functional>

namespace kestrova {

// The shell branch on screen; the dashboard polls only while it is 0.
using ActiveShellBranch = StateNotifier<int>;

// Whether the wide sidebar is folded to its rail; not kept across starts.
class SidebarCollapsed : public StateNotifier<bool> {
public:
    SidebarCollapsed() : StateNotifier<bool>(false) {}

    // Flips the state and gives the new one.
    bool toggle()
    {
        set(!value());
        return value();
    }
};

extern const Provider<ActiveShellBranch> activeShellBranchProvider;
extern const Provider<SidebarCollapsed> sidebarCollapsedProvider;

// Opens the global search over the shell; it does nothing until the search
// feature provides itself.
using ShellSearch = std::function<void()>;
extern const Provider<ShellSearch> shellSearchProvider;

// The account menu's "Log out": the sign-out gate, which asks about unsaved
// offline edits first. Inert until the offline feature provides it.
using ShellLogOut = std::function<void()>;
extern const Provider<ShellLogOut> shellLogOutProvider;

// Shows the NAS's "Someone Wants to Join" dialog for an access request's data.
// Inert until the administration screens provide it.
using AccessRequestPrompt = std::function<void(const QVariantMap &data)>;
extern const Provider<AccessRequestPrompt> accessRequestPromptProvider;

} // namespace kestrova
