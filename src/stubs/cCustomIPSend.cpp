#include "cCustomIPSend.h"

cCustomIPSend::cCustomIPSend(const char* name)
    : cNetObject(name, 1, false, false)
{
}

cCustomIPSend::~cCustomIPSend()
{
    Unregister();
}
