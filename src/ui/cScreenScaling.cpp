/*
 * Keeps the process-wide scale factors, both 1.0 until SetScalingFactor replaces them.
 */
#include "cScreenScaling.h"

#include <QGuiApplication>

double cScreenScaling::mScreenScalingFactor = 1.0;
double cScreenScaling::mQMLFontScalingFactor = 1.0;

void cScreenScaling::SetScalingFactor(double factor)
{
    mScreenScalingFactor = factor;
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // The cast gives null without an application or with a non-GUI one; the ratio then counts as
    // 1.
    const double ratio = app ? app->devicePixelRatio() : 1.0;
    mQMLFontScalingFactor = ratio * factor;
}
