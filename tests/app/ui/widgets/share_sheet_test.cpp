#include "ui/widgets/share_sheet.h"

#include <functional>
#include <optional>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include "common/navigation_root.h"
#include "generated/localization_scope.h"
#include "support/controllers/fake_platform.h"
#include "support/ui/accessible_tree.h"
#include "ui/nav/root_navigator.h"
#include "ui/nav/window_layers.h"

namespace tolvex {
namespace share_sheet_test_ {
namespace {

class ShareSheetTest : public ::testing::Test {
protected:
    // The window as the app builds it: the layers of the root navigation, whose context is the
    // localisation scope.
    void SetUp() override {
        _scope.setLocale(AppLocale(QStringLiteral("en")));
        _window.resize(500, 700);
        _window.move(100, 50);
        _window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&_window));
        NavigationRoot::setContextProvider([this] { return _window.navigator().context(); });

        _image = QImage(40, 40, QImage::Format_RGB32);
        _image.fill(QColor(0xFF25CE64));
        ASSERT_TRUE(_image.save(_imagePath, "PNG"));
    }
    void TearDown() override { NavigationRoot::setContextProvider({}); }

    // The sheets still there once closed ones are deleted, as the event loop would by now.
    QList<ShareSheetWidget*> sheets() const {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return _window.findChildren<ShareSheetWidget*>();
    }
    ShareSheetWidget* sheet() const { return sheets().value(0); }
    QPushButton* button(const char* name) const {
        return sheet()->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    // Shares `path` and waits until its sheet is open: it opens once it has read the file.
    ::testing::AssertionResult open(const QString& path, const QRect& at) {
        _shareSheet.share(path, at);
        if (!QTest::qWaitFor([this] { return sheet() != nullptr; })) {
            return ::testing::AssertionFailure() << "no sheet opened";
        }
        return ::testing::AssertionSuccess();
    }
    // The rectangle the referral page anchors to: two thirds of the window's width.
    QRect anchor() const { return QRect(0, 0, _window.width() * 2 / 3, _window.height()); }

    test::FakePlatform _platform;
    LinuxShareSheet _shareSheet{Platform::systemOpener()};
    LocalizationScope _scope;
    WindowLayers _window{&_scope};
    QTemporaryDir _dir;
    QString _imagePath = _dir.filePath(QStringLiteral("Tolvex_QR.png"));
    QImage _image;
};

TEST_F(ShareSheetTest, TheSheetOpensAtTheAnchorInsideTheWindow) {
    for (const QRect& anchor : {anchor(), QRect(480, 690, 40, 40)}) {
        ASSERT_TRUE(open(_imagePath, anchor));
        EXPECT_TRUE(sheet()->isVisible());
        const QRect card = sheet()->card()->geometry();
        EXPECT_TRUE(_window.rect().contains(card));
        if (_window.rect().contains(anchor)) {
            EXPECT_LE((card.center() - anchor.center()).manhattanLength(), 2);
        }
    }
}

TEST_F(ShareSheetTest, AClickBesideTheCardOrEscClosesIt) {
    ASSERT_TRUE(open(_imagePath, anchor()));
    QTest::mouseClick(sheet(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(sheet(), nullptr);

    ASSERT_TRUE(open(_imagePath, anchor()));
    QTest::keyClick(sheet(), Qt::Key_Escape);
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_TRUE(_platform.record().openedPaths.empty());
}

// Tab went on from the sheet to the controls of the page behind it, where Space pressed them and
// Esc no longer closed the sheet. It goes round the sheet's own controls, and once the sheet
// has closed the focus is back on the button that opened it.
TEST_F(ShareSheetTest, TabStaysOnTheSheetAndItsCloseGivesTheFocusBack) {
    auto* page = new QWidget;
    auto* share = new QPushButton(QStringLiteral("Share"), page);
    _window.navigator().setRoot(page);
    QCoreApplication::processEvents();
    _window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&_window));
    share->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(open(_imagePath, anchor()));

    for (int step = 0; step < 4; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus == sheet() || sheet()->isAncestorOf(focus))
            << "Tab left the sheet for " << focus->metaObject()->className();
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), share);
}

