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

#include "cNetObject.h"
#include "sAudioSource.h"

#include <array>
#include <cstddef>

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

    void EntrypointMessage(cTBNetMessage& message) override;

    // Unassigned (type 1, number 0), traced, for an index outside the
    // type's table or an unknown type. Any thread; takes the dispatch lock.
    sAudioSource GetSourceForPatch(int patchType, UWORD index) const;
    // Sends the first count entries of table to every subscriber of
    // parameter (the unit's router among them). Takes the dispatch lock.
    void SendNewPatch(UWORD parameter, const sAudioSource* table, UWORD count);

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
    std::array<std::array<sAudioSource, MAX_TABLE_SIZE>, NUMBER_OF_PATCH_TYPES> mTables;
    cTBNetMessage mSendMessage;
};
