/*
 * A named net object whose message handling comes entirely from cSceneStandInObject.
 */
#include "cCustomIPSend.h"

cCustomIPSend::cCustomIPSend(const char* name)
    : cSceneStandInObject(name, 1, false, false)
{
}

cCustomIPSend::~cCustomIPSend()
{
    Unregister();
}
