#pragma once
// Whole-block reads and writes on a QIODevice: a file, an archive entry or a
// buffer may hand back fewer bytes per call than asked for.

#include <QtGlobal>

class QIODevice;

// Reads up to count bytes into data, calling read until the block is full
// or the device has nothing more; returns the number of bytes read.
qint64 ReadDeviceBlock(QIODevice& device, void* data, qint64 count);

// True when all count bytes were written.
bool WriteDeviceBlock(QIODevice& device, const void* data, qint64 count);
