#include "cGEQDriverInterface.h"

cGEQDriverInterface::cGEQDriverInterface(QObject* parent) : QObject(parent)
{
    // The signals cross threads queued.
    qRegisterMetaType<UBYTE>("UBYTE");
    qRegisterMetaType<SLONG>("SLONG");
}
