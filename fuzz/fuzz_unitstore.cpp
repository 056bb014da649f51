// The whole unit built over a non-volatile file whose sentinels are right
// but whose contents are not: every object must range-check what it loads.
// Input: bytes tiled over every stored item of a freshly built store; the
// sentinel words stay as the fresh build wrote them.
#include "FuzzSupport.h"
#include "Syscall.h"
#include "cFileLocations.h"
#include "cKVBox.h"
#include "cRegistryRouter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Drain()
{
    for (int i = 0; i < 2000 && gRegistryRouter->GetNumberOfMessagesInBuffer() != 0; ++i)
        gRegistryRouter->SyscallPoll();
}

void BuildAndDestroy()
{
    SyscallMessagesPollLock();
    auto* box = new cKVBox(nullptr);
    Drain();
    delete box;
    Drain();
    SyscallMessagesPollUnLock();
}

struct sTarget {
    sTarget()
    {
        mApp = fuzz::StartApplication("fuzz_unitstore");
        // The unit's MIDI server on any free port, never the product's.
        cKVBox::SetTCPMIDIPorts(0, 0);
        // No system builder: what is loaded is under test, not the links,
        // which are refused at once (their traces go to the silenced
        // standard output).
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        // A fresh store: every object writes its sentinels and defaults.
        BuildAndDestroy();
        QFile file(cFileLocations::NonVolatileFilePath());
        if (!file.open(QIODevice::ReadOnly))
            abort();
        mFresh = file.readAll();
        // Claims start on multiples of 8 (alignment on). An 8-byte slot that
        // holds only its first word is a lone word claim: a sentinel or a
        // word like it, which stays; every other slot takes input bytes.
        for (int slot = 0; slot + 8 <= mFresh.size(); slot += 8) {
            const char* p = mFresh.constData() + slot;
            const bool word = (p[0] != 0 || p[1] != 0) && std::memcmp(p + 2, "\0\0\0\0\0\0", 6) == 0;
            if (!word)
                mRandomSlots.push_back(slot);
        }
    }
    QCoreApplication* mApp;
    QByteArray mFresh;
    std::vector<int> mRandomSlots;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTarget target;
    if (size == 0)
        return 0;
    // Written through one pointer: an indexed write into a QByteArray checks
    // for sharing byte by byte, which took a third of each input's time.
    QByteArray image = target.mFresh;
    char* bytes = image.data();
    size_t at = 0;
    for (int slot : target.mRandomSlots)
        for (int i = 0; i < 8; ++i, ++at)
            bytes[slot + i] = char(data[at % size]);
    QFile file(cFileLocations::NonVolatileFilePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size())
        abort();
    file.close();
    BuildAndDestroy();
    return 0;
}
