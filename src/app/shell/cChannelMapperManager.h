#pragma once
// "SM Channel Mapper Manager": the one place where the application changes
// the unit's routing. It checks a source against its type's range, writes
// the mirrored table, sends the whole table to the unit and announces the
// change; every change of a patch point, made here or informed by the unit,
// reaches the GUI thread as PatchSourceChanged, on which the manager object
// refreshes its channel backends. It also answers which patch points a
// source feeds and what feeds a patch point.
//
// Threads: constructed, used and released on the GUI thread.
// SourceChanged runs on the syscall thread for an inform and only emits a
// queued signal; everything that touches backends runs on the GUI thread.
// SetSourceForPatch holds the dispatch lock while it writes and sends, as
// informs write the same tables on the syscall thread.

#include "cChannelMapperDiscovery.h"

#include <QObject>
#include <QString>

// What the patch manager needs of the manager object. GUI thread.
class cPatchManagerHost
{
public:
    virtual ~cPatchManagerHost() = default;
    // Input is the left half of a stereo input pair (mixer configuration).
    virtual bool IsInputStereoLeft(int input) const = 0;
    // Zones in use (mixer configuration).
    virtual int NumberOfZones() const = 0;
    virtual QString LabelForPatch(int patchType, int index) const = 0;
    virtual QString LabelForAudioSource(const sAudioSource& source) const = 0;
    // The zone channel backends: how many there are, whether one is the
    // right half of a stereo pair, and the refresh of what its outputs show.
    virtual int NumberOfZoneBackends() const = 0;
    virtual bool IsZoneBackendStereoRHS(int zone) const = 0;
    virtual void ZoneOutputChangedNotification(int zone) = 0;
};

class cChannelMapperManager : public QObject, public cChannelMapperDiscovery
{
    Q_OBJECT
public:
    static constexpr const char* OBJECT_NAME = "SM Channel Mapper Manager";

    // Source-number limit of a source type (a number must be below it); -1
    // for the crossover way, whose number is not checked; 0 for a type that
    // does not exist.
    static int SourceNumberLimit(int sourceType);

    // unitPath: the object path of the unit's "Channel Mapper". Caller
    // holds the dispatch lock.
    cChannelMapperManager(cPatchManagerHost& host, const char* unitPath);
    ~cChannelMapperManager() override;

    // Unregisters (dispatch lock held by the caller) and deletes later.
    void UnregisterAndDeleteLater();

    // Validates, stores, sends and announces. False, traced, when refused.
    bool SetSourceForPatch(int patchType, UWORD index, const sAudioSource& source);

    // Labels of up to maximum patch points fed by source, joined by the
    // separator; then the separator and "+ N more" for the rest.
    QString assignmentsForSource(const sAudioSource& source, int maximum,
                                 const QString& separator) const;
    // Label of what feeds the point; empty when unassigned.
    QString assignmentForPatch(int patchType, int index) const;

signals:
    void PatchSourceChanged(int PatchType, int IndexNumber, int SourceType, int SourceNumber,
                            int PriorSourceType, int PriorSourceNumber);
    void SourceChangedSignal(int PatchType, int Channel, int SourceType, int SourceChannel,
                             int PriorSourceType, int PriorSourceChannel);

public slots:
    void SourceChangedSlot(int PatchType, int Channel, int SourceType, int SourceChannel,
                           int PriorSourceType, int PriorSourceChannel);

protected:
    void SourceChanged(int patchType, UWORD index, const sAudioSource& source,
                       const sAudioSource& previous) override;

private:
    // The zone whose outputs show a zone or crossover-way source, moved to
    // the left half of a stereo pair; -1 for none.
    int ZoneBackendForSource(int sourceType, int sourceNumber) const;

    cPatchManagerHost& mHost;
};
