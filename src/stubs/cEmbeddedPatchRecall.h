#pragma once
// Stand-in for "Embedded Scene Recall": registers under its name and keeps
// the identification object it is given. Recalls nothing on other units.

#include "StandInSupport.h"
#include "cNetObject.h"

class cKVIdentification;

class cEmbeddedPatchRecall : public cSceneStandInObject
{
public:
    explicit cEmbeddedPatchRecall(cKVIdentification& identification);
    ~cEmbeddedPatchRecall() override;

    cKVIdentification& GetIdentification() const { return mIdentification; }

private:
    cKVIdentification& mIdentification;
};
