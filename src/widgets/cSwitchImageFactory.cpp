/*
 * Looks up shared switch image sets by size and style in a hash, asks gProjectSwitchImageFactory
 * on a miss and stores its answer. Sets that leave the hash move to a retired list instead of
 * being deleted, because widgets hold plain pointers to them; the destructor deletes both groups.
 * The single instance is made on first use under a mutex and read without it afterwards.
 */
#include "cSwitchImageFactory.h"

#include "cSwitchImages.h"

std::atomic<cSwitchImageFactory*> cSwitchImageFactory::mInstance{nullptr};
std::mutex cSwitchImageFactory::mInstanceMutex;

cSwitchImageFactory::~cSwitchImageFactory()
{
    // The cached sets join the retired list first, so one qDeleteAll covers both groups. Retire
    // skips duplicates, which keeps a set stored under two keys from being deleted twice.
    for (cSwitchImages* images : qAsConst(mCache))
        Retire(images);
    mCache.clear();
    qDeleteAll(mRetired);
    mRetired.clear();
}

cSwitchImageFactory* cSwitchImageFactory::Instance()
{
    cSwitchImageFactory* instance = mInstance.load(std::memory_order_acquire);
    if (instance)
        return instance;
    std::lock_guard<std::mutex> lock(mInstanceMutex);
    // Checked again under the lock, since another thread may have made the instance after the load
    // above. The mutex already gives the ordering, so a relaxed load is enough.
    instance = mInstance.load(std::memory_order_relaxed);
    if (!instance) {
        instance = new cSwitchImageFactory;
        mInstance.store(instance, std::memory_order_release);
    }
    return instance;
}

void cSwitchImageFactory::DeleteInstance()
{
    cSwitchImageFactory* instance = nullptr;
    {
        // The pointer is detached under the lock but deleted after it, so the destructor does not
        // run with the mutex held.
        std::lock_guard<std::mutex> lock(mInstanceMutex);
        instance = mInstance.exchange(nullptr, std::memory_order_acq_rel);
    }
    delete instance;
}

UBYTE cSwitchImageFactory::GetDefaultNumberOfSwitchStates(QString style) const
{
    if (!gProjectSwitchImageFactory)
        return 2;
    return gProjectSwitchImageFactory->GetDefaultNumberOfSwitchStates(style);
}

cSwitchImages* cSwitchImageFactory::GetSwitchImages(QSize size, QString style)
{
    cSwitchImages* images = GetSwitchImagesByKey(size, style);
    if (images || !gProjectSwitchImageFactory)
        return images;
    images = gProjectSwitchImageFactory->GetSwitchImages(size, style);
    SetSwitchImagesByKey(size, style, images);
    return images;
}

cSwitchImages* cSwitchImageFactory::GetSwitchImagesByKey(QSize size, QString style) const
{
    return mCache.value(cStyleKey(size, style), nullptr);
}

void cSwitchImageFactory::SetSwitchImagesByKey(QSize size, QString style, cSwitchImages* images)
{
    const cStyleKey key(size, style);
    cSwitchImages* replaced = mCache.value(key, nullptr);
    if (replaced != images)
        Retire(replaced);
    mCache.insert(key, images);
}

void cSwitchImageFactory::ClearCache()
{
    for (cSwitchImages* images : qAsConst(mCache))
        Retire(images);
    mCache.clear();
}

void cSwitchImageFactory::Retire(cSwitchImages* images)
{
    if (images && !mRetired.contains(images))
        mRetired.append(images);
}
