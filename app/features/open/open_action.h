#pragma once

namespace kestrova {

// What an open ended in.
enum class OpenAction {
    openInKestrova, // an in-app viewer was opened
    openExternally, // an installed application accepted the file
    openInBrowser,
    saveToDevice,
    cancelled, // nothing happened, or the asking screen is gone
};

} // namespace kestrova
