#pragma once
// Fixture of the processing-block tests: a registry with the system
// builder, a storage file that can be reopened as after a restart, the fake
// device behind the input and mix processors, and an application probe that
// sends to the blocks and records what they inform.

#include "TBNetTestSupport.h"
#include "UnitTestSupport.h"
#include "audio/cFPGAInputProc.h"
#include "audio/cFPGAMixProc.h"
#include "audio/cUSBManager.h"
#include "cNonVolatileStorageManager.h"
#include "cSystemBuilder.h"
#include "processing/CoefficientWords.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>
#include <vector>

struct sBlockFixture {
    cRegistryScope mScope{true};
    QTemporaryDir mDir;
    std::unique_ptr<cNonVolatileStorageManager> mStorage;
    cFakeUSBDevice mDevice;
    cUSBManager mManager{"/dev/fake", "Version 1.1", &mDevice};
    cUSBDriverFDSP mDriver{&mManager};
    cFPGAInputProc mInput{&mDriver};
    cFPGAMixProc mMix{&mDriver};
    cProbeObject mApp{"app", 64};

    sBlockFixture()
    {
        Reopen(true);
        Writes();
    }
    // Storage as after a restart (clear false) or fresh; every block starts
    // on a multiple of 8, as on the unit.
    void Reopen(bool clear)
    {
        mStorage.reset();
        mStorage.reset(new cNonVolatileStorageManager(mDir.filePath("nv"), 1 << 16, clear, true));
    }
    const UBYTE* Raw() const { return mStorage->GetStartAddress(); }
    // The words written since the last call.
    std::vector<sFDSPWrite> Writes()
    {
        mDriver.USBStart();
        std::vector<sFDSPWrite> w = DecodeFDSPBatches(mDevice.Packets());
        mDevice.ClearPackets();
        return w;
    }
    // Works the link queue to its end.
    static void Settle()
    {
        for (int i = 0; i < 400 && gSystemBuilder && gSystemBuilder->IsBusy(); ++i)
            Poll();
        Poll();
    }
    void Send(const cNetObject& to, UWORD method, const QByteArray& payload)
    {
        cTBNetMessage m(UWORD(payload.size()));
        if (!payload.isEmpty())
            std::memcpy(m.GetDataBuffer(), payload.constData(), size_t(payload.size()));
        m.mConnectionId = 0;
        m.mDestination = to.GetHandle();
        m.mSource = mApp.GetHandle();
        m.mMethod = method;
        PostAndPoll(m);
    }
    void SendWord(const cNetObject& to, UWORD method, UWORD value)
    {
        Send(to, method, QByteArray() + char(value >> 8) + char(value & 0xFF));
    }
    void SendByte(const cNetObject& to, UWORD method, int value) { Send(to, method, QByteArray(1, char(value))); }
    // The payload of the method 11 answer.
    QByteArray Status(const cNetObject& of)
    {
        mApp.mReceived.clear();
        Send(of, M_ALL_GET_CURRENT_STORE, QByteArray());
        if (mApp.mReceived.empty() || mApp.mReceived.back().mMethod != M_REPLY_OK)
            return QByteArray();
        const cTBNetMessage& m = mApp.mReceived.back();
        QByteArray out(reinterpret_cast<const char*>(m.GetDataBuffer()), m.GetLength());
        mApp.mReceived.clear();
        return out;
    }
    // Subscribes the probe to parameter method of source (received on the
    // same method).
    void Subscribe(const cNetObject& source, UWORD method)
    {
        PostAndPoll(MakeLinkMessage(M_OBJECT_ADD_TO_INFORM_LIST, source.GetHandle(), 0, mApp.GetHandle(), method,
                                    method, 0, 0));
    }
    QList<QByteArray> Informed(UWORD method) const
    {
        QList<QByteArray> out;
        for (const cTBNetMessage& m : mApp.mReceived)
            if (m.mMethod == method)
                out << QByteArray(reinterpret_cast<const char*>(m.GetDataBuffer()), m.GetLength());
        return out;
    }
};

// The five words of a designed section: trunc(c x 2^28) + 8.
inline std::vector<SLONG> Words(const double (&c)[5])
{
    std::vector<SLONG> w;
    for (double v : c)
        w.push_back(SaturatingDoubleToCoeffWord(v));
    return w;
}

inline SLONG BE32(const QByteArray& b, int offset)
{
    const auto u = [&](int i) { return ULONG(UBYTE(b.at(offset + i))); };
    return SLONG((u(0) << 24) | (u(1) << 16) | (u(2) << 8) | u(3));
}
inline int BE16(const QByteArray& b, int offset)
{
    return (int(UBYTE(b.at(offset))) << 8) | int(UBYTE(b.at(offset + 1)));
}
inline QByteArray Word16(int v)
{
    return QByteArray() + char((v >> 8) & 0xFF) + char(v & 0xFF);
}
inline QByteArray Word32(ULONG v)
{
    return Word16(int(v >> 16)) + Word16(int(v & 0xFFFF));
}

// The words written to address .. address + 4 as the section they carry,
// b0 b1 b2 -a1 -a2, with the section-start nibble removed. Empty when the
// section was not written.
inline std::vector<SLONG> SectionAt(const std::vector<sFDSPWrite>& writes, int address)
{
    ULONG w[5];
    bool seen[5] = {};
    for (const sFDSPWrite& x : writes)
        if (x.mAddress >= address && x.mAddress < address + 5) {
            w[x.mAddress - address] = x.mWord;
            seen[x.mAddress - address] = true;
        }
    for (bool s : seen)
        if (!s)
            return {};
    // Written b2 b1 b0 -a2 -a1.
    return {SLONG(w[2]), SLONG(w[1]), SLONG(w[0] & ~0xFu), SLONG(w[4]), SLONG(w[3])};
}
// A section as the coefficient writer leaves it: low nibbles cleared.
inline std::vector<SLONG> Written(std::vector<SLONG> w)
{
    for (SLONG& x : w)
        x = SLONG(ULONG(x) & ~0xFu);
    return w;
}
