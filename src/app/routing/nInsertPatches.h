#pragma once
// What the insert points of input channels and zones share: where an
// insert send (a router source: {12, ch} input insert A, {13, ch} insert
// B, {14, zone} zone insert) is patched, its send and return pop-ups, and
// the checked application of their choices. An insert return is a patch
// destination: (1, ch) input insert A, (2, ch) insert B, (3, zone) zone.
//
// Send destinations, in scan order: local outputs (patch type 4, 12),
// Tandem outputs (6, 128), I/O-port outputs (7, 128), AEC outputs (8, 256).
// The pop-up offers and "assigned" counts the first three only; labels
// and clearing take all four.
//
// GUI thread: reads the manager's channel-mapper mirror (each lookup takes
// the dispatch lock) and patches through it.

#include "sAudioSource.h"

#include <QString>

class cGridSelectionTabsBackend;
class cSystemManager;
class QObject;

namespace nInsertPatches
{
// The insert intermediates' parameters: assigned 4096, bypass 4097,
// operating level 4098.
constexpr UWORD INSERT_HUB_PARAMETERS = 3;

// Label of the first destination fed by send (all four kinds), else
// "Unassigned".
QString SendLabel(const cSystemManager& manager, const sAudioSource& send);
// The send feeds a local, Tandem or I/O-port output.
bool SendAssigned(const cSystemManager& manager, const sAudioSource& send);
// Patches every destination of the four kinds fed by send to unassigned.
void UnpatchSend(cSystemManager& manager, const sAudioSource& send);
// The send pop-up: one grid per offered kind, items marked "*" (another
// live source) and "!" (absent), param1 the patch type + 9 for "*" + 18
// for "!", param2 the destination number, the send's own destinations
// highlighted; opens on the kind of the first of them, else on tab 0 with
// "Unassigned" (param1 -1) active. Single choice; asks for confirmation.
cGridSelectionTabsBackend* CreateSendPopup(const cSystemManager& manager, const sAudioSource& send, int gridType,
                                           QObject* resultObject);
// Applies a send pop-up choice: a negative param1 only unpatches; else the
// destination (param1 mod 9, param2) must be one of the four kinds' and
// exist, then every other
// destination of the send is unpatched and that one patched. False when
// refused (traced) or patching failed.
bool ChooseSend(cSystemManager& manager, const sAudioSource& send, int param1, int param2);

// The source patched to a return (unassigned when there is no mirror).
sAudioSource ReturnSource(const cSystemManager& manager, int patchType, int channel);
// The return pop-up of (patchType, channel): "Local Inputs", "Tandem
// Inputs", "I/O Port Inputs", by pairs on a left half; "Unassigned"
// (param1 1, param2 0) on top. Opens on the grid of the current source's
// type, else on tab 0; only an item of the current source's type and
// number is highlighted (an AEC or other return highlights nothing).
cGridSelectionTabsBackend* CreateReturnPopup(const cSystemManager& manager, int patchType, int channel,
                                             bool stereoLeft, const QString& title, int gridType,
                                             QObject* resultObject);
// Applies a return choice {param1, param2} to (patchType, channel) and, on
// a left half, {param1, param2 + 1} (or unassigned) to channel + 1. Both
// sources are checked before either is patched. False when refused.
bool ChooseReturn(cSystemManager& manager, int patchType, int channel, bool stereoLeft, int param1, int param2);
} // namespace nInsertPatches
