#pragma once

#include <functional>

#include <QString>

class QWidget;

namespace tolvex {

// A page factory for a page that is not built yet: its page says so, and nothing else.
std::function<QWidget*(QWidget* parent)> placeholderPage(QString pageName);

}  // namespace tolvex
