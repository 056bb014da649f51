#pragma once
// Switch faces drawn by the graphics factory's basic buttons: five styles
// of two states (0 off, 1 on). Stateless; any thread.

#include "cSwitchImageFactoryInterface.h"

class cBasicSwitchImageFactory : public cSwitchImageFactoryInterface
{
public:
    UBYTE GetDefaultNumberOfSwitchStates(QString style) const override;
    cSwitchImages* GetSwitchImages(QSize size, QString style) override;
};
