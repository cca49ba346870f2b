#pragma once

#include <vector>

#include <QObject>
#include <QPointer>

#include "ui/nav/modal_overlay.h"

class QWidget;

namespace tolvex {

class LocalizationScope;

// The app's root navigation: the root page (the main page) at the bottom and a stack of dialogs
// above it, all inside the window. Its context is the app's localisation scope, which is what
// the engine's NavigationRoot hands out.
class RootNavigator : public QObject {
    Q_OBJECT

public:
    // `host` holds the root page and the dialogs; dialogs stay below `ceiling` (the toast layer)
    // when one is given.
    RootNavigator(QWidget* host, LocalizationScope* scope, QWidget* ceiling = nullptr);

    QObject* context() const;

    // Replaces the whole navigation: every dialog closes and `page` becomes the root page.
    void setRoot(QWidget* page);
    QWidget* root() const { return _root; }

    // Opens `content` as the top dialog; the navigator owns it from here.
    ModalOverlay* showModal(QWidget* content, ModalOptions options);

    int dialogCount() const { return static_cast<int>(_dialogs.size()); }
    ModalOverlay* topDialog() const;

    // Closes the top dialog whatever its options; false when no dialog is open.
    bool popIfCan();
    // The back action: closes the top dialog unless it refuses pops.
    bool maybePop();
    // Closes this dialog wherever it is in the stack; false when it is not open.
    bool close(ModalOverlay* dialog);

private:
    QWidget* _host;
    QPointer<LocalizationScope> _scope;
    QPointer<QWidget> _ceiling;
    QPointer<QWidget> _root;
    std::vector<ModalOverlay*> _dialogs;
};

}  // namespace tolvex
