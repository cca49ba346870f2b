#include "ui/pages/page.h"

#include <memory>

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "ui/style/scale.h"

namespace tolvex {
namespace {

class CountingPage : public Page {
public:
    using Page::scheduleRefresh;

    int texts = 0;
    int scales = 0;
    int refreshes = 0;

protected:
    void retranslate() override { ++texts; }
    void applyScale() override { ++scales; }
    void refresh() override { ++refreshes; }
};

TEST(PageTest, RequestsMadeBeforeTheRefreshRunsShareOne) {
    CountingPage page;
    page.scheduleRefresh();
    page.scheduleRefresh();
    page.scheduleRefresh();
    EXPECT_EQ(page.refreshes, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(page.refreshes, 1);
    // A request after that refresh gets one of its own.
    page.scheduleRefresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(page.refreshes, 2);
}

TEST(PageTest, ARefreshStillQueuedWhenThePageGoesNeverRuns) {
    auto page = std::make_unique<CountingPage>();
    page->scheduleRefresh();
    page.reset();
    // Would touch the deleted page if the queued call outlived it.
    QCoreApplication::processEvents();
}

TEST(PageTest, ALanguageChangeRelabelsAndAScaleChangeResizes) {
    QWidget window;
    window.resize(static_cast<int>(Scale::kDesignWidth), 600);
    window.show();
    Scale::instance().watch(&window);
    auto* page = new CountingPage;
    page->setParent(&window);

    QEvent languageChange(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&window, &languageChange);
    EXPECT_EQ(page->texts, 1);
    EXPECT_EQ(page->scales, 0);

    window.resize(static_cast<int>(Scale::kDesignWidth / 2), 600);
    ASSERT_TRUE(test::waitUntil([&] { return page->scales == 1; }));
    window.resize(static_cast<int>(Scale::kDesignWidth), 600);
    ASSERT_TRUE(test::waitUntil([&] { return page->scales == 2; }));
    EXPECT_EQ(page->texts, 1);
    EXPECT_EQ(page->refreshes, 0);
}

}  // namespace
}  // namespace tolvex
