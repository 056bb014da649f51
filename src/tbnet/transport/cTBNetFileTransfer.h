#pragma once
// One file in transit, packed into or unpacked from TBNet messages of at
// most 35000 bytes, sent stop-and-wait (each answered M_REPLY_OK or
// M_REPLY_FAIL).
//
// First message (big-endian):
//   0 UWORD H = 9 + name length | 2 UWORD message count | 4 ULONG file size
//   8 name, Latin-1, NUL-terminated | H the first L - H bytes of the file
// with L = min(35000, H + size) and count = ceil((H + size) / 35000).
// Following messages: the next min(35000, remaining) bytes. A message of
// length 0 cancels.
//
// A receiver's M_REPLY_FAIL may carry why (PackFailure): UBYTE kind, then
// the cause as 8-bit text with its NUL. Kind FAIL_REFUSED answers the
// message it follows; FAIL_GIVEN_UP is sent unasked when the receiver gives
// up a transfer under way on its own, after the OK of the sender's last
// message, so the answer to a message still in flight comes after it. A
// sender that reads only the method, and a receiver that sends a bare
// FAIL (read as FAIL_REFUSED without a cause), work as before.
//
// A receiver accepts a name only as one path component inside its folder.
// A write the volume refuses, or a last message that leaves the file short
// of its announced size, ends a receiving record and removes its file, so
// nothing cut is kept; the last message is answered OK only once the whole
// file has reached the volume.

#include "cTBNetMessage.h"

#include <QDir>
#include <QString>

class QFile;

class cTBNetFileTransfer
{
public:
    static constexpr ULONG MAX_MESSAGE_LENGTH = 35000;
    static constexpr int MAX_NAME_LENGTH = 1023; // Latin-1 characters
    static constexpr int HEADER_FIXED_LENGTH = 9; // 8 bytes of fields and the name's NUL
    static constexpr UBYTE FAIL_REFUSED = 0;
    static constexpr UBYTE FAIL_GIVEN_UP = 1;
    // Longest cause a failure carries, in bytes without its NUL.
    static constexpr int MAX_CAUSE_LENGTH = 255;

    // Fills message with a failure's payload (the method is the caller's).
    static void PackFailure(cTBNetMessage& message, UBYTE kind, const char* cause);
    // Reads a failure's payload: a bare one, or one whose cause has no NUL,
    // or of an unknown kind, reads as FAIL_REFUSED (with no cause when none
    // can be read). Control characters of the cause read as spaces.
    static void UnpackFailure(const cTBNetMessage& message, UBYTE& kind, QString& cause);
    // A cause a peer gave, as traced and shown: each control character (C0,
    // DEL, C1) a space.
    static QString PrintableCause(QString text);

    // A sending record for the file at path, or null: the file cannot be
    // opened ("Could not open file"), or its name or size is beyond what
    // the header can carry (beyondLimits set).
    static cTBNetFileTransfer* Construct(const QString& path, bool* beyondLimits = nullptr);
    // A receiving record.
    static cTBNetFileTransfer* Construct();
    ~cTBNetFileTransfer();

    // Fills message with the next message of the file. False when complete,
    // or when the file could not be read in full (nothing usable packed).
    bool PackMessage(cTBNetMessage& message);
    // Takes one received message into folder; false when it is refused.
    bool UnpackMessage(cTBNetMessage& message, const QDir& folder, const QString& prefix,
                       QString* name = nullptr);

    bool PackHeaderMessage(cTBNetMessage& message);
    bool PackBodyMessage(cTBNetMessage& message);
    bool UnpackHeaderMessage(cTBNetMessage& message, const QDir& folder, const QString& prefix,
                             QString* name);
    bool UnpackBodyMessage(cTBNetMessage& message);
    // Whether message reads as a transfer's first message (its fields agree
    // with each other and its name ends within the header), without a
    // trace: a receiver tells the rest of a transfer it gave up from a new
    // transfer by it.
    static bool IsHeaderMessage(const cTBNetMessage& message);

    float Progress() const;
    // Why the last UnpackMessage returned false, in words for the sender
    // (FAIL_REFUSED's cause); empty before any refusal.
    const char* RefusalCause() const { return mRefusalCause; }
    bool IsComplete() const { return mComplete; }
    bool IsHeaderDone() const { return mHeaderDone; }

    // Whether name is acceptable as the one component of a received file.
    static bool IsAcceptableFileName(const QString& name);

private:
    cTBNetFileTransfer();
    bool ReadInto(cTBNetMessage& message, int offset, ULONG count);
    void AbandonReceivedFile();
    // Ends a received file after its last message: true only when every
    // byte the header announced came and reached the volume; otherwise the
    // file is removed.
    bool FinishReceivedFile();

    bool mHeaderDone = false;
    QFile* mFile;
    UWORD mMessagesDone = 0;
    UWORD mNumberOfMessages = 0;
    ULONG mBytesRemaining = 0;
    bool mComplete = false;
    const char* mRefusalCause = "";

    cTBNetFileTransfer(const cTBNetFileTransfer&) = delete;
    cTBNetFileTransfer& operator=(const cTBNetFileTransfer&) = delete;
};
