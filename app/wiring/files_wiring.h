#pragma once

namespace kestrova {

class Container;

// Plugs the file browser into the core's hooks: the realtime events reach its
// controller, changes made offline are replayed through the files client, and
// files open through the open feature. Before the first read of any hook.
void plugFileBrowser(Container &container);

// Forgets what the file browser shows and caches (listings, selection,
// clipboard), so that nothing of one user's files is shown to the next.
void forgetFileBrowser(Container &container);

} // namespace kestrova
