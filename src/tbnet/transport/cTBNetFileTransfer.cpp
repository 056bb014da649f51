/*
 * Carries one file per record across a run of messages, either read from disk and packed or
 * unpacked and written to disk. PackMessage and UnpackMessage are the entry points: each sends the
 * first message through the header path and later ones through the body path, steered by
 * mHeaderDone. Both directions share mBytesRemaining, which measures the file's bytes still to
 * move, and mMessagesDone against mNumberOfMessages, which decides when the transfer ends. Once
 * mComplete is set the record takes no further message, so each file needs a fresh record. The
 * static failure helpers are independent of this state.
 */
#include "cTBNetFileTransfer.h"

#include "TBNetTrace.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

#include <unistd.h>

namespace {
// The message count is a UWORD: (H + size) may not need more messages.
constexpr quint64 MAX_TRANSFER_BYTES = quint64(0xFFFF) * cTBNetFileTransfer::MAX_MESSAGE_LENGTH;

// Rounds up: 35000 bytes need 1 message, 35001 need 2. The result is cut to 16 bits, so a caller
// must also hold bytes against MAX_TRANSFER_BYTES; past that limit the count wraps to a small,
// plausible number.
UWORD MessagesFor(quint64 bytes)
{
    return UWORD((bytes + cTBNetFileTransfer::MAX_MESSAGE_LENGTH - 1)
                 / cTBNetFileTransfer::MAX_MESSAGE_LENGTH);
}
} // namespace

cTBNetFileTransfer::cTBNetFileTransfer()
    : mFile(new QFile)
{
}

cTBNetFileTransfer::~cTBNetFileTransfer()
{
    delete mFile;
}

cTBNetFileTransfer* cTBNetFileTransfer::Construct()
{
    return new cTBNetFileTransfer;
}

// The caller owns the returned record. On null, beyondLimits tells the two causes apart: it is
// cleared first, so false means the file did not open and true means its name or size was too
// large.
cTBNetFileTransfer* cTBNetFileTransfer::Construct(const QString& path, bool* beyondLimits)
{
    if (beyondLimits)
        *beyondLimits = false;
    auto* record = new cTBNetFileTransfer;
    record->mFile->setFileName(path);
    if (!record->mFile->open(QIODevice::ReadOnly)) {
        TRACE_ERR("Could not open file");
        delete record;
        return nullptr;
    }
    const QByteArray name = QFileInfo(path).fileName().toLatin1();
    const qint64 size = record->mFile->size();
    // The sum is done in 64 bits so that a huge size cannot wrap under the limit. Passing it also
    // makes the narrowing to ULONG below lossless, as the limit, 65535 * 35000 = 2293725000, fits
    // 32 unsigned bits.
    if (name.size() > MAX_NAME_LENGTH || size < 0
        || quint64(size) + quint64(name.size()) + HEADER_FIXED_LENGTH > MAX_TRANSFER_BYTES) {
        TRACE_ERR("File \"%s\" of %lld bytes is beyond what a transfer can carry",
                  path.toLocal8Bit().constData(), static_cast<long long>(size));
        if (beyondLimits)
            *beyondLimits = true;
        delete record;
        return nullptr;
    }
    record->mBytesRemaining = ULONG(size);
    return record;
}

// Reads on from the file's current position, so messages must be packed in order. A short read
// counts as failure: a file that shrank since Construct took its size cannot fill the bytes
// already announced.
bool cTBNetFileTransfer::ReadInto(cTBNetMessage& message, int offset, ULONG count)
{
    if (count == 0)
        return true;
    const qint64 read = mFile->read(reinterpret_cast<char*>(message.GetDataBuffer()) + offset,
                                    qint64(count));
    if (read != qint64(count)) {
        TRACE_ERR("File read failed while packing message");
        return false;
    }
    return true;
}

