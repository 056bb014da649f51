#pragma once
// Stand-in for "Custom IP Send": registers under its name and sends
// nothing. It keeps nothing in non-volatile storage.

#include "cNetObject.h"

class cCustomIPSend : public cNetObject
{
public:
    explicit cCustomIPSend(const char* name);
    ~cCustomIPSend() override;
};
