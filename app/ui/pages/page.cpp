#include "ui/pages/page.h"

namespace tolvex {

Page::Page(QWidget* parent) : QWidget(parent) {}

}  // namespace tolvex
