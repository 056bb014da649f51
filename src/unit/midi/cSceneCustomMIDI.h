#pragma once
// "Scene Custom MIDI": the custom MIDI string of the current scene, sent to
// the MIDI map whenever a scene is recalled.
//
// Methods:
//   0x100  L, then L raw MIDI bytes: replaces the string; sends nothing
//   11     the status blob, answered with M_REPLY_OK to the asker
//   10, 14 a scene recall: takes the blob and, when its string is not
//          empty, informs it on parameter 0 (linked to the target's
//          parameter 0)
//
// Status blob (a scene file record, kept byte for byte): version 1, L, then
// L bytes. L is at most 49; a longer string, or one longer than its
// message, is refused with a trace and the previous string kept.
//
// Threads: the syscall thread only.

#include "cNetObject.h"

class cSceneCustomMIDI : public cNetObject
{
public:
    static constexpr int MAX_LENGTH = 49;
    static constexpr UBYTE VERSION = 1;
    static constexpr UWORD SET_STRING = NON_PARAMETER_BASE; // 0x100

    // Registers under name and links parameter 0 to parameter 0 of target.
    cSceneCustomMIDI(const char* name, const char* target);
    ~cSceneCustomMIDI() override;

    void CreateAssignments(const char* target);
    void EntrypointMessage(cTBNetMessage& message) override;

    // Reads L at offset and the L bytes after it into the string; false,
    // traced, with the string unchanged when they do not fit.
    bool UnpackMessageData(const cTBNetMessage& message, int offset);
    // Informs the string on parameter 0 when it is not empty.
    void SendMIDIStringMessage();

    int GetLength() const { return mLength; }
    const UBYTE* GetBytes() const { return mBytes; }

private:
    void GetStatus(const cTBNetMessage& request);
    void SetStatus(const cTBNetMessage& message);

    UBYTE mLength = 0;
    UBYTE mBytes[MAX_LENGTH] = {};
    cTBNetMessage mMessage;
};
