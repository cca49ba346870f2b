#pragma once

#include <QIcon>
#include <QList>
#include <QSize>
#include <QString>

namespace tolvex {

// An icon of one bitmap far larger than it is ever shown (the 1024-pixel app icon in the tray).
// The file is decoded and smooth-scaled only when a size is asked for, and only the sizes asked
// for are kept: decoding it and scaling it to every size a platform might ask for, up front,
// costs tens of milliseconds of the start and megabytes that are freed again at once.
// `offered` are the sizes it names as available, for a platform that picks one; any other size
// asked for is scaled from the file as well. Every mode and state draws the same pixels.
QIcon scaledOnRequestIcon(const QString& path, QList<QSize> offered);

}  // namespace tolvex
