#pragma once
// Moves the unit's scenes between its "Unit Scene Manager" and the scene
// files of a configuration archive's folder.
//
// Save: downloads the current settings (scene 0xFFFE) and then scenes
// 0-499, strictly one at a time, each into its file: "CurrentSettings.dat"
// and "Scene1.dat" .. "Scene500.dat" (scene number + 1), every file the
// stream form of a whole unit scene, written whether the scene holds data
// or not. Only replies from the found manager count; their blocks are
// size-checked by the downloader. The manager refuses the download of a
// preset (0-499) only when its file on the unit is damaged: that preset
// gets no file and is listed in LeftOut(), and the run goes on; the caller
// records the presets left out in the archive (LEFT_OUT_FILE), so that a
// restore keeps them as they are on the unit. A FAIL for the current
// settings (the manager is busy with another scene action), a block of the
// wrong size or a file that cannot be written ends the run early, not
// completed: the caller then keeps no archive, and tells FailureCause().
//
// Restore: for scenes 0-499 in order, the scene's file is read into the
// working scene (reset first) and uploaded, or, when there is no file or
// the file holds no preset (an empty scene with a blank header, as a save
// writes for a number the unit has nothing stored for), the scene is
// deleted on the unit, which for a number the unit holds nothing for
// either writes nothing; then the current settings file is uploaded. A
// save writes a file for every number, empty ones included, so a preset
// that has no file is one the save left out or one lost from the archive
// since (a tar cut at an entry's boundary reads as a whole shorter one):
// it is neither uploaded nor deleted, whatever the archive's
// LEFT_OUT_FILE says or whether there is one. The unit keeps it, and the
// run ends with one plain row naming those presets, and why the save left
// them out where the record says.
// At most MAX_SCENES_IN_FLIGHT scenes wait for the unit at a time: a whole
// scene is up to a third of a megabyte of messages, and all 501 queued at
// once would sit in the buffers together. A taken upload has no answer of
// its own, so each is followed by a header request (260) for its scene,
// whose answer comes once the manager has taken the upload (it works
// through its messages in order); a delete is answered itself. Answers are
// matched to the scenes in the order sent; a refused one (a locked scene's
// delete) is traced and the restore reports not completed. The manager
// refuses the header request of an upload it did not store (one storage
// refused, or one whose blocks it found malformed), and an upload counts
// as taken only when the header that comes back is the one sent; any other
// is a refusal.
//
// The manager also refuses an upload start (263) outright, with an
// M_REPLY_FAIL as bare as a header refusal, while another sender's upload
// runs; it then drops the blocks, and the header request after them is
// answered as usual, with the header the manager kept. So that this extra
// answer never stands for another request's, uploads are sent from an
// object of their own (the archiver's name and " Uploads"): the refusal of
// a start goes there, and the archiver's own answers stay one for each
// request. The manager answers one connection in order, and its messages
// are delivered in that order, so a refused start belongs to the oldest
// scene still waiting, whose header answer comes next: that scene is
// refused, whatever the header says, and the run still waits for the
// header answer. A manager that never refuses a start is served the same.
//
// A file that does not read
// cleanly (wrong version, a length over the limit, a stream ending early or
// running on past the scene) is traced and not sent, so the unit keeps that
// scene; the restore then reports not completed, as it does when the
// current settings file is missing. The run ends once every scene sent is
// answered, or, not completed, when the connection to the manager ends.
// What was not restored is told when the run ends, one row for each cause
// with the presets it kept from the unit ("Restore: presets 1-8 not
// stored: the unit cannot write its Scenes folder"); a refused
// header request or delete carries the manager's cause as its text, when
// it has one. Paths of preset files are taken out of a cause, so that the
// presets of one cause share a row; FailureCause() gives the rows' causes
// for the main dialog.
//
// Both runs wait for each answer (the manager's look-up, every reply or
// download block) at most a bound of action ticks, counted afresh at each
// answer; a run whose answer does not come in time ends not completed,
// naming the scene it waited for.
//
// Threads: made and deleted under the dispatch lock; the run happens on
// the syscall thread. IsBusy and HasCompleted are read from the GUI thread.

#include "cScene.h"
#include "cSceneHeader.h"
#include "cSeekObject.h"

#include <QString>

#include <atomic>
#include <deque>
#include <utility>
#include <vector>

class cSceneUploaderDownloader;
class cScenesArchiverUploadSender;

class cScenesArchiverRestorer : public cSeekObject
{
    friend class cScenesArchiverUploadSender;

public:
    static constexpr UWORD NUMBER_OF_SCENES = 500;
    static constexpr UWORD CURRENT_SETTINGS_SCENE = 0xFFFE;
    static constexpr UWORD DOWNLOAD_METHOD = 261;
    static constexpr UWORD DELETE_METHOD = 259;
    static constexpr UWORD HEADER_METHOD = 260;
    static constexpr int MAX_SCENES_IN_FLIGHT = 4;
    static constexpr const char* CURRENT_SETTINGS_FILE = "CurrentSettings.dat";
    // The presets a save left out: one line per preset, its number counted
    // from 1, a tab and why (UTF-8), for instance "3\tits file on the unit
    // was damaged". Read back whole, up to LEFT_OUT_FILE_LIMIT bytes, for
    // the causes only; a line that does not name a preset 1-500 is traced
    // and skipped.
    static constexpr const char* LEFT_OUT_FILE = "LeftOut.txt";
    static constexpr qint64 LEFT_OUT_FILE_LIMIT = 64 * 1024;
    static constexpr int CAUSE_LIMIT = 200;
    // Causes a restore's FailureCause gives; the rest are counted.
    static constexpr int MAX_CAUSES_TOLD = 3;
    // 30 s in ticks of 20 ms: a whole scene over a slow link and its write
    // on the unit take far less; skipped ticks (a full message buffer) do
    // not count.
    static constexpr int REPLY_TICKS = 1500;

