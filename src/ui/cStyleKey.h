#pragma once
// Key of the drawn-image caches: a pixel size and a style text, compared
// exactly (case-sensitive). Shared by the graphics factory's image cache and
// the widget library's switch-image cache.

#include <QHash>
#include <QSize>
#include <QString>

class cStyleKey
{
public:
    cStyleKey() = default;
    cStyleKey(QSize size, QString style) : mSize(size), mStyle(std::move(style)) {}

    bool operator==(const cStyleKey& other) const
    {
        return mSize.width() == other.mSize.width() && mSize.height() == other.mSize.height()
            && mStyle == other.mStyle;
    }
    bool operator!=(const cStyleKey& other) const { return !(*this == other); }

    QSize mSize;
    QString mStyle;
};

// The string hash of the style (seed 0) XOR the width XOR the height; the
// table mixes in its own seed.
inline uint qHash(const cStyleKey& key, uint seed = 0)
{
    return (qHash(key.mStyle, 0) ^ static_cast<uint>(key.mSize.width())
            ^ static_cast<uint>(key.mSize.height()))
        ^ seed;
}
