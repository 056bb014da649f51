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

    float Progress() const;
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

    cTBNetFileTransfer(const cTBNetFileTransfer&) = delete;
    cTBNetFileTransfer& operator=(const cTBNetFileTransfer&) = delete;
};
