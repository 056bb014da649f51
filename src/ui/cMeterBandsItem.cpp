#include "cMeterBandsItem.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRectangleNode>

#include <algorithm>

namespace {
// The parts in drawing order: three unlit bands, three lit parts, the peak.
constexpr int PART_COUNT = 7;
} // namespace

const QColor cMeterBandsItem::UNLIT_COLOURS[3] = {QColor(0x55, 0x00, 0x00), QColor(0x55, 0x55, 0x00),
                                                   QColor(0x00, 0x55, 0x00)};
const QColor cMeterBandsItem::LIT_COLOURS[3] = {QColor(0xff, 0x00, 0x00), QColor(0xff, 0xff, 0x00),
                                                 QColor(0x00, 0xff, 0x00)};

cMeterBandsItem::cMeterBandsItem(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void cMeterBandsItem::RegisterType()
{
    qmlRegisterType<cMeterBandsItem>("Tamarind", 1, 0, "MeterBands");
}

void cMeterBandsItem::Set(qreal& field, qreal value)
{
    if (field == value)
        return;
    field = value;
    emit bandsChanged();
    update();
}

void cMeterBandsItem::setPeakShown(bool shown)
{
    if (mPeakShown == shown)
        return;
    mPeakShown = shown;
    emit bandsChanged();
    update();
}

void cMeterBandsItem::geometryChanged(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChanged(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode* cMeterBandsItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    QQuickWindow* shownIn = window();
    if (!shownIn) {
        delete oldNode;
        return nullptr;
    }
    QSGNode* root = oldNode;
    if (!root) {
        root = new QSGNode;
        for (int i = 0; i < PART_COUNT; ++i)
            root->appendChildNode(shownIn->createRectangleNode());
    }
    const qreal w = width();
    const qreal h = height();
    // A part from top down by height (nothing when not above zero).
    auto place = [w](QSGNode* node, qreal top, qreal height, const QColor& colour) {
        auto* rectangle = static_cast<QSGRectangleNode*>(node);
        QRectF rect;
        if (height > 0 && w > 0)
            rect = QRectF(QPointF(0, qRound(top)), QPointF(qRound(w), qRound(top + height)));
        if (rect.isEmpty())
            rect = QRectF();
        if (rectangle->rect() != rect)
            rectangle->setRect(rect);
        if (rectangle->color() != colour)
            rectangle->setColor(colour);
    };
    const qreal upper = mUpperMarkY;
    const qreal lower = mLowerMarkY;
    QSGNode* node = root->firstChild();
    // The bands, unlit.
    place(node, 0, std::max<qreal>(0, upper), UNLIT_COLOURS[0]);
    node = node->nextSibling();
    place(node, upper, std::max<qreal>(0, lower - upper), UNLIT_COLOURS[1]);
    node = node->nextSibling();
    place(node, lower, std::max<qreal>(0, h - lower), UNLIT_COLOURS[2]);
    node = node->nextSibling();
    // Lit from the level down, band by band.
    const qreal litRed = std::max<qreal>(0, mLevelY);
    place(node, litRed, std::max<qreal>(0, upper - litRed), LIT_COLOURS[0]);
    node = node->nextSibling();
    const qreal litYellow = std::max(upper, mLevelY);
    place(node, litYellow, std::max<qreal>(0, lower - litYellow), LIT_COLOURS[1]);
    node = node->nextSibling();
    const qreal litGreen = std::max(lower, mLevelY);
    place(node, litGreen, std::max<qreal>(0, h - litGreen), LIT_COLOURS[2]);
    node = node->nextSibling();
    // The peak bar in its band's colour.
    const int band = mPeakY < upper ? 0 : mPeakY < lower ? 1 : 2;
    place(node, mPeakY, mPeakShown ? std::min(mPeakThickness, h - mPeakY) : 0, LIT_COLOURS[band]);
    return root;
}
