#include "ui/widgets/share_sheet.h"

#include <memory>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QThreadPool>
#include <QUrl>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

#include "common/app_logger.h"
#include "common/async.h"
#include "common/navigation_root.h"
#include "common/off_loop.h"
#include "generated/l10n.h"
#include "ui/nav/root_navigator.h"

namespace tolvex {

ShareSheetWidget::ShareSheetWidget(const QString& filePath, const QObject* textContext,
                                   QWidget* window)
    : ModalSurface(window),
      _card(new QFrame(this)),
      _preview(new QLabel(_card)),
      _copyImage(new QPushButton(_card)),
      _revealFile(new QPushButton(_card)),
      _textContext(textContext) {
    setObjectName(QStringLiteral("shareSheet"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Heard as a dialog when it opens and takes the focus, named in retranslate.
    setAccessibleRole(QAccessible::Dialog);
    setAccessibleDescription(QFileInfo(filePath).fileName());
    _card->setObjectName(QStringLiteral("shareSheetCard"));
    _card->setFrameShape(QFrame::StyledPanel);
    _card->setBackgroundRole(QPalette::Base);
    _card->setAutoFillBackground(true);
    auto* fileName = new QLabel(QFileInfo(filePath).fileName(), _card);
    fileName->setObjectName(QStringLiteral("shareSheetFileName"));
    fileName->setTextFormat(Qt::PlainText);
    _preview->setObjectName(QStringLiteral("shareSheetPreview"));
    _preview->setAlignment(Qt::AlignCenter);
    _preview->hide();
    _copyImage->setObjectName(QStringLiteral("shareSheetCopyImage"));
    _copyImage->setEnabled(false);
    _revealFile->setObjectName(QStringLiteral("shareSheetRevealFile"));
    retranslate();

    auto* layout = new QVBoxLayout(_card);
    layout->addWidget(_preview);
    layout->addWidget(fileName);
    layout->addWidget(_copyImage);
    layout->addWidget(_revealFile);
    connect(_copyImage, &QAbstractButton::clicked, this, &ShareSheetWidget::copyImageRequested);
    connect(_revealFile, &QAbstractButton::clicked, this, &ShareSheetWidget::revealFileRequested);
}

void ShareSheetWidget::placeNear(const QRect& anchor) {
    _anchor = anchor;
    QRect placed(QPoint(), _card->sizeHint());
    placed.moveCenter(anchor.center());
    placed.moveLeft(qBound(0, placed.left(), width() - placed.width()));
    placed.moveTop(qBound(0, placed.top(), height() - placed.height()));
    _card->setGeometry(placed);
}

void ShareSheetWidget::setPreview(const QImage& preview) {
    _previewSettled = true;
    _copyImage->setEnabled(!preview.isNull());
    if (preview.isNull()) {
        return;
    }
    _preview->setPixmap(QPixmap::fromImage(preview));
    _preview->show();
    // The card has grown by the picture.
    _card->layout()->activate();
    placeNear(_anchor);
}

void ShareSheetWidget::retranslate() {
    if (const std::optional<S> texts = S::maybeOf(_textContext)) {
        setAccessibleName(texts->share());
        _copyImage->setText(texts->copyImage());
        _revealFile->setText(texts->showInFolder());
    }
}

void ShareSheetWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        placeNear(_anchor);
    }
    QWidget::changeEvent(event);
}

// The surface covers the window and follows its size; the card stays where it was placed, inside.
void ShareSheetWidget::resizeEvent(QResizeEvent* event) {
    ModalSurface::resizeEvent(event);
    placeNear(_anchor);
}

void ShareSheetWidget::back() {
    close();
}

void ShareSheetWidget::mousePressEvent(QMouseEvent* event) {
    ModalSurface::mousePressEvent(event);
    if (!_card->geometry().contains(event->position().toPoint())) {
        close();
    }
}

namespace share_sheet_ {
namespace {

using SharedFile = LinuxShareSheet::SharedFile;

// Read off the loop: a shared picture can be thousands of pixels wide. What is copied later
// are these bytes, not the file as it is by then: the referral page writes its set-up image to
// the same path.
QCoro::Task<SharedFile> readSharedFile(QString path, int pixels, qreal ratio) {
    return runOffLoop(QThreadPool::globalInstance(), [path, pixels, ratio] {
        SharedFile shared;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            shared.readError = file.errorString();
            return shared;
        }
        shared.bytes = file.readAll();
        QBuffer buffer(&shared.bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        if (size.isValid() && (size.width() > pixels || size.height() > pixels)) {
            reader.setScaledSize(size.scaled(pixels, pixels, Qt::KeepAspectRatio));
        }
        shared.format = reader.format();
        shared.preview = reader.read();
        shared.preview.setDevicePixelRatio(ratio);
        return shared;
    });
}

// The MIME type of an image format as Qt's readers name it ("png", "jpeg", "gif").
QString mimeTypeOfFormat(const QByteArray& format) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(
        QStringLiteral("image.") + QString::fromLatin1(format), QMimeDatabase::MatchExtension);
    return type.isValid() && type.name().startsWith(u"image/") ? type.name() : QString();
}

// What was read, with no picture where the bytes are none that can be copied as one; each
// problem logged.
SharedFile checked(const QString& path, SharedFile read) {
    if (!read.readError.isEmpty()) {
        AppLogger::warn(QStringLiteral("share sheet: %1 could not be read (%2)")
                            .arg(QFileInfo(path).fileName(), read.readError));
    } else if (read.preview.isNull() || mimeTypeOfFormat(read.format).isEmpty()) {
        AppLogger::warn(QStringLiteral("share sheet: %1 is not an image that can be copied")
                            .arg(QFileInfo(path).fileName()));
        read.preview = QImage();
    }
    return read;
}

// The bytes the sheet read, labelled by their own format, and where the file lies, for
// whoever pastes either.
QMimeData* fileImage(const QString& path, const SharedFile& shared) {
    auto* data = new QMimeData;
    if (const QString type = mimeTypeOfFormat(shared.format); !type.isEmpty()) {
        data->setData(type, shared.bytes);
    }
    data->setUrls({QUrl::fromLocalFile(path)});
    return data;
}

// The window that holds the root navigation whose context is `context`.
QWidget* windowOfContext(const QObject* context) {
    if (context == nullptr) {
        return nullptr;
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        for (const RootNavigator* navigator : window->findChildren<RootNavigator*>()) {
            if (navigator->context() == context) {
                return window;
            }
        }
    }
    return nullptr;
}

}  // namespace
}  // namespace share_sheet_

