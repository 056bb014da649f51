#pragma once
// What a control is told at construction about its binding to an external
// controller: the manager to ask (not owned, may be null) and the control
// flags. Copies share one record through a shared pointer, so a control and
// the copies made from it always agree; the record goes when the last copy
// does.

#include <QFlags>

#include <memory>

class cExternalControllerManagerBase;

class cControlData
{
public:
    enum ControlFlags {
        // The control may be attached to an external controller.
        CONNECTABLE_TO_EXTERNAL_CONTROL = 1,
        // Show the connected highlight while dragged; only acts on a control
        // that cannot be attached.
        DISPLAY_CONNECTED_WHILE_DRAGGING = 2,
    };
    typedef QFlags<ControlFlags> tControlFlags;

    cControlData();
    cControlData(cExternalControllerManagerBase* manager, tControlFlags flags);
    virtual ~cControlData();

    cExternalControllerManagerBase* GetExternalControllerManager() const;
    tControlFlags GetControlFlags() const;
    bool HasControlFlag(ControlFlags flag) const { return GetControlFlags().testFlag(flag); }

private:
    struct sRecord {
        cExternalControllerManagerBase* mManager = nullptr;
        int mFlags = 0;
    };
    std::shared_ptr<sRecord> mRecord;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(cControlData::tControlFlags)

// No manager; the control may be attached.
inline const cControlData DEFAULT_CONTROL_DATA{nullptr,
                                               cControlData::CONNECTABLE_TO_EXTERNAL_CONTROL};
