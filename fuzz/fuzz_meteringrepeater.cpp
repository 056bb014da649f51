// "Metering Repeater" with random methods and meter payloads of random
// length. A sink subscribes to the incoming meter messages, a spread of
// outgoing meters, the settings and the analyser results, so the inform
// paths run too.
//
// Input: records of a selector byte, a length byte pair (big-endian, taken
// modulo 1400) and that many payload bytes. The selector picks the method:
// 0-4 the five meter messages, 5-7 status methods 10-12, 8-11 the settings
// 5627-5630, 12 an input total gain, anything else a method from the next
// two payload bytes.
#include "FuzzSupport.h"
#include "Syscall.h"
#include "cNetObject.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"
#include "cUnitMeteringRepeater.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

class cSink : public cNetObject
{
public:
    cSink() : cNetObject("Sink", 1700, false, false) {}
    ~cSink() override { Unregister(); }
    void EntrypointMessage(cTBNetMessage&) override {}
};

using fuzz::Deliver;

struct sTarget {
    sTarget()
    {
        mApp = fuzz::StartApplication("fuzz_meteringrepeater");
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        mStorage.reset(new cNonVolatileStorageManager(QString(fuzz::ScratchFolder()) + "/nv", 4096, true, true));
        mRepeater.reset(new cUnitMeteringRepeater("Metering Repeater", "", *mStorage));
        mSink.reset(new cSink);
        const UWORD watched[] = {0x1000, 0x1001, 0x1002, 0x1006, 0x1007, 4104, 4552, 4680, 4743, 5127,
                                 5320, 5447, 5448, 5496, 5619, 5620, 5621, 5622, 5623, 5624, 5625,
                                 5626, 5627, 5628, 5629, 5630, 5695, 5758};
        for (UWORD p : watched) {
            cTBNetMessage link(LINK_PAYLOAD_LENGTH);
            link.SetDataBufferUWORD(0, 0);
            link.SetDataBufferUWORD(mSink->GetHandle(), 2);
            link.SetDataBufferUWORD(p, 4);
            link.SetDataBufferUWORD(p, 6);
            link.SetDataBufferUBYTE(0, 8);
            link.SetDataBufferUBYTE(0, 9);
            link.mMethod = M_OBJECT_ADD_TO_INFORM_LIST;
            Deliver(link, mRepeater->GetHandle(), mSink->GetHandle());
        }
    }
    QCoreApplication* mApp;
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    std::unique_ptr<cUnitMeteringRepeater> mRepeater;
    std::unique_ptr<cSink> mSink;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTarget target;
    static const UWORD METHODS[] = {0x1000, 0x1001, 0x1002, 0x1006, 0x1007, 10,  11,
                                    12,     5627,   5628,   5629,   5630,   5631};
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t selector = data[at];
        size_t length = size_t((data[at + 1] << 8) | data[at + 2]) % 1400;
        at += 3;
        UWORD method;
        if (selector < sizeof METHODS / sizeof METHODS[0]) {
            method = METHODS[selector];
            if (method == 5631 && at < size)
                method = UWORD(method + data[at] % 64);
        } else {
            if (at + 2 > size)
                break;
            method = UWORD((data[at] << 8) | data[at + 1]);
            at += 2;
        }
        if (length > size - at)
            length = size - at;
        cTBNetMessage m{UWORD(length)};
        if (length)
            std::memcpy(m.GetDataBuffer(), data + at, length);
        at += length;
        m.mMethod = method;
        Deliver(m, target.mRepeater->GetHandle(), target.mSink->GetHandle());
    }
    return 0;
}