    // replyTicks: the wait for each answer (at least 1).
    cScenesArchiverRestorer(const char* name, const char* sceneManagerPath, const QString& folder, bool restore,
                            int replyTicks = REPLY_TICKS);
    ~cScenesArchiverRestorer() override;

    void EntrypointMessage(cTBNetMessage& message) override;
    void FoundObject(const char* path, UWORD connectionId, UWORD handle) override;
    void ConnectionTerminated(UWORD connectionId, bool lostComms) override;
    void ActionTick() override;

    // Set from construction until the run has ended.
    bool IsBusy() const { return mBusy.load(); }
    // Once ended: whether every scene and the current settings went
    // through. A save whose archiver ended early must not be kept: a
    // restore of it would delete every scene whose file is missing.
    bool HasCompleted() const { return mCompleted.load(); }

    // Once a save has ended: the presets (0-499) whose download the unit
    // refused, in order; they have no file in the folder.
    std::vector<UWORD> LeftOut() const { return mBusy.load() ? std::vector<UWORD>() : mLeftOut; }
    // Once a run has ended not completed: why, in words for the main
    // dialog (a restore's: each cause with the presets it kept from the
    // unit); empty before, and when it completed.
    QString FailureCause() const { return mBusy.load() ? QString() : mFailure; }
    // Once a restore has ended: whether the unit took the current
    // settings, which then stand whatever became of the presets.
    bool CurrentSettingsRestored() const { return !mBusy.load() && mCurrentSettingsRestored; }

    // The text of a refusal's payload as a cause: UTF-8 up to its first
    // NUL, control characters dropped, cut to CAUSE_LIMIT characters,
    // with the paths of preset files taken out.
    static QString CauseOf(const cTBNetMessage& message);
    static QString WithoutFilePaths(QString cause);
    // A unit's cause, worded for one preset, as the cause of a row of
    // that many.
    static QString ForPresets(QString cause, size_t presets);

    QString Folder() const { return mFolder; }
    bool IsRestore() const { return mRestore; }

    // "Scene<n + 1>.dat" for 0-499, "CurrentSettings.dat" for 0xFFFE.
    static QString SceneFileName(UWORD scene);
    QString SceneFilePath(UWORD scene) const;

private:
    void StartDownload(UWORD scene);
    void DownloadBlock(const cTBNetMessage& message);
    void Finish(bool completed, const QString& why = QString());
    // Reads LEFT_OUT_FILE of the folder, when there is one.
    void ReadLeftOut();
    void Save();
    void Restore();
    // Sends scenes while fewer than MAX_SCENES_IN_FLIGHT are unanswered;
    // ends the run when all are sent and answered.
    void SendRestoreScenes();
    void RestoreAnswer(const cTBNetMessage& message);
    // A refusal of an upload start, come to the upload sender.
    void UploadStartRefused(const cTBNetMessage& message);
    // A scene kept from the unit, and why (empty: the unit refused it
    // without a cause); told with the others of its cause at the end.
    void RestoreRefused(UWORD scene, const QString& why = QString());
    void TellRestoreRefusals();
    void TellKept();
    // Reads the file of scene into the working scene; false (counted as
    // not restored, nothing sent) when the file does not read cleanly.
    bool ReadFile(UWORD scene);
    // The working scene is an empty one with a blank header.
    bool HoldsNoPreset() const;
    void UploadScene(UWORD scene);
    // The download after the one just ended, or the save's end.
    void NextDownload();
    void SendRequest(UWORD method, UWORD scene);

    cUnitScene mScene;
    const QString mFolder;
    const bool mRestore;
    UWORD mUnitConnection = INVALID_CONNECTION;
    UWORD mUnitHandle = INVALID_HANDLE;
    bool mFound = false;
    UWORD mCurrentScene = CURRENT_SETTINGS_SCENE;
    bool mWaiting = false;
    // Ticks since the last answer; the bound.
    int mTicksWaited = 0;
    const int mReplyTicks;
    // A scene sent and not yet answered; for an upload, the header sent,
    // which the answer must match, and whether its start was refused.
    struct sAwaited {
        UWORD mScene;
        bool mUpload;
        cSceneHeader mHeader;
        bool mStartRefused;
    };
    // Restore: the next of scenes 0-499 then the current settings (0-500),
    // the scenes sent and not yet answered, oldest first, and whether
    // every scene so far went through.
    int mNextRestore = 0;
    std::deque<sAwaited> mAwaited;
    bool mRestoreCompleted = true;
    bool mCurrentSettingsRestored = false;
    // Restore: the scenes not restored, by cause, causes in the order met.
    std::vector<std::pair<QString, std::vector<UWORD>>> mRefusals;
    // Save: the presets whose download the unit refused.
    std::vector<UWORD> mLeftOut;
    // Restore: the presets the archive says its save left out, with why,
    // and those of them kept on the unit, by cause.
    std::vector<QString> mLeftOutCause;
    std::vector<std::pair<QString, std::vector<UWORD>>> mKept;
    QString mFailure;
    cSceneUploaderDownloader* mTransfer;
    // Restore only: the sender of the uploads.
    cScenesArchiverUploadSender* mUploadSender = nullptr;
    cTBNetMessage mRequest;
    std::atomic<bool> mBusy{true};
    std::atomic<bool> mCompleted{false};
};
