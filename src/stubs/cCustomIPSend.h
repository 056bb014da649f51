#pragma once
// Stand-in for "Custom IP Send": registers under its name and sends
// nothing. It keeps nothing in non-volatile storage.

#include "StandInSupport.h"
#include "cNetObject.h"

class cCustomIPSend : public cSceneStandInObject
{
public:
    explicit cCustomIPSend(const char* name);
    ~cCustomIPSend() override;
};
