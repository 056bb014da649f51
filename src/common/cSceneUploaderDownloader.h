#pragma once
// Moves one unit scene to and from a "Unit Scene Manager".
//
// Download: the replies to a scene download (request 261), each an
// M_REPLY_OK: the 326-byte header, the 26,914-byte recall filter set, the
// data length as a big-endian ULONG, then data slices of at most 35,000
// bytes until the length is reached. SceneGotInfo takes them in that order
// and checks each block's size; a block of the wrong size, a length above
// the data's limit or a slice past the length abandons the download
// (traced, the scene reset; the caller starts again with NewScene).
//
// Upload: method 263 with the target scene, then method 264 with the same
// blocks, all back to back.
//
// Plain object on the caller's thread (the syscall thread for net objects).

#include "TBNetTypes.h"

class cTBNetMessage;
class cUnitScene;

class cSceneUploaderDownloader
{
public:
    static constexpr UWORD UPLOAD_START_METHOD = 263;
    static constexpr UWORD UPLOAD_BLOCK_METHOD = 264;

    explicit cSceneUploaderDownloader(cUnitScene& scene);
    virtual ~cSceneUploaderDownloader();

    // Starts a new download.
    void NewScene();
    // Takes the next download block; true when the scene is complete. A
    // refused block leaves the download abandoned (IsAbandoned).
    bool SceneGotInfo(const cTBNetMessage& message);

    // The single steps; each checks its block's size.
    bool ExtractSceneHeader(const cTBNetMessage& message);
    bool ExtractSceneFilters(const cTBNetMessage& message);
    // True when the length is 0.
    bool ExtractSceneDataLength(const cTBNetMessage& message);
    // True when the data is complete.
    bool ExtractSceneData(const cTBNetMessage& message);

    // The upload sequence from source to (connectionId, handle).
    void SendScene(UWORD connectionId, UWORD handle, UWORD targetScene, UWORD source = INVALID_HANDLE);
    // The download replies of scene to (connectionId, handle), each an
    // M_REPLY_OK from source, built in message.
    static void SendSceneReplies(const cUnitScene& scene, UWORD connectionId, UWORD handle, UWORD source,
                                 cTBNetMessage& message);

    UBYTE GetStep() const { return mStep; }
    ULONG GetReceived() const { return mReceived; }
    bool IsAbandoned() const { return mAbandoned; }

private:
    void Abandon(const char* reason, const cTBNetMessage& message);

    cUnitScene& mScene;
    UBYTE mStep = 0;
    ULONG mReceived = 0;
    bool mAbandoned = false;
};
