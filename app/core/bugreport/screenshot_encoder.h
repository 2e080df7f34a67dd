#pragma once

#include <QByteArray>
#include <QImage>

namespace kestrova {

// A screenshot as JPEG of at most 256000 bytes where it can be: the longer
// edge at most 1280 pixels, quality stepping down from 80 to 20, then the
// size by quarters down to 160 pixels, whose result is taken whatever its size.
QByteArray encodeScreenshot(const QImage &image);

} // namespace kestrova
