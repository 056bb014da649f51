#pragma once
// Keeps the 500 scene headers of a "Unit Scene Manager" at hand: finds the
// manager (the local one, or another unit's when given a prefix "name/"),
// fetches the headers of scenes 0-499 one after the other (request 260),
// then fetches each scene the manager reports changed on its parameter
// 0x1004, which is linked to this object's 0x1000. One request is
// outstanding at a time; changes reported during the fill wait in a queue
// and are served after scene 499. Reports of a scene already waiting merge
// into its place in the queue; distinct scenes keep their order.
//
// Only answers from the found manager (connection and handle) count; an
// answer that is not a 326-byte header counts as a failed request. A failed
// request is not retried at once, which would hammer a manager that cannot
// answer: the traffic pauses until the next change report. That report
// resumes it: the fill from the scene that failed, or the queue, which no
// longer holds the failed change (its scene is fetched again when it is next
// reported). Derived objects hear of each header through SceneHeaderRxed.
//
// A header the manager refuses is a scene it cannot serve (its file is
// damaged, or its last upload was not stored): the scene is marked damaged
// until a header of it arrives, so that what shows it can say so instead
// of going blank.
//
// Syscall thread only; GetSceneHeader is called on the same thread.

#include "cSceneHeader.h"
#include "cSeekObject.h"

#include <bitset>
#include <deque>
#include <string>

class cMainframeSceneHeaderGetter : public cSeekObject
{
public:
    static constexpr UWORD NUMBER_OF_SCENES = 500;
    static constexpr UWORD HEADER_REQUEST_METHOD = 260;
    static constexpr UWORD HEADER_CHANGED_PARAMETER = PARAMETER_BASE + 4;

    cMainframeSceneHeaderGetter(const char* name, const char* unitPrefix);
    ~cMainframeSceneHeaderGetter() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;
    virtual void SceneHeaderRxed(UWORD scene);

    void CreateAssignments();
    void RequestSceneHeader(UWORD scene);
    void StoreSceneHeader(const cTBNetMessage& answer);
    void SceneHeaderChanged(const cTBNetMessage& report);
    // A malformed answer to the request outstanding: the traffic pauses.
    void RequestFailed();
    // Keeps the answer (null: a refusal, which keeps the header held) for
    // the scene asked for and asks for the next one.
    void TakeAnswer(const cTBNetMessage* answer);
    // Null for scene 500 and above.
    const cSceneHeader* GetSceneHeader(UWORD scene) const;
    // The manager refused the scene's latest header request.
    bool IsSceneDamaged(UWORD scene) const { return scene < NUMBER_OF_SCENES && mDamaged.test(scene); }

    bool IsFillComplete() const { return mNextScene >= NUMBER_OF_SCENES; }
    UWORD GetNextScene() const { return mNextScene; }
    size_t GetQueuedChanges() const { return mChanged.size(); }
    bool IsPaused() const { return mPaused; }

private:
    cSceneHeader mHeaders[NUMBER_OF_SCENES];
    std::bitset<NUMBER_OF_SCENES> mDamaged;
    bool mSeekingManager = true;
    UWORD mManagerConnection = INVALID_CONNECTION;
    UWORD mManagerHandle = INVALID_HANDLE;
    UWORD mNextScene = 0;
    std::deque<UWORD> mChanged;
    std::string mPath;
    // Set by a failed request, cleared by the next change report.
    bool mPaused = false;
    cTBNetMessage mRequest;
};
