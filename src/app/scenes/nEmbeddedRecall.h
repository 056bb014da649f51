#pragma once
// What the embedded-recall editor and its loop search read out of a scene
// of "Unit Scene Manager": the loop-search results, the reader of a scene
// sent by request 261 and the walk over the scene's object records.
//
// Record layout of a scene's data: a big-endian UWORD L, then L bytes: the
// object's name with its NUL (at most 63 characters), then the object's
// status. The status of "Embedded Scene Recall": version 1 (UBYTE), target
// scene (UWORD, 0-based), delay (UWORD, 1/256 s), target unit name with its
// NUL (at most 16 characters taken).
//
// Everything here is pure data handling on the caller's thread.

#include "TBNetTypes.h"
#include "cScene.h"

#include <QObject>

#include <functional>

class cTBNetMessage;

namespace nEmbeddedRecall {
Q_NAMESPACE

enum eLoopSearcherStatus {
    LS_NO_LOOP = 0,
    LS_WARNING = 1,
    LS_LOOP_DETECTED = 2,
    LS_ERROR = 3,
};
Q_ENUM_NS(eLoopSearcherStatus)

extern const char* const OBJECT_NAME;      // "Embedded Scene Recall"
extern const char* const LOCAL_UNIT_NAME;  // "Local Unit"
extern const char* const SCENE_MANAGER;    // "Unit Scene Manager"
constexpr int MAX_UNIT_NAME = 16;
constexpr int MAX_RECORD_NAME = 63;
constexpr UBYTE STATUS_VERSION = 1;
constexpr UWORD NUMBER_OF_SCENES = 500;
constexpr UWORD DOWNLOAD_SCENE_METHOD = 261;
constexpr UWORD ADD_OBJECT_METHOD = 256;
constexpr UWORD REMOVE_EMBEDDED_RECALL_METHOD = 267;
constexpr UWORD SETTINGS_METHOD = 256;

// One "Embedded Scene Recall" record of a scene. For a version other than
// 1 only the version is read.
struct sStoredRecall {
    UBYTE mVersion = 0;
    UWORD mScene = 0;
    UWORD mDelay = 0;
    char mUnitName[MAX_UNIT_NAME + 1] = {};
};

enum eWalkResult {
    WALK_COMPLETE,  // every record read
    WALK_STOPPED,   // the visitor asked to stop
    WALK_MALFORMED, // a record ran past the data (traced)
};

// Walks the records of length bytes at data, in order. visit is called for
// every "Embedded Scene Recall" record and returns false to stop. A record
// whose length or name runs past the data, a name longer than 63
// characters, or an embedded-recall status too short for its fields or
// without the name's NUL ends the walk as malformed.
eWalkResult WalkEmbeddedRecalls(const UBYTE* data, ULONG length,
                                const std::function<bool(const sStoredRecall&)>& visit);

// Takes the M_REPLY_OK answers to request 261 one by one: the 326-byte
// header, the recall filter set (not read), the data length (ULONG), then
// slices of at most 35,000 bytes until that many bytes have come. A header
// too short, a length missing or above the scene data's limit, or a slice
// that is too long or passes the length makes the transfer malformed.
class cSceneReceiver
{
public:
    enum eState { RECEIVING, COMPLETE, MALFORMED };

    void Start();
    eState Take(const cTBNetMessage& reply);
    eState GetState() const { return mState; }
    const cScene& GetScene() const { return mScene; }
    cScene& GetScene() { return mScene; }

private:
    cScene mScene;
    eState mState = RECEIVING;
    UBYTE mPhase = 0;      // 0 header, 1 filters, 2 length, 3 data
    ULONG mExpected = 0;
    ULONG mReceived = 0;
};

} // namespace nEmbeddedRecall
