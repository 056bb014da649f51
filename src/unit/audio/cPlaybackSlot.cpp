#include "cPlaybackSlot.h"

#include "ShellCommands.h"
#include "TBNetTrace.h"

#include <QFileInfo>
#include <QIODevice>

namespace {

// The player is started through the shell; both are named here so that the
// command line is built in one place once players are started.
[[maybe_unused]] const char* const SHELL = "/bin/sh";
[[maybe_unused]] const char* const PLAYER = "gst-play-1.0";

} // namespace

cPlaybackSlot::cPlaybackSlot(UBYTE slotNumber, UWORD trackId, cPlayback::eChannel channel, bool,
                             const QString& filePath)
    : mSlotNumber(slotNumber)
    , mTrackId(trackId)
    , mChannel(channel)
    , mTitle(QFileInfo(filePath).fileName().mid(TRACK_PREFIX_LENGTH))
{
}

cPlaybackSlot::~cPlaybackSlot() = default;

void cPlaybackSlot::SendCommand(const char* command)
{
    if (!mPlayerInput)
        return;
    if (mPlayerInput->write(command) < 0)
        TRACE_ERR("Playback slot %d: command not written to the player", int(mSlotNumber));
    // A QProcess has no flush of its own: waitForBytesWritten hands the
    // command to the pipe; a file-like device writes through at once.
    mPlayerInput->waitForBytesWritten(0);
}

void cPlaybackSlot::Play()
{
    if (mState != cPlayback::Paused)
        return;
    SendCommand(" ");
    mState = cPlayback::Playing;
}

void cPlaybackSlot::Pause()
{
    if (mState != cPlayback::Playing)
        return;
    SendCommand(" ");
    mState = cPlayback::Paused;
}

void cPlaybackSlot::Stop()
{
    // The state stays until Tick sees the player end.
    if (mState != cPlayback::Idle)
        SendCommand("q");
}

void cPlaybackSlot::RequestStateChange(UBYTE state)
{
    switch (state) {
    case cPlayback::Playing: Play(); break;
    case cPlayback::Paused: Pause(); break;
    case cPlayback::Idle: Stop(); break;
    default: break;
    }
}

void cPlaybackSlot::Tick()
{
    if (!CheckShellCommand(CommandNumber(), false))
        return;
    int exitCode = 0;
    QString output;
    QString errorOutput;
    GetShellCommandOutput(&exitCode, &output, &errorOutput, CommandNumber());
    mState = cPlayback::Idle;
}

QString cPlaybackSlot::AlsaPlugString(int channel, bool splitMono)
{
    if (!splitMono)
        return QStringLiteral("asrc");
    switch (channel) {
    case cPlayback::Mono1: return QStringLiteral("asrc_1");
    case cPlayback::Mono2: return QStringLiteral("asrc_2");
    default:
        TRACE_ERR("Unrecognised playback channel");
        return QString();
    }
}