// Example: a 5-character name and a 70000-byte file give H = 14 and a total of 70014, so 3
// messages. This one carries 34986 bytes of the file, the next 35000 and the last 14.
bool cTBNetFileTransfer::PackHeaderMessage(cTBNetMessage& message)
{
    const QByteArray name = QFileInfo(mFile->fileName()).fileName().toLatin1();
    const ULONG headerLength = ULONG(name.size()) + HEADER_FIXED_LENGTH;
    const quint64 total = quint64(headerLength) + mBytesRemaining;
    mNumberOfMessages = MessagesFor(total);
    const ULONG length = ULONG(std::min<quint64>(total, MAX_MESSAGE_LENGTH));
    message.SetLength(UWORD(length));
    message.SetDataBufferUWORD(UWORD(headerLength), 0);
    message.SetDataBufferUWORD(mNumberOfMessages, 2);
    // Written before the subtraction below, while mBytesRemaining is still the whole file's size;
    // the receiver checks the message count against it.
    message.SetDataBufferULONG(mBytesRemaining, 4);
    memcpy(message.GetDataBuffer() + 8, name.constData(), size_t(name.size()));
    message.GetDataBuffer()[8 + name.size()] = 0;
    // Cannot go below zero: Construct capped the name at 1023 characters, so the header is at most
    // 1032 bytes and fits the first message. For an empty file it is 0, and the header alone is
    // the whole transfer.
    const ULONG dataBytes = length - headerLength;
    if (!ReadInto(message, int(headerLength), dataBytes))
        return false;
    mBytesRemaining -= dataBytes;
    mHeaderDone = true;
    ++mMessagesDone;
    return true;
}

bool cTBNetFileTransfer::PackBodyMessage(cTBNetMessage& message)
{
    const ULONG length = std::min<ULONG>(mBytesRemaining, MAX_MESSAGE_LENGTH);
    message.SetLength(UWORD(length));
    if (!ReadInto(message, 0, length))
        return false;
    mBytesRemaining -= length;
    ++mMessagesDone;
    return true;
}

bool cTBNetFileTransfer::PackMessage(cTBNetMessage& message)
{
    if (mComplete)
        return false;
    const bool packed = mHeaderDone ? PackBodyMessage(message) : PackHeaderMessage(message);
    if (!packed) {
        // Whatever the buffer holds is not the file: the caller cancels.
        mFile->close();
        mComplete = true;
        return false;
    }
    // Completion is noted with the last message packed, not with its answer, so IsComplete on a
    // sending record does not mean the receiver has the file.
    if (mMessagesDone >= mNumberOfMessages) {
        mFile->close();
        mComplete = true;
    }
    return true;
}

// Both separators are refused whatever the platform, and so are the two directory names, so the
// name cannot lead out of the folder it is joined to.
bool cTBNetFileTransfer::IsAcceptableFileName(const QString& name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/')
           && !name.contains('\\');
}

// Applies the same field checks as UnpackHeaderMessage, so a change to one belongs in the other.
// It does not judge whether the name is acceptable, and it touches no record.
bool cTBNetFileTransfer::IsHeaderMessage(const cTBNetMessage& message)
{
    const ULONG length = message.GetLength();
    if (length < 8)
        return false;
    const ULONG headerLength = message.GetDataBufferUWORD(0);
    const UWORD messages = message.GetDataBufferUWORD(2);
    const ULONG size = message.GetDataBufferULONG(4);
    if (headerLength < ULONG(HEADER_FIXED_LENGTH) || headerLength > length || messages == 0
        || messages != MessagesFor(quint64(headerLength) + size)
        || quint64(headerLength) + size > MAX_TRANSFER_BYTES)
        return false;
    return memchr(message.GetDataBuffer() + 8, 0, headerLength - 8) != nullptr;
}

