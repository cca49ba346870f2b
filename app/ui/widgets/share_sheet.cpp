#include "ui/widgets/share_sheet.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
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
    : QWidget(window),
      _card(new QFrame(this)),
      _preview(new QLabel(_card)),
      _copyImage(new QPushButton(_card)),
      _revealFile(new QPushButton(_card)),
      _textContext(textContext) {
    setObjectName(QStringLiteral("shareSheet"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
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

    // Covers the window, following its size, so that a click anywhere beside the card lands here.
    window->installEventFilter(this);
    setGeometry(window->rect());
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

bool ShareSheetWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        placeNear(_anchor);
    }
    return QWidget::eventFilter(watched, event);
}

void ShareSheetWidget::mousePressEvent(QMouseEvent* event) {
    if (!_card->geometry().contains(event->position().toPoint())) {
        close();
    }
}

void ShareSheetWidget::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace share_sheet_ {
namespace {

// The picture of the file at `path`, fitted into `pixels` x `pixels` and never enlarged, read
// off the loop; null when the file is no image.
QCoro::Task<QImage> readPreview(QString path, int pixels, qreal ratio) {
    return runOffLoop(QThreadPool::globalInstance(), [path, pixels, ratio] {
        QImageReader reader(path);
        const QSize size = reader.size();
        if (size.isValid() && (size.width() > pixels || size.height() > pixels)) {
            reader.setScaledSize(size.scaled(pixels, pixels, Qt::KeepAspectRatio));
        }
        QImage picture = reader.read();
        picture.setDevicePixelRatio(ratio);
        return picture;
    });
}

// The file's own bytes as a PNG image, and where it lies, for whoever pastes either.
QMimeData* fileImage(const QString& path) {
    auto* data = new QMimeData;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        data->setData(QStringLiteral("image/png"), file.readAll());
    } else {
        AppLogger::warn(QStringLiteral("share sheet: %1 could not be read (%2)")
                            .arg(QFileInfo(path).fileName(), file.errorString()));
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
    auto* sheet = new ShareSheetWidget(filePath, context, window);
    connect(sheet, &ShareSheetWidget::copyImageRequested, this, [sheet, filePath] {
        QGuiApplication::clipboard()->setMimeData(share_sheet_::fileImage(filePath));
        sheet->close();
    });
    connect(sheet, &ShareSheetWidget::revealFileRequested, this, [this, sheet, filePath] {
        startDetached(_opener.openPath(QFileInfo(filePath).absolutePath()),
                      QStringLiteral("share sheet: revealing the shared file failed"));
        sheet->close();
    });
    sheet->placeNear(anchor);
    sheet->show();
    sheet->raise();
    sheet->setFocus();
    _sheet = sheet;
    const qreal ratio = window->devicePixelRatioF();
    QCoro::connect(share_sheet_::readPreview(
                       filePath, static_cast<int>(ShareSheetWidget::kPreviewSide * ratio), ratio),
                   sheet, [sheet, filePath](const QImage& preview) {
                       if (preview.isNull()) {
                           AppLogger::warn(
                               QStringLiteral("share sheet: %1 is not an image that can be copied")
                                   .arg(QFileInfo(filePath).fileName()));
                       }
                       sheet->setPreview(preview);
                   });
}

}  // namespace tolvex
