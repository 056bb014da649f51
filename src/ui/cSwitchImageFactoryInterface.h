#pragma once
// A painting factory of switch faces, and the process's one instance.

#include "TBNetTypes.h"

#include <QSize>
#include <QString>

class cSwitchImages;

class cSwitchImageFactoryInterface
{
public:
    virtual ~cSwitchImageFactoryInterface() = default;
    virtual UBYTE GetDefaultNumberOfSwitchStates(QString style) const = 0;
    // A new set that the caller owns.
    virtual cSwitchImages* GetSwitchImages(QSize size, QString style) = 0;
};

// Set by start-up before any switch asks for images; lives until exit.
extern cSwitchImageFactoryInterface* gProjectSwitchImageFactory;
