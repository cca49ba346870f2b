#pragma once

#include <QWidget>

#include "ui/widget/leading_label.h"

namespace tolvex {

// A caption above a group of settings rows: grey, 100 units high.
class SettingSection : public LeadingLabel {
    Q_OBJECT

public:
    explicit SettingSection(QWidget* parent = nullptr);
};

// The hairline between settings rows: 2 units of black at 5 %.
class SettingDivider : public QWidget {
    Q_OBJECT

public:
    explicit SettingDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tolvex
