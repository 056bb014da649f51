#pragma once
// Pieces shared by the switch tests: a painting factory of flat test faces
// that counts its calls, and offscreen rendering with pixel checks.

#include "cSwitchImageFactoryInterface.h"
#include "cSwitchImages.h"

#include <QImage>
#include <QColor>
#include <QList>
#include <QStringList>
#include <QSize>
#include <QWidget>

#include <functional>

// Flat faces: state 0 red, state 1 blue, in every display state (the down
// face of state 0 is green, so the pressed look can be told apart).
inline QImage FlatImage(QColor colour, QSize size = QSize(10, 10))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

inline cSwitchImages* MakeRedBlueImages()
{
    cSwitchImages* images = new cSwitchImages(2);
    const QColor colours[2] = {Qt::red, Qt::blue};
    for (UBYTE state = 0; state < 2; ++state) {
        images->SetPixmap(state, cSwitchImages::DISPLAY_UP, FlatImage(colours[state]));
        images->SetPixmap(state, cSwitchImages::DISPLAY_DOWN,
                          FlatImage(state == 0 ? QColor(Qt::green) : colours[state]));
        images->SetPixmap(state, cSwitchImages::DISPLAY_DISABLED, FlatImage(Qt::gray));
    }
    return images;
}

// Installs itself as the process's painting factory for its lifetime.
class cCountingSwitchImageFactory : public cSwitchImageFactoryInterface
{
public:
    cCountingSwitchImageFactory() : mPrevious(gProjectSwitchImageFactory)
    {
        gProjectSwitchImageFactory = this;
    }
    ~cCountingSwitchImageFactory() override { gProjectSwitchImageFactory = mPrevious; }

    UBYTE GetDefaultNumberOfSwitchStates(QString style) const override
    {
        return style.startsWith(QLatin1String("THREE")) ? 3 : 2;
    }
    cSwitchImages* GetSwitchImages(QSize size, QString style) override
    {
        mRequests << QStringLiteral("%1x%2 %3").arg(size.width()).arg(size.height()).arg(style);
        if (style == QLatin1String("NONE"))
            return nullptr;
        return MakeRedBlueImages();
    }

    QStringList mRequests;

private:
    cSwitchImageFactoryInterface* mPrevious;
};

// A widget whose paint event runs the given drawing.
class cPaintProbe : public QWidget
{
public:
    explicit cPaintProbe(std::function<void(QWidget*)> paint) : mPaint(std::move(paint)) {}

protected:
    void paintEvent(QPaintEvent*) override { mPaint(this); }

private:
    std::function<void(QWidget*)> mPaint;
};

// The widget as it paints itself (children included) on transparency.
inline QImage RenderWidget(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The smallest rectangle holding every pixel that is not transparent.
inline QRect PaintedRect(const QImage& image)
{
    QRect painted;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                painted |= QRect(x, y, 1, 1);
    return painted;
}
