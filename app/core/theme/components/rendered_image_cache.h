#pragma once

#include <QCache>
#include <QImage>

#include <algorithm>
#include <memory>

namespace kestrova {

// Pictures drawn once per key by `render` and kept while their bytes fit in
// the cache's limit. Used from the GUI thread only.
template <class Key>
class RenderedImageCache {
public:
    using Render = QImage (*)(const Key &);

    RenderedImageCache(Render render, qsizetype byteLimit) : _render(render), _images(byteLimit) {}

    QImage image(const Key &key)
    {
        if (const QImage *cached = _images.object(key))
            return *cached;
        auto rendered = std::make_unique<QImage>(_render(key));
        const QImage image = *rendered;
        _images.insert(key, rendered.release(), std::max<qsizetype>(1, image.sizeInBytes()));
        return image;
    }

    qsizetype count() const { return _images.count(); }

private:
    Render _render;
    QCache<Key, QImage> _images; // cost: bytes
};

} // namespace kestrova
