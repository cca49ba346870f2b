#pragma once

#include <functional>
#include <optional>

#include <QRgb>
#include <QString>

class QAbstractButton;
class QWidget;

namespace tolvex {

// The pill button of the dialogs: 40 high, fully rounded, at least 88 wide, white text at 15 on
// `color` (the toolkit's standard green when none is given), lifted by a faint shadow. A tap
// calls `onTap`.
QAbstractButton* buildCycleBtn(const QString& text, std::function<void()> onTap,
                               std::optional<QRgb> color = std::nullopt, QWidget* parent = nullptr);

}  // namespace tolvex