TEST_F(ShareSheetTest, ItShowsThePictureAtItsOwnSizeAndCopiesTheFileAsItIs) {
    // A file larger than the sheet shows it.
    _image = QImage(1000, 500, QImage::Format_RGB32);
    _image.fill(QColor(0xFF25CE64));
    ASSERT_TRUE(_image.save(_imagePath, "PNG"));
    ASSERT_TRUE(open(_imagePath, anchor()));
    const QPixmap preview =
        sheet()->findChild<QLabel*>(QStringLiteral("shareSheetPreview"))->pixmap();
    EXPECT_EQ(preview.size() / preview.devicePixelRatio(),
              QSize(ShareSheetWidget::kPreviewSide, ShareSheetWidget::kPreviewSide / 2));
    EXPECT_EQ(preview.toImage().pixelColor(4, 4), QColor(0xFF25CE64));
    EXPECT_TRUE(_window.rect().contains(sheet()->card()->geometry()));

    QTest::mouseClick(button("shareSheetCopyImage"), Qt::LeftButton);
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    QFile file(_imagePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied->data(QStringLiteral("image/png")), file.readAll());
    EXPECT_EQ(copied->urls(), QList<QUrl>{QUrl::fromLocalFile(_imagePath)});
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_TRUE(_platform.record().openedPaths.empty());
}

// What is copied is what the sheet read and shows: the referral page writes its set-up image to
// the same path while the sheet may be open. The bytes are labelled by their own format.
TEST_F(ShareSheetTest, CopyImageCopiesTheBytesTheSheetReadLabelledByTheirFormat) {
    struct Case {
        const char* format;
        const char* mimeType;
    };
    for (const Case& c :
         {Case{"PNG", "image/png"}, Case{"JPEG", "image/jpeg"}, Case{"BMP", "image/bmp"}}) {
        SCOPED_TRACE(c.format);
        const QString path = _dir.filePath(QStringLiteral("shared.") + QLatin1String(c.format));
        ASSERT_TRUE(_image.save(path, c.format));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray shown = file.readAll();
        file.close();
        ASSERT_TRUE(open(path, anchor()));

        QImage later(60, 60, QImage::Format_RGB32);
        later.fill(Qt::blue);
        ASSERT_TRUE(later.save(path, "PNG"));
        QTest::mouseClick(button("shareSheetCopyImage"), Qt::LeftButton);
        const QMimeData* copied = QApplication::clipboard()->mimeData();
        ASSERT_NE(copied, nullptr);
        const QStringList images = copied->formats().filter(QStringLiteral("image/"));
        EXPECT_EQ(images, QStringList{QString::fromLatin1(c.mimeType)});
        EXPECT_EQ(copied->data(QString::fromLatin1(c.mimeType)), shown);
        EXPECT_EQ(copied->urls(), QList<QUrl>{QUrl::fromLocalFile(path)});
    }
}

TEST_F(ShareSheetTest, RevealOpensTheFilesFolderAndCloses) {
    ASSERT_TRUE(open(_imagePath, anchor()));
    QTest::mouseClick(button("shareSheetRevealFile"), Qt::LeftButton);

    EXPECT_EQ(_platform.record().openedPaths, std::vector<QString>{_dir.path()});
    EXPECT_EQ(sheet(), nullptr);
}

