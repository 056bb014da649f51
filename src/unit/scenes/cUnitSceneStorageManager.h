#pragma once
// The unit's scene storage: one file per scene in the scenes folder of the
// file locations, "Scene <n + 1>.dat", holding the scene's stream form.
// Scenes 0-499, 501 (the transfer self-test) and 0xFFFC (the copy buffer)
// are stored; the update base, undo and current-settings scenes live only
// in memory. A save goes through a temporary file renamed over the old
// one, so a failed save leaves the previous file whole. Each call opens,
// uses and closes its file; called on the dispatch thread only.

#include "cSceneStorageManagerBase.h"

#include <QString>

#include <bitset>
#include <map>

class QFile;
class QIODevice;

class cUnitSceneStorageManager : public cSceneStorageManagerBase
{
public:
    static constexpr UWORD NUMBER_OF_USER_SCENES = 500;
    static constexpr UWORD TRANSFER_TEST_SCENE = 501;
    static constexpr UWORD UPDATE_BASE_SCENE = 0xFFFB;
    static constexpr UWORD COPY_BUFFER_SCENE = 0xFFFC;
    static constexpr UWORD UNDO_SCENE = 0xFFFD;
    static constexpr UWORD CURRENT_SETTINGS_SCENE = 0xFFFE;

    // Creates the scenes folder when it is missing.
    cUnitSceneStorageManager();
    ~cUnitSceneStorageManager() override;

    // The file of a scene: the folder, "Scene ", scene + 1, ".dat".
    static QString SceneFilePath(UWORD scene);

    bool SaveScene(UWORD scene, const cScene& source, bool traceFailure = true) override;
    std::string LastSaveFailure() const override { return mLastSaveFailure; }
    // An absent file resets the scene (missing). A file that cannot be
    // opened or read whole, with bytes after the scene, resets it too and
    // is damaged (logged once per damage, see ReportDamage).
    eLoad LoadScene(UWORD scene, cScene& destination) override;
    // Reads the scene version and the header block (327 bytes), then the
    // data length field, which must agree with the file's size: a file cut
    // after its header is damaged as well. Missing and damaged reset the
    // header.
    eLoad LoadSceneHeader(UWORD scene, cSceneHeader& header) override;
    // A missing file is no error; false (traced unless told not to) when
    // the file stays.
    bool DeleteScene(UWORD scene, bool traceFailure = true) override;
    std::string LastDeleteFailure() const override { return mLastDeleteFailure; }
    bool TakeNewDamage(UWORD& scene) override;

    // The scene stream of an open device, to its end: false, with the scene
    // reset, when it is no whole scene or bytes follow it.
    static bool LoadScene(QIODevice& device, cScene& destination);
    // The version byte and header of a scene stream on an open device: false,
    // traced and with the header reset, for a version other than 1 or a
    // header block cut short.
    static bool LoadSceneHeader(UWORD scene, QIODevice& device, cSceneHeader& header);

private:
    // Where a unit scene's data length field starts: the scene version, the
    // header (326 bytes), the recall filter block (26,916) and the data
    // version.
    static constexpr qint64 DATA_LENGTH_OFFSET = 1 + 326 + 26916 + 1;

    // Opens file and checks what can be checked without reading the
    // scene: the two versions, the header whole, the size against the
    // data length field. False with why (what is wrong, for the log line).
    static bool CheckFile(QFile& file, QString& why);
    // One error line for each damage found in a scene's file; the same
    // damage found again goes to the console only, until the file is
    // written, removed or read whole.
    void ReportDamage(UWORD scene, const QString& path, const QString& why);
    void ForgetDamage(UWORD scene);

    // Records why a save of scene failed and, unless told not to, logs it
    // in words (the scene as the user counts it, and why); false. The
    // console gets the file's path (trace) and the system's text of the
    // failure, when given.
    bool SaveFailed(UWORD scene, const QString& trace, const QString& why, bool traceFailure,
                    const QString& systemError = QString());

    std::map<UWORD, QString> mReportedDamage;
    std::string mLastSaveFailure;
    std::string mLastDeleteFailure;
    // User scenes whose damage was logged and not yet taken.
    std::bitset<NUMBER_OF_USER_SCENES> mNewDamage;
};
