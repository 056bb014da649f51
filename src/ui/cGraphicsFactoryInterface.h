#pragma once
// The process-wide cache in front of a graphics factory. Each graphic of the
// factory is a class with a static GetPixmap(QSize, QString); GetImage<Graphic>
// returns the cached image for (size, style) or draws and stores it.
//
// Threads: any. The QML image provider calls it on the engine's
// image-loading thread. mCacheMutex is held for one lookup or one store only,
// never while drawing, so two threads that miss the same key may both draw;
// each gets its own correct image and the later store wins. The instance
// mutex and the cache mutex never nest.

#include "cStyleKey.h"

#include <QHash>
#include <QImage>

#include <atomic>
#include <mutex>

template <class tFactory>
class cGraphicsFactoryInterface
{
public:
    typedef QImage (*tDrawFunction)(QSize, QString);

    virtual ~cGraphicsFactoryInterface() = default;

    // Never null. The unlocked read is an acquire; creation is tested again
    // under the instance mutex and published with a release.
    static cGraphicsFactoryInterface* Instance()
    {
        cGraphicsFactoryInterface* instance = mInstance.load(std::memory_order_acquire);
        if (instance)
            return instance;
        std::lock_guard<std::mutex> guard(mInstanceMutex);
        instance = mInstance.load(std::memory_order_relaxed);
        if (!instance) {
            instance = new cGraphicsFactoryInterface;
            mInstance.store(instance, std::memory_order_release);
        }
        return instance;
    }

    // Ends the singleton with its cache; a later Instance makes a new, empty
    // one. The caller makes sure no other thread still uses the old one.
    static void DeleteInstance()
    {
        cGraphicsFactoryInterface* instance = nullptr;
        {
            std::lock_guard<std::mutex> guard(mInstanceMutex);
            instance = mInstance.exchange(nullptr, std::memory_order_acq_rel);
        }
        delete instance;
    }

    template <class tGraphic>
    QImage GetImage(QSize size, QString style)
    {
        return GetImageWith(&tGraphic::GetPixmap, size, style);
    }

    // The image stored under (size, style), or a null image. The copy shares
    // its pixels with the cached one.
    QImage FindCachedImage(QSize size, QString style) const
    {
        const cStyleKey key(size, std::move(style));
        std::lock_guard<std::mutex> guard(mCacheMutex);
        return mImageCache.value(key);
    }

    void StoreCachedImage(QSize size, QString style, QImage image)
    {
        cStyleKey key(size, std::move(style));
        std::lock_guard<std::mutex> guard(mCacheMutex);
        mImageCache.insert(key, image);
    }

    // Number of stored entries, null ones included.
    int CachedImageCount() const
    {
        std::lock_guard<std::mutex> guard(mCacheMutex);
        return mImageCache.size();
    }

private:
    cGraphicsFactoryInterface() = default;

    // A zero width or height is no image and never reaches the cache (a
    // negative one does, and draws a null image). A stored null image counts
    // as a miss, so it is drawn, and any trace repeated, on every request.
    QImage GetImageWith(tDrawFunction draw, QSize size, const QString& style)
    {
        if (size.width() == 0 || size.height() == 0)
            return QImage();
        QImage image = FindCachedImage(size, style);
        if (!image.isNull())
            return image;
        image = draw(size, style);
        StoreCachedImage(size, style, image);
        return image;
    }

    QHash<cStyleKey, QImage> mImageCache;
    mutable std::mutex mCacheMutex;

    static inline std::atomic<cGraphicsFactoryInterface*> mInstance{nullptr};
    static inline std::mutex mInstanceMutex;
};
