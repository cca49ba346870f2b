#pragma once

#include "ui/nav/modal_surface.h"

namespace tolvex {

// A spinner on a light shade over the whole window. While it is shown, nothing below it can be
// clicked or typed into.
class LoadingToast : public ModalSurface {
    Q_OBJECT

public:
    explicit LoadingToast(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tolvex
