/*
 * Gives widget tests the process-wide font table, UI settings and theme, a control that keeps its
 * position in an atomic, and link commands as text. A position set by the user goes through the
 * same update as one set by a driver, then emits a signal if it changed. Painting copies the
 * position to a second atomic, so a test can tell what was set from what was shown.
 */
#include "WidgetTestSupport.h"

#include "Syscall.h"
#include "cFontManager.h"
#include "cThemeColours.h"
#include "cUISettings.h"

cWidgetGlobals::cWidgetGlobals(bool enableDisplayAsConnected)
{
    cFontManager::Init(1.0f);
    gUISettings = new cUISettings(enableDisplayAsConnected);
    gThemeColours = new cThemeColours;
}

cWidgetGlobals::~cWidgetGlobals()
{
    delete gThemeColours;
    // Reset to null so no dangling pointer stays behind between tests.
    gThemeColours = nullptr;
    delete gUISettings;
    gUISettings = nullptr;
}

cTestUserControl::cTestUserControl(cControlData::tControlFlags flags, QWidget* parent)
    : cUserControl(flags, parent)
{
}

void cTestUserControl::UpdateToPos(float position)
{
    mCurrentPos.store(position, std::memory_order_relaxed);
    Repaint();
}

void cTestUserControl::SetCurrentPos(float position)
{
    const float before = GetCurrentPos();
    UpdateToPos(position);
    // Compares the stored values, so setting the same position again repaints but emits nothing.
    if (GetCurrentPos() != before)
        emit PositionChanged(GetCurrentPos());
}

void cTestUserControl::paintEvent(QPaintEvent*)
{
    mPaintedPosition.store(GetCurrentPos(), std::memory_order_relaxed);
}

QString DescribeLink(const sParameterLinkingCommand& command)
{
    QString text = QStringLiteral("%1 %2 0x%3 > %4 0x%5")
                       .arg(command.mRemove ? "unlink" : "link")
                       .arg(QString::fromLatin1(command.mSourcePath))
                       .arg(command.mSourceParameter, 0, 16)
                       .arg(QString::fromLatin1(command.mDestinationPath))
                       .arg(command.mDestinationParameter, 0, 16);
    if (command.mSync)
        text += QStringLiteral(" sync");
    if (command.mBidirect)
        text += QStringLiteral(" both");
    return text;
}

QStringList QueuedLinks()
{
    QStringList links;
    // Without a system builder the list is empty, just as with an empty queue.
    if (!gSystemBuilder)
        return links;
    for (const sParameterLinkingCommand& command : gSystemBuilder->GetQueuedCommands())
        links << DescribeLink(command);
    return links;
}
