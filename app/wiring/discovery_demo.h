#pragma once

namespace kestrova {

class Container;

// Demos and screenshots of the discovery screens set KESTROVA_DEMO_DISCOVERY
// to "list" (the discovery screen) or "connect" (the connect screen of the
// unclaimed NAS): a cloud user without a NAS session finds three sample NASes.
// Nothing is looked for on the network.
void applyDiscoveryDemo(Container &container);
// After the window shows its first route: opens the demo's screen.
void openDiscoveryDemo(Container &container);

} // namespace kestrova
