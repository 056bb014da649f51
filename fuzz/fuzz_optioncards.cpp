// The option cards' inputs: random 4-byte groups through the Dante card's
// receive framing followed by the net object's tick (which reads what the
// frames declare), and random status blobs, configuration messages and
// parameter values into "Port B Dante", "Port B Waves3" and "Port B MADI
// Mk2 Status".
//
// Input: records of an op byte, a length byte and that many bytes. op % 5:
// 0 the record as 4-byte groups into the framing (a short last group is
// padded with zeros), then a tick of the Dante object; 1 a message to the
// MADI object, 2 to the Dante object, 3 to the Waves object, each with the
// method picked by op / 5 from that object's table and the record as its
// payload; 4 op / 5 ticks of the MADI object.
#include "FuzzSupport.h"
#include "Syscall.h"
#include "audio/cUSBManager.h"
#include "cNonVolatileStorageManager.h"
#include "cRegistryRouter.h"
#include "expansion/cPortBPlusDante.h"
#include "expansion/cPortBPlusDanteNetObject.h"
#include "expansion/cPortBPlusMADIMk2Driver.h"
#include "expansion/cPortBPlusMADIMk2Status.h"
#include "expansion/cPortBPlusWaves3.h"
#include "expansion/cPortBSocketType.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

const UWORD MADI_METHODS[] = {M_ALL_SET_CURRENT_STORE, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, M_ALL_GET_CURRENT_STORE,
                              M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE, M_CURRENT_STORE_TRACKING_CHANGES, 0x1000,
                              0x1001, 0x1002, 0x1002, 0x1002};
const UWORD DANTE_METHODS[] = {M_ALL_SET_CURRENT_STORE, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED,
                               M_ALL_GET_CURRENT_STORE, 0x1000, 0x1001, 0x1005, 0x1080, 0x1081, 0x1100,
                               0x1101, 0x1180, 0x1181, 0x1182};
const UWORD WAVES_METHODS[] = {M_ALL_SET_CURRENT_STORE, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED,
                               M_ALL_GET_CURRENT_STORE, 0x1000, 0x1001};

struct sTarget {
    sTarget()
    {
        mApp = fuzz::StartApplication("fuzz_optioncards");
        InitialiseSyscall(cConnectionTerminatedBehaviourDelegate::DROP_HEAD_COMMANDS_OF_LOST_UNIT, false);
        mStorage = new cNonVolatileStorageManager(QString(fuzz::ScratchFolder()) + "/nv", 1 << 12, true, true);
        // No device: nothing reaches hardware, the objects work on their own.
        mUSB = new cUSBManager(nullptr, "Version 1.1");
        mTypes = new cPortBSocketType("Port B Socket Type");
        mDante = new cPortBPlusDante(mUSB, 83, 41, nullptr, mTypes, true);
        mDante->CreateNetObjects(*mStorage);
        mDante->SetRecallFilter(false);
        mWaves = new cPortBPlusWaves3(mUSB, 83, 41, nullptr);
        mWaves->CreateNetObjects(*mStorage);
        mWaves->SetRecallFilter(false);
        mMADI = new cPortBPlusMADIMk2Driver(mUSB, 83, 41, "Port B MADI Mk2 Status");
        mMADI->CreateNetObjects(*mStorage);
        gRegistryRouter->SyscallPoll();
    }
    QCoreApplication* mApp;
    cNonVolatileStorageManager* mStorage;
    cUSBManager* mUSB;
    cPortBSocketType* mTypes;
    cPortBPlusDante* mDante;
    cPortBPlusWaves3* mWaves;
    cPortBPlusMADIMk2Driver* mMADI;
};

template <size_t N>
void Send(cNetObject* object, const UWORD (&methods)[N], uint8_t op, const uint8_t* record, size_t length)
{
    // The payload lies in a buffer of exactly its size, so any read past
    // it is caught.
    cTBNetMessage message{UWORD(length)};
    if (length)
        std::memcpy(message.GetDataBuffer(), record, length);
    message.mMethod = methods[(op / 5) % N];
    fuzz::Deliver(message, object->GetHandle());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sTarget target;
    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t op = data[at];
        size_t length = data[at + 1];
        at += 2;
        if (length > size - at)
            length = size - at;
        const uint8_t* record = data + at;
        at += length;
        switch (op % 5) {
        case 0:
            for (size_t g = 0; g < length; g += 4) {
                UBYTE group[4] = {0, 0, 0, 0};
                std::memcpy(group, record + g, length - g < 4 ? length - g : 4);
                target.mDante->AddRxDataToQueue(group);
            }
            target.mDante->GetNetObject()->ActionTick();
            break;
        case 1:
            Send(target.mMADI->GetNetObject(), MADI_METHODS, op, record, length);
            break;
        case 2:
            Send(target.mDante->GetNetObject(), DANTE_METHODS, op, record, length);
            break;
        case 3:
            Send(target.mWaves->GetNetObject(), WAVES_METHODS, op, record, length);
            break;
        default:
            for (int i = 0; i < op / 5; ++i)
                target.mMADI->GetNetObject()->ActionTick();
            break;
        }
        gRegistryRouter->SyscallPoll();
    }
    // Whatever the framing holds is taken, so inputs do not pile up.
    target.mDante->GetNetObject()->ActionTick();
    gRegistryRouter->SyscallPoll();
    return 0;
}
