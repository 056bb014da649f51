#pragma once
// The header of a scene: its name, description and four flags. A plain
// value; the texts are kept as bytes (Latin-1), each NUL-terminated within
// its field, so they go to messages and files as they came.
//
// Message form (326 bytes): name with NUL at 0 (21 bytes), description
// with NUL at 21 (301 bytes), then locked, hasData, filtersSet and
// hasEmbeddedRecall as one byte each at 322-325.
//
// Stream form (326 bytes): version 1; the name padded with zero bytes to
// 20 (no terminator at full length); the description padded to 300; the
// four flag bytes; the end marker ';'.

#include "TBNetTypes.h"

#include <QString>

class QIODevice;
class cTBNetMessage;

class cSceneHeader
{
public:
    static constexpr int NAME_LENGTH = 20;
    static constexpr int DESCRIPTION_LENGTH = 300;
    static constexpr int MESSAGE_LENGTH = 326;
    static constexpr int MESSAGE_DESCRIPTION_OFFSET = NAME_LENGTH + 1;
    static constexpr int MESSAGE_FLAGS_OFFSET = MESSAGE_DESCRIPTION_OFFSET + DESCRIPTION_LENGTH + 1;
    static constexpr UBYTE STREAM_VERSION = 1;
    static constexpr UBYTE STREAM_END_MARKER = ';';
    // The stream block after the version byte: texts, flags and marker.
    static constexpr int STREAM_BLOCK_LENGTH = NAME_LENGTH + DESCRIPTION_LENGTH + 4 + 1;
    static constexpr int STREAM_LENGTH = 1 + STREAM_BLOCK_LENGTH;

    cSceneHeader() { Reset(); }

    // Empty texts, every flag false.
    void Reset();

    // The setters cut at the field length and at the first NUL.
    void SetName(const char* name);
    void SetName(const QString& name);
    void SetDescription(const char* description);
    void SetDescription(const QString& description);
    const char* GetName() const { return mName; }
    const char* GetDescription() const { return mDescription; }
    QString Name() const { return QString::fromLatin1(mName); }
    QString Description() const { return QString::fromLatin1(mDescription); }

    bool operator==(const cSceneHeader& other) const;
    bool operator!=(const cSceneHeader& other) const { return !(*this == other); }

    // Sets the message length to 326 and writes the message form.
    void CreateTBNetMessage(cTBNetMessage& message) const;
    // Reads the message form. A payload shorter than 326 bytes is refused
    // with a trace and the header kept; a text that fills its field without
    // a NUL is cut at the field length.
    bool UnpackTBNetMessage(const cTBNetMessage& message);

    // The stream form. Write returns true when every byte was written.
    // Read returns true when the stream stood at the end of the block
    // afterwards: a wrong version or a stream ending inside the block is
    // traced and keeps the header (false); a wrong end marker is traced and
    // the values read stand (true).
    bool Write(QIODevice& device) const;
    bool Read(QIODevice& device);
    // Read after the version byte has been read and checked.
    bool ReadBlock(QIODevice& device);

    bool mLocked;
    bool mHasData;
    bool mFiltersSet;
    bool mHasEmbeddedRecall;

private:
    char mName[NAME_LENGTH + 1];
    char mDescription[DESCRIPTION_LENGTH + 1];
};

QIODevice& operator<<(QIODevice& device, const cSceneHeader& header);
QIODevice& operator>>(QIODevice& device, cSceneHeader& header);
