#pragma once

class QWidget;

namespace tolvex::test {

// Every named widget under `root` that is shown has the room its text needs, and none reaches
// past the sides of `window`: a label on one line is as wide as its text, a wrapping label as
// high as its text at its width, a button as wide as it asks to be, and no widget paints a text
// cut with an ellipsis (a field's hint, a sidebar label) that its own text does not hold. Lines
// that cut their text by design may: `ElidedText`, which is no label, and the lines of a list,
// whose texts come from outside. Failures name the widget.
void expectNothingCutOff(const QWidget* root, const QWidget* window);

}  // namespace tolvex::test