// A refusal before the file is opened leaves mHeaderDone and mComplete unset, so the record can
// still take another header. A failed write, in contrast, ends it through AbandonReceivedFile.
bool cTBNetFileTransfer::UnpackHeaderMessage(cTBNetMessage& message, const QDir& folder,
                                             const QString& prefix, QString* name)
{
    const ULONG length = message.GetLength();
    if (length < 8) {
        TRACE_ERR("File header of %lu bytes refused", static_cast<unsigned long>(length));
        mRefusalCause = "the file's header is malformed";
        return false;
    }
    const ULONG headerLength = message.GetDataBufferUWORD(0);
    const UWORD messages = message.GetDataBufferUWORD(2);
    const ULONG size = message.GetDataBufferULONG(4);
    // Holding the header length within the message keeps the name scan and the data copy below
    // inside the received bytes. The size limit is needed beside the count comparison because
    // MessagesFor wraps: a total needing 65537 messages would match an announced count of 1.
    if (headerLength < ULONG(HEADER_FIXED_LENGTH) || headerLength > length || messages == 0
        || messages != MessagesFor(quint64(headerLength) + size)
        || quint64(headerLength) + size > MAX_TRANSFER_BYTES) {
        TRACE_ERR("File upload refused: its header is malformed (header length %lu, %d messages, %lu bytes, "
                  "in a message of %lu bytes)",
                  static_cast<unsigned long>(headerLength), int(messages),
                  static_cast<unsigned long>(size), static_cast<unsigned long>(length));
        mRefusalCause = "the file's header is malformed";
        return false;
    }
    const char* nameStart = reinterpret_cast<const char*>(message.GetDataBuffer()) + 8;
    const void* nul = memchr(nameStart, 0, headerLength - 8);
    if (!nul) {
        TRACE_ERR("File upload refused: its header is malformed (the name does not end within it)");
        mRefusalCause = "the file's header is malformed";
        return false;
    }
    const QString received = QString::fromUtf8(nameStart, int(static_cast<const char*>(nul) - nameStart));
    if (!IsAcceptableFileName(received)) {
        TRACE_ERR("File name \"%s\" refused", received.toUtf8().constData());
        mRefusalCause = "the file's name is not acceptable";
        return false;
    }
    const QString fileName = prefix + received;
    if (name)
        *name = fileName;
    // Truncate means that a file already in the folder under this name loses its content here,
    // before any data has been written.
    mFile->setFileName(folder.absoluteFilePath(fileName));
    if (!mFile->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        TRACE_ERR("Could not open file %s", fileName.toUtf8().constData());
        mRefusalCause = "the file could not be created";
        return false;
    }
    mNumberOfMessages = messages;
    mBytesRemaining = size;
    // Bytes beyond the announced size are ignored, here and in the body messages, so the file
    // cannot grow past what the header promised.
    const ULONG count = std::min<ULONG>(length - headerLength, mBytesRemaining);
    if (count > 0
        && mFile->write(reinterpret_cast<const char*>(message.GetDataBuffer()) + headerLength,
                        qint64(count))
               != qint64(count)) {
        TRACE_ERR("Could not write file %s", fileName.toUtf8().constData());
        mRefusalCause = "the file could not be written";
        AbandonReceivedFile();
        return false;
    }
    mBytesRemaining -= count;
    mHeaderDone = true;
    ++mMessagesDone;
    return true;
}

bool cTBNetFileTransfer::UnpackBodyMessage(cTBNetMessage& message)
{
    const ULONG count = std::min<ULONG>(message.GetLength(), mBytesRemaining);
    if (count > 0
        && mFile->write(reinterpret_cast<const char*>(message.GetDataBuffer()), qint64(count))
               != qint64(count)) {
        TRACE_ERR("Could not write file %s", mFile->fileName().toUtf8().constData());
        mRefusalCause = "the file could not be written";
        AbandonReceivedFile();
        return false;
    }
    mBytesRemaining -= count;
    ++mMessagesDone;
    return true;
}

// Setting mComplete makes UnpackMessage refuse whatever the sender still has under way, instead of
// writing to a closed file.
void cTBNetFileTransfer::AbandonReceivedFile()
{
    mFile->close();
    mFile->remove();
    mComplete = true;
}

