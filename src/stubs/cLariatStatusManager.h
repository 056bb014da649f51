#pragma once
// Stand-in for the expander status manager of one Lariat location: a net
// object with its parameters and the parent it is given. CreateAssignments
// notes the Tandem-link object it would link to; no status is kept.

#include "cNetObject.h"

#include <string>

// What the application offers as the status manager's parent.
class cLariatStatusManagerParent
{
public:
    virtual ~cLariatStatusManagerParent();
};

// The application object handed to the unit root; its status-parent part
// becomes the parent of the unit's Lariat status manager.
class cApplicationBase : public cLariatStatusManagerParent
{
public:
    ~cApplicationBase() override;
};

class cLariatStatusManager : public cNetObject
{
public:
    enum eLariatLocation { TANDEM_PORT = 0, PORT_B = 1 };

    cLariatStatusManager(cLariatStatusManagerParent* parent, int location, const char* name,
                         UWORD numberOfParameters);
    ~cLariatStatusManager() override;

    void CreateAssignments(const char* objectName);
    const std::string& GetAssignedObject() const { return mAssignedObject; }
    cLariatStatusManagerParent* GetParent() const { return mParent; }

private:
    cLariatStatusManagerParent* mParent;
    int mLocation;
    std::string mAssignedObject;
};
