/*
 * Defines the shell's providers: the branch index starts at 0, the sidebar starts unfolded, search
 * and the access-request prompt default to functions that do nothing, and log-out calls the auth
 * controller's sign-out.
 */
#include "features/shell/shell_state.h"

#include "features/auth/auth_controller.h"
#include "platform/state/container.h"

namespace kestrova {

const Provider<ActiveShellBranch> activeShellBranchProvider{
    "activeShellBranch", [](Container &) { return std::make_unique<ActiveShellBranch>(0); }};

const Provider<SidebarCollapsed> sidebarCollapsedProvider{
    "sidebarCollapsed", [](Container &) { return std::make_unique<SidebarCollapsed>(); }};

const Provider<ShellSearch> shellSearchProvider{"shellSearch",
                                                [](Container &) { return std::make_unique<ShellSearch>([] {}); }};

const Provider<ShellLogOut> shellLogOutProvider{"shellLogOut", [](Container &c) {
    AuthController &auth = c.read(authControllerProvider);
    // The function captures only a reference to the controller read from the container, so that
    // controller must stay alive as long as the function can be called.
    return std::make_unique<ShellLogOut>([&auth] { auth.signOut(); });
}};

const Provider<AccessRequestPrompt> accessRequestPromptProvider{
    "accessRequestPrompt", [](Container &) { return std::make_unique<AccessRequestPrompt>([](const QVariantMap &) {}); }};

} // namespace kestrova
