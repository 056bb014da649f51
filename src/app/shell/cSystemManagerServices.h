#pragma once
// What the per-connection backends of the user mirror and the clock page
// need of the application's manager object: object paths of unit objects,
// the busy flag and the clock check after connecting. The manager object
// implements it; GUI thread only, except SetConnectedUnitPath, which only
// reads what the connection fixed before the backends were made.

class cSystemManagerServices
{
public:
    // Object paths fit in this many bytes, NUL included.
    static constexpr int PATH_SIZE = 128;

    virtual ~cSystemManagerServices() = default;

    // Writes the path of a unit object into destination (PATH_SIZE bytes):
    // "<unit>/<objectName>", or the bare name while the unit core runs
    // in-process.
    virtual void SetConnectedUnitPath(char* destination, const char* objectName) = 0;
    virtual void SetIsBusy(bool busy) = 0;
    // Called once per connection when the unit's first clock reading arrived.
    virtual void CheckUnitTimeAutoSync() = 0;
};
