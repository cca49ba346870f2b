#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include "platform/platform.h"
#include "ui/nav/modal_surface.h"

class QAbstractButton;
class QFrame;
class QLabel;

namespace tolvex {

// The small sheet that stands in for the system's share sheet: a card with the shared file's
// picture and name, "Copy image" and "Show in folder", over the whole window. A click beside the
// card or Esc closes it. As any layer over the window that takes input, it keeps Tab among its
// own controls and gives the focus back when it closes: Tab went on to the page behind it, where
// Space pressed the controls and Esc no longer closed the sheet. It draws and forwards;
// LinuxShareSheet acts. Its labels are the texts of `textContext` (the root navigation's
// context) and follow a change of language.
class ShareSheetWidget : public ModalSurface {
    Q_OBJECT

public:
    // The longest side of the picture, in points.
    static constexpr int kPreviewSide = 160;

    // "Copy image" waits for the picture: only a file that reads as one can be copied as one.
    ShareSheetWidget(const QString& filePath, const QObject* textContext, QWidget* window);

    // The file's picture, read at the sheet's size; a null one says the file is no image.
    void setPreview(const QImage& preview);
    bool previewSettled() const { return _previewSettled; }

    // Centres the card on `anchor` (in the window's coordinates), inside the window.
    void placeNear(const QRect& anchor);
    QFrame* card() const { return _card; }

signals:
    void copyImageRequested();
    void revealFileRequested();

protected:
    void back() override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void retranslate();

    QFrame* _card;
    QLabel* _preview;
    QAbstractButton* _copyImage;
    QAbstractButton* _revealFile;
    QPointer<const QObject> _textContext;
    QRect _anchor;
    bool _previewSettled = false;
};

// The share sheet of this build, shown in the window that holds the root navigation whose
// context is the engine's navigation root (with no such window there is nothing to show it in,
// which is logged). The file is read once, off the loop, and its picture decoded at the sheet's
// size: a shared picture can be thousands of pixels wide. "Copy image" puts those bytes,
// labelled by the image format the reader found in them, and the file's location on the
// clipboard, whatever has been written to the path since; its folder is revealed through the
// system opener. One sheet
// at a time: sharing again replaces an open sheet. A QObject so that a sheet left open after
// the service has gone no longer reaches it.
class LinuxShareSheet final : public QObject, public ShareSheet {
    Q_OBJECT

public:
    // The file as the sheet offers it: its bytes, read once, their picture fitted into the
    // sheet's size (never enlarged) and the image format the reader found in them; a null
    // picture when they are no image.
    struct SharedFile {
        QByteArray bytes;
        QImage preview;
        QByteArray format;
        // Why the file could not be read; empty when it was.
        QString readError;
    };

    // `opener` must outlive the sheet; both sit in one PlatformServices.
    explicit LinuxShareSheet(SystemOpener& opener);

    // `anchor` is in the window's coordinates. The sheet opens once the file is read.
    void share(const QString& filePath, const QRect& anchor) override;

private:
    void open(const QString& filePath, const SharedFile& read, const QObject* context,
              QWidget* window, const QRect& anchor);

    SystemOpener& _opener;
    QPointer<ShareSheetWidget> _sheet;
    // Counts the shares asked for: only the latest one's sheet opens.
    int _shares = 0;
};

}  // namespace tolvex
