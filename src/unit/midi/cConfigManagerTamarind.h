#pragma once
// "Custom Controller Config Manager": this unit's custom-controller
// configuration server. It supplies what the abstract server leaves open:
// - logins as the unit's 32 user profiles. A runner presents the hash of
//   the user's name and, unless the profile's password is blank, the hash
//   of the decimal text of the profile's scrambled password value (never
//   the password as typed);
// - scene names, from the unit scene manager;
// - request paths such as mute/ip/5 or sendlevel/zone/3/ip/5 resolved into
//   (object name, parameter method) pairs under its own copy of the mixer
//   configuration, and a fresh answer (258) to every logged-in subscriber
//   whose mapping changes when zones or stereo pairs change. A path that
//   fails now but resolves under some configuration (mute/zone/10 with 8
//   zones) is remembered too: it is told when it comes to resolve.
// It follows the scene manager's recalls (0x1006 asked, 0x1005 recalled)
// on its parameter 0 and its header changes (0x1004) on parameter 1, and
// owns "Custom Controller Scene Names".
//
// Everything runs on the syscall thread; the resolution itself is static
// and keeps no state.

#include "audio/eAudioChannelType.h"
#include "cConfigManager.h"
#include "cMixerConfiguration.h"
#include "cRetriedLink.h"

#include <list>
#include <string>
#include <utility>

class cUnitSceneManager;
class cUserProfileManager;

namespace CustomController
{
class cSceneNames;

class cConfigManagerTamarind : public cConfigManager
{
public:
    static constexpr const char* OBJECT_NAME = "Custom Controller Config Manager";
    static constexpr UWORD NUMBER_OF_SCENES = 500;
    static constexpr int NUMBER_OF_USER_PROFILES = 32;

    cConfigManagerTamarind(cUserProfileManager* userProfiles, cUnitSceneManager* sceneManager,
                           cMixerConfigurationBase& configuration);
    ~cConfigManagerTamarind() override;

    // Also makes again the links from the scene manager that failed.
    void ActionTick() override;

    // The unit's mixer configuration as it now stands: every logged-in
    // subscription whose resolution differs under it from the answer it was
    // last told gets a 258, the first slice of them at once, the rest on
    // ticks (cConfigManager::MappingsMayHaveChanged).
    void NewZoneConfiguration(cMixerConfigurationBase& configuration);
    void NewInputConfiguration(cMixerConfigurationBase& configuration);

    // Resolves request under configuration: status 0 and the pairs, or
    // status 1 with the list ending in ("", 0). Of sceneNames only its
    // object name is used.
    static void GetNetObjectNameAndParameter(const std::string& request, UWORD& status, tNameParamList& pairs,
                                             const cSceneNames& sceneNames, cMixerConfiguration& configuration);
    void GetNetObjectNameAndParameter(const std::string& request, UWORD& status, tNameParamList& pairs) override;

    // One to five decimal digits (leading zeros allowed), else -1.
    static int ToPositiveInt(const std::string& text);
    // "ip" input, "zone" zone, anything else no channel.
    static eAudioChannelType ToAudioChannelType(const std::string& text);
    static bool IsAudioChannelValid(eAudioChannelType type, int number, cMixerConfiguration& configuration);
    // The send between two channels, numbers already range-checked and
    // replaced by their pair bases: "Mix Mixer" between two zones, "Mixer"
    // between an input and a zone (either order), "" and 0 when there is
    // no send (two inputs, or a channel type without sends).
    static void GetSendLevelParamBaseAndMixerName(std::string& objectName, UWORD& parameter,
                                                  eAudioChannelType sourceType, int source,
                                                  eAudioChannelType destinationType, int destination);
    static void GetSendMuteParamAndMixerName(std::string& objectName, UWORD& parameter,
                                             eAudioChannelType sourceType, int source,
                                             eAudioChannelType destinationType, int destination);

    // The 927 request patterns runners use, in ascending byte order; \d+
    // stands for a number. Built on first use; the resolution does not
    // consult it.
    static const std::list<std::string>& AllObjectRequestRegExpStrs();

    const cSceneNames* GetSceneNames() const { return mSceneNames; }

protected:
    std::string UserName(UWORD userId) override;
    std::string UserPassword(UWORD userId) override;
    bool UserHasPassword(UWORD userId) override;
    bool UserIsActive(UWORD userId) override;
    int NumberOfUserProfiles() const override { return NUMBER_OF_USER_PROFILES; }
    std::string GetSceneName(UWORD scene) const override;
    // Resolves under 64 zones, every zone pair stereo.
    bool MayResolveLater(const std::string& request) override;

private:
    // traced false: the meter-point errors are not traced.
    static void ResolveUnder(const std::string& request, UWORD& status, tNameParamList& pairs,
                             const cSceneNames& sceneNames, cMixerConfiguration& configuration, bool traced);
    // Made again on ticks while the scene manager is missing.
    void LinkFromSceneManager(UWORD sourceMethod, UWORD destinationMethod, bool sync);

    cUserProfileManager* mUserProfileManager;
    cUnitSceneManager* mUnitSceneManager;
    cSceneNames* mSceneNames = nullptr;
    cMixerConfiguration mMixerConfiguration;
    // The configuration under which the most paths resolve (MayResolveLater).
    cMixerConfiguration mWidestConfiguration;
    static constexpr int SCENE_MANAGER_LINKS = 3;
    cRetriedLink mSceneManagerLinks[SCENE_MANAGER_LINKS];
    int mSceneManagerLinksQueued = 0;
};
} // namespace CustomController
