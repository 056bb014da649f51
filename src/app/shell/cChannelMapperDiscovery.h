#pragma once
// The application's copy of the nine patch tables of the unit's "Channel
// Mapper". Parameter 4096 + n of this object is linked both ways to the
// same parameter of the unit's router; each carries one whole table, 3
// bytes an entry (UBYTE source type, UWORD source number big-endian).
//
// Threads and lock: informs arrive on the syscall thread and write the
// tables there; pages read them from the GUI thread through
// GetSourceForPatch, and the patch manager writes them from the GUI
// thread, both under the dispatch lock, so no reader meets a table half
// written. SourceChanged runs on whichever thread changed the table.
//
// Entries the user changed here stay the user's until the unit is known to
// have taken the write: the unit never tells a writer its own write, and a
// table it told before that write reached it (another client's write, a
// recall, a pair's fix-up, a link's sync) may still be on its way. So each
// write made over a link already synced is followed by a status request to
// the router (answered, in order, with every table as the unit holds them
// after the write), and until that answer the entries the write changed
// keep the user's value whatever tables arrive; the next whole-table write
// is thus built from the user's latest values and the unit's for the rest.
// The answer, the unit's state after the write, then sets every entry but
// those of later writes (a change another peer made after the write
// included). A write made before its table's link was synced went to
// nobody: the sync is not taken for its entries and the table goes again,
// now over the link. An answer that does not come within
// REPLY_BOUND_TICKS gives the entries back to the unit's next table, with
// a trace (the marks are kept in a cPendingUserWrites).

#include "cNetObject.h"
#include "sAudioSource.h"
#include "shell/cPendingUserWrites.h"

#include <array>
#include <cstddef>
#include <initializer_list>

class cChannelMapperDiscovery : public cNetObject
{
public:
    enum ePatchType {
        PATCH_INPUT_CHANNEL = 0,
        PATCH_INPUT_INSERT_RETURN_A = 1,
        PATCH_INPUT_INSERT_RETURN_B = 2,
        PATCH_ZONE_INSERT_RETURN = 3,
        PATCH_LOCAL_OUTPUT = 4,
        PATCH_IMX6 = 5,
        PATCH_TANDEM_OUTPUT = 6,
        PATCH_IO_PORT_OUTPUT = 7,
        PATCH_AEC_OUTPUT = 8,
        NUMBER_OF_PATCH_TYPES = 9
    };
    static constexpr UWORD NUMBER_OF_PARAMETERS = 9;
    static constexpr int MAX_TABLE_SIZE = 256;

    // Entries of a patch type's table; 0 for a type that does not exist.
    static int TableSize(int patchType);
    // The parameter that carries the table (Tandem 4103, I/O port 4102);
    // 0 for a type that does not exist.
    static UWORD ParameterForPatchType(int patchType);
    // The patch type a parameter carries, or -1.
    static int PatchTypeForParameter(UWORD parameter);

    // Queues the nine links to unitPath (sync, both ways). Caller holds the
    // dispatch lock.
    cChannelMapperDiscovery(const char* name, const char* unitPath);
    ~cChannelMapperDiscovery() override;

    // Action ticks (20 ms each, fewer under load) a status answer is
    // awaited before the entries it stands for are given up.
    static constexpr int REPLY_BOUND_TICKS = cPendingUserWrites::REPLY_BOUND_TICKS;

    void EntrypointMessage(cTBNetMessage& message) override;
    void ActionTick() override;

    // Unassigned (type 1, number 0), traced, for an index outside the
    // type's table or an unknown type. Any thread; takes the dispatch lock.
    sAudioSource GetSourceForPatch(int patchType, UWORD index) const;
    // Sends the first count entries of table to every subscriber of
    // parameter (the unit's router among them). Takes the dispatch lock.
    void SendNewPatch(UWORD parameter, const sAudioSource* table, UWORD count);
    // Sends the whole table of a valid patch type after the user set the
    // entries in changed (already stored in the table), which then keep
    // the user's value until the unit has taken the write (see above).
    // Caller holds the dispatch lock.
    void SendUserChange(int patchType, std::initializer_list<UWORD> changed);
    // Entries of the user's writes not yet known to be taken by the unit.
    int GetPendingEntries() const;

    // Applies one table message of a patch type: reports each entry that
    // differs through SourceChanged, in index order. A message shorter than
    // the table is refused whole with a trace. Syscall thread (or under
    // the dispatch lock).
    void NewPatch(int patchType, const cTBNetMessage& message);

protected:
    // One changed entry; nothing here.
    virtual void SourceChanged(int patchType, UWORD index, const sAudioSource& source,
                               const sAudioSource& previous);

    // The table of a valid patch type; callers hold the dispatch lock.
    sAudioSource* Table(int patchType) { return mTables[std::size_t(patchType)].data(); }

private:
    // An entry's number among the marks of mWrites.
    static std::size_t Entry(int patchType, int index)
    {
        return std::size_t(patchType) * MAX_TABLE_SIZE + std::size_t(index);
    }

    // Sends the table of patchType as it stands; asks a status request for
    // its marked entries once the table's link is synced. Dispatch lock.
    void SendMarked(int patchType);
    // The router's answer to a status request (syscall thread).
    void StatusAnswered(const cTBNetMessage& message);
    // Sets one entry as the unit holds it, reporting a change.
    void TakeUnitEntry(int patchType, int index, const sAudioSource& source);

    std::array<std::array<sAudioSource, MAX_TABLE_SIZE>, NUMBER_OF_PATCH_TYPES> mTables;
    // An entry is marked from the user's change until the unit has taken
    // it; unasked while its table's link awaits its sync.
    cPendingUserWrites mWrites{std::size_t(NUMBER_OF_PATCH_TYPES) * MAX_TABLE_SIZE};
    std::array<bool, NUMBER_OF_PATCH_TYPES> mSynced{};
    // The router, as its tables arrive here: where status requests go.
    UWORD mUnitConnection = INVALID_CONNECTION;
    UWORD mUnitHandle = INVALID_HANDLE;
    cTBNetMessage mSendMessage;
};