LinuxShareSheet::LinuxShareSheet(SystemOpener& opener) : _opener(opener) {}

void LinuxShareSheet::share(const QString& filePath, const QRect& anchor) {
    if (_sheet) {
        _sheet->close();
    }
    const QObject* context = NavigationRoot::context();
    QWidget* window = share_sheet_::windowOfContext(context);
    if (window == nullptr) {
        AppLogger::warn(QStringLiteral("share sheet: no window to show it in"));
        return;
    }
    // The sheet opens once the file is read, whole: opened first, it grew by the picture a
    // moment later. A share asked for meanwhile replaces this one.
    const int share = ++_shares;
    const qreal ratio = window->devicePixelRatioF();
    QCoro::connect(share_sheet_::readSharedFile(
                       filePath, static_cast<int>(ShareSheetWidget::kPreviewSide * ratio), ratio),
                   this, [this, share, filePath, context, window = QPointer<QWidget>(window),
                          anchor](share_sheet_::SharedFile read) {
                       if (share == _shares && window) {
                           open(filePath, share_sheet_::checked(filePath, std::move(read)), context,
                                window, anchor);
                       }
                   });
}

void LinuxShareSheet::open(const QString& filePath, const SharedFile& read, const QObject* context,
                           QWidget* window, const QRect& anchor) {
    auto* sheet = new ShareSheetWidget(filePath, context, window);
    // Kept for "Copy image", which copies these bytes whatever the path holds by then.
    auto shared = std::make_shared<SharedFile>(read);
    connect(sheet, &ShareSheetWidget::copyImageRequested, this, [sheet, filePath, shared] {
        QGuiApplication::clipboard()->setMimeData(share_sheet_::fileImage(filePath, *shared));
        sheet->close();
    });
    connect(sheet, &ShareSheetWidget::revealFileRequested, this, [this, sheet, filePath] {
        startDetached(_opener.openPath(QFileInfo(filePath).absolutePath()),
                      QStringLiteral("share sheet: revealing the shared file failed"));
        sheet->close();
    });
    sheet->setPreview(shared->preview);
    sheet->placeNear(anchor);
    sheet->show();
    sheet->raise();
    _sheet = sheet;
}

}  // namespace tolvex
