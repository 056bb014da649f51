/*
 * Receives a graphic EQ's bypass, band words and redraw requests as network messages and keeps the
 * latest values for a graph. The net object checks a message's length and band, then calls the
 * driver's Write methods, which store under the mutex and emit only when the value differs. Link
 * ties the net object to three parameters of a target, which then feed those messages. The
 * dispatch lock covers the net object's life and links, while the mutex covers just the cached
 * values, so a graph can read them without the dispatch lock.
 */
#include "editors/cGEQDriver.h"

#include "Syscall.h"
#include "TBNetTrace.h"
#include "cSystemBuilder.h"

#include <QByteArray>

cGEQNetObject::cGEQNetObject(const char* name, cGEQDriver& driver, int numberOfBands)
    : cNetObject(name, 3, false, false), mDriver(driver), mNumberOfBands(numberOfBands)
{
}

cGEQNetObject::~cGEQNetObject()
{
    // Done in this destructor because once it ends, a virtual call would reach the base class's
    // EntrypointMessage instead of this one.
    Unregister();
}

void cGEQNetObject::EntrypointMessage(cTBNetMessage& message)
{
    const UWORD length = message.GetLength();
    switch (message.mMethod) {
    case BYPASS_PARAM:
        if (length < 1) {
            TRACE_ERR("%s: bypass of %d bytes refused", GetName(), int(length));
            return;
        }
        mDriver.WriteBypassed(message.GetDataBufferUBYTE(0) != 0);
        return;
    case BAND_PARAM: {
        // 21 bytes are the band byte plus five SLONG words of 4 bytes each (1 + 5 * 4). A longer
        // payload passes and its tail is ignored.
        if (length < BAND_PAYLOAD) {
            TRACE_ERR("%s: band data of %d bytes refused", GetName(), int(length));
            return;
        }
        const UBYTE band = message.GetDataBufferUBYTE(0);
        if (int(band) >= mNumberOfBands) {
            TRACE_ERR("%s: band %d refused", GetName(), int(band));
            return;
        }
        mDriver.WriteBandData(band, message.GetDataBufferSLONG(1), message.GetDataBufferSLONG(5),
                              message.GetDataBufferSLONG(9), message.GetDataBufferSLONG(13),
                              message.GetDataBufferSLONG(17));
        return;
    }
    case REDRAW_PARAM:
        mDriver.RequestRedraw();
        return;
    default:
        cNetObject::EntrypointMessage(message);
        return;
    }
}

void cGEQNetObject::Link(const char* targetPath, UWORD p0, UWORD p1, UWORD p2, UBYTE remove,
                         bool dropFailedLinks)
{
    const char* own = GetName();
    if (!gSystemBuilder || !own || !targetPath)
        return;
    const UWORD sources[3] = {p0, p1, p2};
    for (int i = 0; i < 3; ++i) {
        sParameterLinkingCommand command;
        if (!command.SetSourcePath(targetPath) || !command.SetDestinationPath(own))
            return;
        command.mSourceParameter = sources[i];
        // Counts on the three parameter numbers being consecutive: i = 0, 1, 2 gives 0x1000,
        // 0x1001, 0x1002, matching p0, p1, p2.
        command.mDestinationParameter = UWORD(BYPASS_PARAM + i);
        command.mDataGram = false;
        // The target answers every link with its current values: bypass,
        // all bands, and a redraw.
        command.mSync = true;
        command.mRemove = remove != 0;
        command.mLinkFailedCallback = LinkFailedOption(dropFailedLinks);
        gSystemBuilder->AddLinkCommandToList(command, false);
    }
}

// A count of zero or less gives an empty cache, and the net object, given the same count, then
// refuses every band.
cGEQDriver::cGEQDriver(const char* name, int numberOfBands, QObject* parent)
    : cGEQDriverInterface(parent), mBands(size_t(numberOfBands > 0 ? numberOfBands : 0))
{
    cSyscallPollLocker lock;
    mNetObject = new cGEQNetObject(name, *this, numberOfBands);
}

cGEQDriver::~cGEQDriver()
{
    DestroyDriver();
}

void cGEQDriver::DestroyDriver()
{
    cSyscallPollLocker lock;
    DestroyAudioObject();
}

QByteArray cGEQDriver::NetObjectName() const
{
    cSyscallPollLocker lock;
    // Copied while the lock is held, so the caller's name stays valid after the net object is
    // destroyed.
    return mNetObject && mNetObject->GetName() ? QByteArray(mNetObject->GetName()) : QByteArray();
}

void cGEQDriver::Link(const char* targetPath, UWORD p0, UWORD p1, UWORD p2, UBYTE remove)
{
    cSyscallPollLocker lock;
    if (mNetObject)
        static_cast<cGEQNetObject*>(mNetObject)->Link(targetPath, p0, p1, p2, remove, DropsFailedLinks());
}

bool cGEQDriver::IsBypassed() const
{
    std::lock_guard<std::mutex> guard(mMutex);
    return mBypassed;
}

sGEQBandData cGEQDriver::GetBandData(int band) const
{
    std::lock_guard<std::mutex> guard(mMutex);
    // An index outside the cache, negative included, yields default band data rather than an
    // error.
    if (band < 0 || size_t(band) >= mBands.size())
        return sGEQBandData();
    return mBands[size_t(band)];
}

void cGEQDriver::WriteBypassed(bool Bypassed)
{
    {
        // The guard's scope ends before the emit: a directly connected slot that calls IsBypassed
        // would otherwise lock the same non-recursive mutex again and hang.
        std::lock_guard<std::mutex> guard(mMutex);
        if (Bypassed == mBypassed)
            return;
        mBypassed = Bypassed;
    }
    emit BypassedChanged(Bypassed);
}

void cGEQDriver::WriteBandData(UBYTE BandIndex, SLONG A0, SLONG A1, SLONG A2, SLONG B1, SLONG B2)
{
    sGEQBandData data;
    data.A0 = A0;
    data.A1 = A1;
    data.A2 = A2;
    data.B1 = B1;
    data.B2 = B2;
    {
        std::lock_guard<std::mutex> guard(mMutex);
        if (size_t(BandIndex) >= mBands.size()) {
            TRACE_ERR("GEQ driver: band %d refused", int(BandIndex));
            return;
        }
        // The target answers a new link with all its bands, so unchanged ones are dropped here and
        // cause no signal.
        if (mBands[BandIndex] == data)
            return;
        mBands[BandIndex] = data;
    }
    emit BandDataChanged(BandIndex, A0, A1, A2, B1, B2);
}

void cGEQDriver::RequestRedraw()
{
    emit RedrawRequested();
}
