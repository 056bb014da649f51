/*
 * Calculates the response of two equal band-pass sections and turns it into a line path and a fill
 * path for the graph. UpdateSPlaneCalculation works one frequency column at a time, keeping the
 * gains in mResponse and simplifying the points before they are drawn; without a graph it does
 * nothing.
 */
#include "cBandPassQmlBand.h"

#include "ParameterEncodings.h"
#include "QPainterPathWrapper.h"

#include <QPainterPath>

#include <cmath>
#include <complex>

void cBandPassQmlBand::setPinchDelta(double) {}

void cBandPassQmlBand::SetType(UBYTE) {}

void cBandPassQmlBand::UpdateSPlaneCalculation()
{
    if (!mGraph)
        return;
    // H(s) = (w0/Q) s / (s^2 + (w0/Q) s + w0^2), twice in series.
    const double w0 = 2.0 * M_PI * UWORDToFreq(mFrequency);
    const double bw = w0 / Q;
    const double w02 = w0 * w0;
    const size_t columns = mOmega.size();
    mResponse.clear();
    QVector<QPointF> points;
    points.reserve(int(columns));
    for (size_t i = 0; i < columns; ++i) {
        const double w = mOmega[i];
        // Numerator and denominator at s = jw. At w = w0 the real part of d is zero, so n / d is 1
        // and the gain 0 dB.
        const std::complex<double> n(0.0, w * bw);
        const std::complex<double> d(w02 - mOmega2[i], w * bw);
        const double m = std::abs(n / d);
        // 40 rather than 20 because two sections in series double the decibels; a zero magnitude
        // has no logarithm and gets SILENT_DB.
        const double gain = m == 0.0 ? SILENT_DB : 40.0 * std::log10(m);
        mResponse.push_back(gain);
        points.append(QPointF(double(i), mGraph->GetGraphPosFromGain(gain)));
    }
    points = SimplifyCurve(points);

    QPainterPath line;
    QPainterPath fill;
    const double z = mGraph->GetGraphPosFromGain(0.0);
    fill.moveTo(0.0, z);
    if (!points.isEmpty()) {
        line.moveTo(points.first());
        for (int i = 1; i < points.size(); ++i)
            line.lineTo(points[i]);
        for (const QPointF& point : points)
            fill.lineTo(point);
    }
    fill.lineTo(mGraph->width() + 1.0, z);
    fill.closeSubpath();
    mLinePath->setPainterPath(line);
    mPath->setPainterPath(fill);
}
