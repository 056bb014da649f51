// "Chromatic Meter": random methods and payloads (settings, status blobs,
// meter levels, links), each followed by a sweep of meter levels. The
// intensity lookup must stay finite whatever the steps hold.
//
// Input: records of a method byte (taken from the table), a length byte
// and that many payload bytes. A record whose method is the status blob
// gets a version-1 blob of 31 bytes patched with the payload.
#include "FuzzSupport.h"
#include "Syscall.h"
#include "audio/cChromaticMeter.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"

#include <QCoreApplication>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const UWORD METHODS[] = {0x1000, 0x1001, 0x1002, 0x1003, 0x1004, 0x1005, 0x1006, 0x1007, 0x1008,
                         0x1009, 0x100A, 0x100B, 0x100C, 0x100D, 0x100E, 0x100F, 0x1010, 0x100,
                         M_ALL_SET_CURRENT_STORE, M_ALL_GET_CURRENT_STORE,
                         M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED,
                         M_OBJECT_ADD_TO_INFORM_LIST, M_OBJECT_REMOVE_FROM_INFORM_LIST};

struct sTarget {
    sTarget()
    {
        mApp = fuzz::StartApplication("fuzz_chromaticmeter");
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        mStorage = new cNonVolatileStorageManager(QString(fuzz::ScratchFolder()) + "/nv", 1 << 12, true, true);
        mMeter = new cChromaticMeter(*mStorage);
    }
    QCoreApplication* mApp;
    cNonVolatileStorageManager* mStorage;
    cChromaticMeter* mMeter;
};

void Deliver(cChromaticMeter* meter, cTBNetMessage& m, UWORD method)
{
    m.mMethod = method;
    fuzz::Deliver(m, meter->GetHandle());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTarget target;
    size_t at = 0;
    while (at + 2 <= size) {
        const UWORD method = METHODS[data[at] % (sizeof METHODS / sizeof METHODS[0])];
        size_t length = data[at + 1];
        at += 2;
        if (length > size - at)
            length = size - at;
        if (method == M_ALL_SET_CURRENT_STORE && (data[at - 2] & 0x80)) {
            cTBNetMessage blob(cChromaticMeter::STATUS_LENGTH);
            std::memset(blob.GetDataBuffer(), 0, cChromaticMeter::STATUS_LENGTH);
            for (size_t k = 0; k < length && k + 1 < size_t(cChromaticMeter::STATUS_LENGTH); ++k)
                blob.SetDataBufferUBYTE(data[at + k], int(k + 1));
            blob.SetDataBufferUBYTE(1, 0);
            Deliver(target.mMeter, blob, method);
        } else {
            cTBNetMessage m{UWORD(length)};
            if (length)
                std::memcpy(m.GetDataBuffer(), data + at, length);
            Deliver(target.mMeter, m, method);
        }
        at += length;
    }
    for (int n = 0; n < cChromaticMeter::LOOKUP_ENTRIES; ++n)
        if (!std::isfinite(target.mMeter->GetLookupEntry(n)))
            abort();
    for (int level = -32768; level <= 32767; level += 97)
        target.mMeter->ColourForLevel(SWORD(level));
    return 0;
}
