#pragma once
// The short text a control of a slot shows in the layer being configured
// (text), and a second text for the GPIO outputs and level-sensing LEDs
// (altText). The slot mirror owns one per switch and one per continuous
// control and sets both before it emits textChanged.
//
// The helpers below turn records into those texts and the page's (index,
// position) pairs into indices within a layer.
//
// Threads: GUI thread only.

#include "cIPCtlrContinuousControllerSetting.h"
#include "cSoftControlSetting.h"

#include <QObject>
#include <QString>

class cIPCItemDisplay : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(QString altText READ altText NOTIFY textChanged)

public:
    explicit cIPCItemDisplay(QObject* parent = nullptr) : QObject(parent) {}

    QString text() const { return mText; }
    QString altText() const { return mAltText; }
    // Stores both; the caller emits textChanged.
    void SetTexts(const QString& text, const QString& altText)
    {
        mText = text;
        mAltText = altText;
    }

signals:
    void textChanged();

private:
    QString mText;
    QString mAltText;
};

namespace nIPCItemDisplayText
{
// The controller types as the slot mirror numbers them (0 WC6, 1 WC8,
// 2 WC1, 3 WCGPIO, 4 unit GPIO, 5 level sensing).
// Index within a layer of the switch at (index, position); -1 for the
// (-1, -1) pair, which the page sends to clear its choice.
int SwitchIndexFor(int type, int index, int position);
// Index within a layer of the continuous control at (strip, position).
int ControlIndexFor(int type, int strip, int position);

// What a record does, in a few characters. An LED text has no mute-type
// word (so it ends in a blank).
QString SettingDisplayText(const cSoftControlSetting& setting, bool led);
// text and altText of a switch from its three records.
void SwitchDisplayTexts(int type, const cSoftControlSetting& press, const cSoftControlSetting& release,
                        const cSoftControlSetting& led, QString& text, QString& altText);
QString CCDisplayText(const cIPCtlrContinuousControllerSetting& setting);
} // namespace nIPCItemDisplayText
