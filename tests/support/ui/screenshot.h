#pragma once

#include <QString>

class QImage;
class QWidget;

namespace tolvex::test {

// Draws `widget` (a whole window or any part of it) into a PNG named `name`.png in the
// screenshots folder beside the test program (build/tests/screenshots/), creating the folder,
// and returns the file's path. Works under the offscreen platform. `scale` draws at that many
// device pixels per logical pixel, to check that artwork stays sharp on a dense screen.
QString saveScreenshot(QWidget* widget, const QString& name, double scale = 1);

// Writes `picture` as `name`.png into the same folder and returns the file's path; `name` may
// name a subfolder, which is made.
QString saveScreenshot(const QImage& picture, const QString& name);

}  // namespace tolvex::test
