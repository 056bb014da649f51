#pragma once
// Soft controls and soft LEDs: small net objects that an owner (a wall
// controller, a GPIO port, the MIDI bank, the level-sensing bank) makes from
// its soft-control settings. A switch kind acts on the unit by informing its
// parameter 0, which the system builder has linked to a unit parameter (a
// mixer mute, the scene manager, the MIDI map); an LED kind watches a unit
// parameter on its parameter 1 and informs its colour on parameter 0, which
// is linked to one of the owner's LED parameters.
//
// Everything runs on the syscall thread: owners make, drive and delete
// soft controls while handling messages, or under the dispatch lock while
// they are built. Nothing is stored; every object starts from its defaults
// and learns the unit's state through its sync links.

#include "TBNetTypes.h"
#include "cNetObject.h"

#include <string>

struct sParameterLinkingCommand;

// A controller LED colour, one UBYTE on the wire.
enum eRGBLEDColours : UBYTE {
    LED_OFF = 0,
    LED_RED = 1,
    LED_GREEN = 2,
    LED_YELLOW = 3,
    LED_BLUE = 4,
    LED_MAGENTA = 5,
    LED_CYAN = 6,
    LED_WHITE = 7,
};

class cSoftControl : public cNetObject
{
public:
    // actOnState: the switch state a switch kind acts on (true for the soft
    // control of a press setting, false for a release one); LEDs pass true.
    cSoftControl(const char* name, UWORD numberOfParameters, bool actOnState, bool scanForTick);
    ~cSoftControl() override;

    // The owner reports a new switch state (true pressed).
    virtual void SwitchStateChanged(bool state);
    // The colour an LED kind shows now; 0 for switch kinds.
    virtual UBYTE GetLEDColour() const { return LED_OFF; }

    // Set on every link a soft control queues: traces and lets the builder
    // drop the command, so a missing target never holds up later links. It
    // captures nothing because the command may outlive the soft control.
    static void LinkFailedCallback(sParameterLinkingCommand* command);

protected:
    // Parameter indices (from PARAMETER_BASE): a switch informs, and an LED
    // informs its colour, on OUTPUT; an LED watches on INPUT.
    static constexpr UWORD OUTPUT = 0;
    static constexpr UWORD INPUT = 1;

    // Queues one link (Remove false) with LinkFailedCallback.
    static void QueueLink(const char* sourcePath, UWORD sourceParameter, const char* destinationPath,
                          UWORD destinationParameter, bool sync, bool bidirect);
    // Informs the subscribers of parameter index with the bytes.
    void InformParameter(UWORD index, const UBYTE* bytes, int length);
    void InformUBYTE(UWORD index, UBYTE value);
    void InformUWORD(UWORD index, UWORD value);
    // Whether what it informs is marked as its user's request (true but
    // for LEDs).
    void SetInformsUserRequests(bool user) { mOutMessage.mUserRequest = user; }

    const bool mActOnState;

private:
    cTBNetMessage mOutMessage;
};

// Codes 1, 2, 7, 9, 10 as a switch: sets, clears or toggles a mixer mute.
class cMuteSoftControl : public cSoftControl
{
public:
    cMuteSoftControl(const char* name, bool actOnState, SLONG function, SLONG muteType, UBYTE firstChannel,
                     UBYTE secondChannel);
    ~cMuteSoftControl() override;
    void EntrypointMessage(cTBNetMessage& message) override;
    void SwitchStateChanged(bool state) override;
    bool GetMuteState() const { return mMuted; }

    // The mixer object and mute parameter of a mute code; false (traced)
    // for any other code.
    static bool MuteTarget(SLONG function, UBYTE firstChannel, UBYTE secondChannel, const char*& object,
                           UWORD& parameter);

private:
    SLONG mMuteType;
    bool mMuted = false;
};

// Code 3 as a switch: writes a scene number to "Unit Scene Manager" 0x1000.
class cSceneRecallSoftControl : public cSoftControl
{
public:
    cSceneRecallSoftControl(const char* name, bool actOnState, UWORD scene);
    ~cSceneRecallSoftControl() override;
    void SwitchStateChanged(bool state) override;

private:
    UWORD mScene;
};

// Code 5 as a switch: writes a layer number to the owner's 0x1005.
class cLayerSoftControl : public cSoftControl
{
public:
    cLayerSoftControl(const char* name, bool actOnState, const char* ownerName, UBYTE layer);
    ~cLayerSoftControl() override;
    void SwitchStateChanged(bool state) override;

private:
    std::string mOwnerName;
    UBYTE mLayer;
};

// Code 4 as a switch: sends a MIDI string to "MIDI Manager" 0x1000.
class cCustomMIDISoftControl : public cSoftControl
{
public:
    static constexpr int MAX_LENGTH = 49;
    // A length above 49 stores an empty string.
    cCustomMIDISoftControl(const char* name, bool actOnState, int length, const UBYTE* bytes);
    ~cCustomMIDISoftControl() override;
    void SwitchStateChanged(bool state) override;

private:
    UBYTE mLength = 0;
    UBYTE mBytes[MAX_LENGTH] = {};
};

// Base of the LED kinds: parameter 0 the colour output, parameter 1 the
// watched input.
class cSoftLED : public cSoftControl
{
public:
    cSoftLED(const char* name, UWORD numberOfParameters);
    UBYTE GetLEDColour() const override { return mColour; }

protected:
    // Stores the colour and informs it on parameter 0.
    void ShowColour(UBYTE colour);
    UBYTE mColour = LED_OFF;
};

// Code 0 as an LED: always off.
class cUnusedSoftLED : public cSoftLED
{
public:
    cUnusedSoftLED(const char* name, const char* ledObject, UWORD ledParameter);
    ~cUnusedSoftLED() override;
    void EntrypointMessage(cTBNetMessage& message) override;
    void UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod) override;
    UBYTE GetLEDColour() const override { return LED_OFF; }
};

// Mute codes as an LED: one colour while muted, another while unmuted.
class cMuteSoftLED : public cSoftLED
{
public:
    cMuteSoftLED(const char* name, const char* ledObject, UWORD ledParameter, UBYTE colourUnmuted,
                 UBYTE colourMuted, SLONG function, UBYTE firstChannel, UBYTE secondChannel);
    ~cMuteSoftLED() override;
    void EntrypointMessage(cTBNetMessage& message) override;

private:
    UBYTE mColourUnmuted;
    UBYTE mColourMuted;
};

// Code 3 as an LED: one colour while its scene is current.
class cSceneSoftLED : public cSoftLED
{
public:
    cSceneSoftLED(const char* name, const char* ledObject, UWORD ledParameter, UWORD scene, UBYTE colourOther,
                  UBYTE colourCurrent);
    ~cSceneSoftLED() override;
    void EntrypointMessage(cTBNetMessage& message) override;

private:
    UWORD mScene;
    UBYTE mColourOther;
    UBYTE mColourCurrent;
};

// Code 5 as an LED: white while its layer is current.
class cLayerSoftLED : public cSoftLED
{
public:
    cLayerSoftLED(const char* name, const char* ledObject, UWORD ledParameter, const char* layerObject,
                  UBYTE layer);
    ~cLayerSoftLED() override;
    void EntrypointMessage(cTBNetMessage& message) override;

private:
    UBYTE mLayer;
};
