#pragma once

class QWidget;

namespace tolvex::test {

// Every named widget under `root` that is shown has the room its text needs, and none reaches
// past the sides of `window`: a label on one line is as wide as its text, a wrapping label as
// high as its text at its width, a button as wide as it asks to be. Lines that cut their text
// with an ellipsis by design (`ElidedText`, which is no label) may be narrower. Failures name
// the widget.
void expectNothingCutOff(const QWidget* root, const QWidget* window);

}  // namespace tolvex::test
