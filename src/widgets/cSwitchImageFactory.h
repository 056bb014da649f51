#pragma once
// The process's cache of switch faces in front of the painting factory
// (gProjectSwitchImageFactory): one image set per (size, style name), shared
// by every switch of that size and style. The cache owns its sets; a set a
// widget holds stays valid until DeleteInstance, even across ClearCache.
//
// Instance and DeleteInstance are safe from any thread; the cache itself is
// used from the GUI thread only.

#include "cStyleKey.h"
#include "cSwitchImageFactoryInterface.h"

#include <QHash>
#include <QList>

#include <atomic>
#include <mutex>

class cSwitchImageFactory : public cSwitchImageFactoryInterface
{
public:
    ~cSwitchImageFactory() override;

    static cSwitchImageFactory* Instance();
    // Deletes the instance and every set it made (cached or cleared).
    // Widgets that still hold sets must be gone first.
    static void DeleteInstance();

    // The painting factory's answer; 2 when there is no painting factory.
    UBYTE GetDefaultNumberOfSwitchStates(QString style) const override;
    // The cached set, or a new one from the painting factory, which is then
    // cached. Null when the painting factory gives none (it is asked again
    // next time). The cache keeps ownership.
    cSwitchImages* GetSwitchImages(QSize size, QString style) override;

    cSwitchImages* GetSwitchImagesByKey(QSize size, QString style) const;
    // Stores the set under the key, taking ownership; a set it replaces is
    // kept until DeleteInstance, since widgets may hold it.
    void SetSwitchImagesByKey(QSize size, QString style, cSwitchImages* images);
    // Empties the cache. The sets are kept (widgets keep drawing with them)
    // and deleted with the instance.
    void ClearCache();

private:
    cSwitchImageFactory() = default;
    void Retire(cSwitchImages* images);

    QHash<cStyleKey, cSwitchImages*> mCache;
    // Sets no longer in the cache but possibly still in use.
    QList<cSwitchImages*> mRetired;

    static std::atomic<cSwitchImageFactory*> mInstance;
    static std::mutex mInstanceMutex;
};