bool cTBNetFileTransfer::UnpackMessage(cTBNetMessage& message, const QDir& folder,
                                       const QString& prefix, QString* name)
{
    if (mComplete) {
        mRefusalCause = "the transfer has ended";
        return false;
    }
    // A cancel counts as a message taken, hence true; the caller learns of the end from
    // IsComplete. Before the header is done there is no received file to remove.
    if (message.GetLength() == 0) {
        if (mHeaderDone) {
            mFile->close();
            mFile->remove();
        }
        mComplete = true;
        return true;
    }
    if (!mHeaderDone) {
        if (!UnpackHeaderMessage(message, folder, prefix, name))
            return false;
    } else if (!UnpackBodyMessage(message)) {
        return false;
    }
    // The end is judged by messages, not bytes, so a short message in the middle shows up only
    // now, as bytes left over in FinishReceivedFile.
    if (mMessagesDone >= mNumberOfMessages)
        return FinishReceivedFile();
    return true;
}

bool cTBNetFileTransfer::FinishReceivedFile()
{
    const QByteArray fileName = mFile->fileName().toUtf8();
    if (mBytesRemaining != 0) {
        // Messages shorter than the header's size promised: the file is cut.
        TRACE_ERR("File %s refused: %lu of its bytes never came", fileName.constData(),
                  static_cast<unsigned long>(mBytesRemaining));
        mRefusalCause = "the file came short of its announced size";
        AbandonReceivedFile();
        return false;
    }
    // The file layer may still hold the last bytes (up to a buffer's worth,
    // so all of a small file): a full volume refuses them only here.
    bool written = mFile->flush() && ::fsync(mFile->handle()) == 0;
    mFile->close();
    written = written && mFile->error() == QFileDevice::NoError;
    if (!written) {
        TRACE_ERR("Could not write file %s", fileName.constData());
        mRefusalCause = "the file could not be written";
        mFile->remove();
        mComplete = true;
        return false;
    }
    mComplete = true;
    return true;
}

// Layout for the cause "full": kind at 0, text at 1 to 4, NUL at 5, 6 bytes in all. A null cause
// gives 2 bytes, the kind and the NUL; a longer one than MAX_CAUSE_LENGTH is cut.
void cTBNetFileTransfer::PackFailure(cTBNetMessage& message, UBYTE kind, const char* cause)
{
    const size_t length = std::min<size_t>(cause ? strlen(cause) : 0, MAX_CAUSE_LENGTH);
    message.SetLength(UWORD(length + 2));
    message.SetDataBufferUBYTE(kind, 0);
    if (length > 0)
        memcpy(message.GetDataBuffer() + 1, cause, length);
    message.SetDataBufferUBYTE(0, int(length + 1));
}

// The defaults are set first so that each early return reads as a plain refusal. FAIL_GIVEN_UP is
// therefore honoured only when a readable cause string, even an empty one, follows the kind.
void cTBNetFileTransfer::UnpackFailure(const cTBNetMessage& message, UBYTE& kind, QString& cause)
{
    kind = FAIL_REFUSED;
    cause.clear();
    if (!message.HasBytes(0, 2))
        return;
    const char* text = message.GetBoundedString(1);
    if (!text)
        return;
    if (message.GetDataBufferUBYTE(0) == FAIL_GIVEN_UP)
        kind = FAIL_GIVEN_UP;
    cause = PrintableCause(QString::fromLatin1(text, int(std::min<size_t>(strlen(text), MAX_CAUSE_LENGTH))));
}

QString cTBNetFileTransfer::PrintableCause(QString text)
{
    // The peer's words go into traces and log rows: a line feed, a carriage
    // return or an escape would let it forge lines of its own there.
    for (QChar& c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0))
            c = QLatin1Char(' ');
    return text;
}

// Counts messages, not bytes: 1 of 3 reads as about 0.33 however short the last one is. Until a
// header is packed or unpacked the count is 0, and the test avoids dividing by it.
float cTBNetFileTransfer::Progress() const
{
    return mNumberOfMessages == 0 ? 0.0f : float(mMessagesDone) / float(mNumberOfMessages);
}
