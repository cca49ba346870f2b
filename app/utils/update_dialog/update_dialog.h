#pragma once

#include <functional>
#include <memory>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "controller/ui_shell.h"

namespace tolvex {

class ModalOverlay;
class RootNavigator;

// The update dialog's content: the header picture, a white panel with the title, the release
// text and the confirm button, and, unless the update is forced, a close mark below the panel.
// Its look is fixed (250 wide, not scaled). The texts come from the backend and are shown as
// plain text. `closeName` names the close mark for assistive technology.
class UpdateWidget : public QWidget {
    Q_OBJECT

public:
    UpdateWidget(const UpdatePromptRequest& request, const QString& closeName,
                 std::function<void()> onClose, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildPanel(const UpdatePromptRequest& request);
    QWidget* buildCloseMark(const QString& name);

    std::function<void()> _onConfirm;
    std::function<void()> _onClose;
    QWidget* _panel = nullptr;
};

// Holds one update dialog on the root navigation: shows it at most once at a time and closes it
// on request. Neither a tap beside the dialog nor the back action closes it; only dismiss does
// (from the close mark or from the owner).
class UpdateDialog final : public UpdatePrompt, public std::enable_shared_from_this<UpdateDialog> {
public:
    // Makes the holder, starts showing its dialog and hands it back. With no navigator the
    // dialog never shows.
    static std::shared_ptr<UpdateDialog> showUpdate(RootNavigator* context, QString title,
                                                    QString content, QString headerImage,
                                                    bool forced, QString confirmText,
                                                    std::function<void()> onConfirm);

    // True when this call opened the dialog; false when it is showing already or there is no
    // navigator to show it on.
    QCoro::Task<bool> show() override;
    // True when this call closed the dialog; false when it was not showing.
    QCoro::Task<bool> dismiss() override;

    bool isShowing() const { return _dialog != nullptr; }

private:
    UpdateDialog(RootNavigator* context, UpdatePromptRequest request);
    bool open();
    bool close();

    QPointer<RootNavigator> _context;
    UpdatePromptRequest _request;
    // The dialog while it is on screen. It also goes when the navigator closes it for its own
    // reasons (a pop of the whole root navigation), and then the holder no longer counts it as
    // showing.
    QPointer<ModalOverlay> _dialog;
};

}  // namespace tolvex
