#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

namespace tolvex {

// An SVG image (a resource or a file) in its own colours, drawn into a transparent image for
// `logicalSize` at `devicePixelRatio`; a null image when it is not a readable SVG or the size is
// empty.
QImage renderSvg(const QString& path, QSize logicalSize, qreal devicePixelRatio);

// One of the single-colour icons under ":/assets/images/ui/", which are drawn in black, in
// `colour`, rendered as renderSvg does, so that the sidebar can show the same drawing white on
// its highlight and grey in its rows.
QImage tintedIcon(const QString& resource, QSize logicalSize, qreal devicePixelRatio,
                  const QColor& colour);

}  // namespace tolvex
