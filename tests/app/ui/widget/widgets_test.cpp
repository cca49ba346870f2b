#include <QAbstractButton>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/widget/image_view.h"
#include "ui/widget/my_btn.h"

namespace tolvex {
namespace {

TEST(CycleButtonTest, ATapRunsTheActionAndAShortTextStillGetsTheFullPill) {
    int taps = 0;
    QAbstractButton* button = buildCycleBtn(QStringLiteral("Ok"), [&taps] { ++taps; });
    button->resize(button->sizeHint());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    EXPECT_GE(button->sizeHint().width(), 88);
    EXPECT_EQ(button->height(), 40);
    delete button;
}

class ImageViewTest : public ::testing::Test {
protected:
    QString write(const char* name, const QByteArray& bytes) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir folder;
};

TEST_F(ImageViewTest, AFittedPictureKeepsItsProportionsAndAMissingOneTakesNoHeight) {
    const QString wide = write("wide.svg",
                               "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='50'>"
                               "<rect width='200' height='50' fill='#25CE64'/></svg>");
    ImageView* fitted = ImageView::fittingWidth(wide, 100);
    EXPECT_EQ(fitted->size(), QSize(100, 25));

    ImageView* missing = ImageView::fittingWidth(folder.filePath(QStringLiteral("none.png")), 100);
    EXPECT_EQ(missing->size(), QSize(100, 0));
    delete fitted;
    delete missing;
}

}  // namespace
}  // namespace tolvex
