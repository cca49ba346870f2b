#pragma once

class QScrollArea;

namespace tolvex {

// Makes `area` what holds controls rather than a control of its own: no Tab stop (the wheel
// and its bar still scroll it), and when the keyboard moves the focus onto a widget inside it
// (Tab from outside the area included, which the area itself never hears of), the area
// scrolls that widget into view.
void followKeyboardFocus(QScrollArea* area);

}  // namespace tolvex