TEST_F(ShareSheetTest, AFileThatIsNoImageCanOnlyBeRevealed) {
    const QString text = _dir.filePath(QStringLiteral("notes.txt"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an image");
    file.close();

    ASSERT_TRUE(open(text, anchor()));
    EXPECT_FALSE(button("shareSheetCopyImage")->isEnabled());
    EXPECT_TRUE(button("shareSheetRevealFile")->isEnabled());
}

// When it opens it takes the focus, and a screen reader hears a dialog named in the interface
// language, with the file's name; as a plain surface it was announced as nothing.
TEST_F(ShareSheetTest, TheSheetAndItsActionsSpeakTheInterfaceLanguageAndFollowItsChange) {
    _window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&_window));
    _scope.setLocale(AppLocale(QStringLiteral("de")));
    ASSERT_TRUE(open(_imagePath, anchor()));
    EXPECT_EQ(button("shareSheetCopyImage")->text(), QStringLiteral("Bild kopieren"));
    EXPECT_EQ(button("shareSheetRevealFile")->text(), QStringLiteral("Im Ordner anzeigen"));
    EXPECT_TRUE(test::announcedAs(_window, QAccessible::Dialog, QStringLiteral("Teilen")));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(sheet())->text(QAccessible::Description),
              QStringLiteral("Tolvex_QR.png"));

    _scope.setLocale(AppLocale(QStringLiteral("en")));
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&_window, &change);
    EXPECT_EQ(button("shareSheetCopyImage")->text(), QStringLiteral("Copy image"));
    EXPECT_EQ(button("shareSheetRevealFile")->text(), QStringLiteral("Show in folder"));
    EXPECT_TRUE(test::announcedAs(_window, QAccessible::Dialog, QStringLiteral("Share")));
}

// It opened at once, as a small empty card, and grew by the picture a moment later: it opens
// once it has read the file, whole, and does not change afterwards.
TEST_F(ShareSheetTest, TheSheetOpensOnceWithItsPicture) {
    struct Opened {
        bool pictureShown = false;
        bool copyEnabled = false;
        QRect card;
    };
    std::optional<Opened> first;
    // What the sheet looks like at the moment it is shown.
    class ShowWatch : public QObject {
    public:
        explicit ShowWatch(std::function<void(ShareSheetWidget*)> seen) : _seen(std::move(seen)) {}

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Show) {
                if (auto* shown = qobject_cast<ShareSheetWidget*>(watched)) {
                    _seen(shown);
                }
            }
            return false;
        }

    private:
        std::function<void(ShareSheetWidget*)> _seen;
    } watch([&first](ShareSheetWidget* shown) {
        if (!first) {
            first = Opened{
                shown->findChild<QLabel*>(QStringLiteral("shareSheetPreview"))->isVisibleTo(shown),
                shown->findChild<QPushButton*>(QStringLiteral("shareSheetCopyImage"))->isEnabled(),
                shown->card()->geometry()};
        }
    });
    qApp->installEventFilter(&watch);
    ASSERT_TRUE(open(_imagePath, anchor()));
    qApp->removeEventFilter(&watch);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->pictureShown);
    EXPECT_TRUE(first->copyEnabled);
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet()->card()->geometry(), first->card);
}

TEST_F(ShareSheetTest, SharingAgainReplacesTheOpenSheetAndOneOnItsWay) {
    ASSERT_TRUE(open(_imagePath, anchor()));
    ASSERT_TRUE(open(_imagePath, anchor()));
    EXPECT_EQ(sheets().size(), 1);

    // Two shares before the first sheet has read its file: only the latest opens.
    sheet()->close();
    _shareSheet.share(_imagePath, anchor());
    ASSERT_TRUE(open(_imagePath, anchor()));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(sheets().size(), 1);
    EXPECT_TRUE(sheet()->isVisible());
}

TEST_F(ShareSheetTest, WithoutAWindowNothingIsShown) {
    NavigationRoot::setContextProvider([] { return nullptr; });
    _shareSheet.share(_imagePath, anchor());
    EXPECT_TRUE(sheets().isEmpty());

    // A context that no root navigation answers with has no window either.
    LocalizationScope elsewhere;
    NavigationRoot::setContextProvider([&elsewhere] { return &elsewhere; });
    _shareSheet.share(_imagePath, anchor());
    EXPECT_TRUE(sheets().isEmpty());
}

}  // namespace
}  // namespace share_sheet_test_
}  // namespace tolvex
