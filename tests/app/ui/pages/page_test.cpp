#include "ui/pages/page.h"

#include <memory>
#include <string>

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "ui/style/scale.h"

namespace tolvex {
namespace page_test_ {
namespace {

class CountingPage : public Page {
public:
    using Page::scheduleRefresh;

    // One letter per call, in order: t(exts), s(cale), r(efresh).
    std::string calls;
    int refreshes = 0;

protected:
    void retranslate() override { calls += 't'; }
    void applyScale() override { calls += 's'; }
    void refresh() override {
        calls += 'r';
        ++refreshes;
    }
};

TEST(PageTest, RequestsMadeBeforeTheRefreshRunsShareOne) {
    CountingPage page;
    page.ensurePolished();
    ASSERT_EQ(page.refreshes, 1) << "the first pass";
    page.scheduleRefresh();
    page.scheduleRefresh();
    page.scheduleRefresh();
    EXPECT_EQ(page.refreshes, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(page.refreshes, 2);
    // A request after that refresh gets one of its own.
    page.scheduleRefresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(page.refreshes, 3);
}

TEST(PageTest, ARefreshStillQueuedWhenThePageGoesNeverRuns) {
    auto page = std::make_unique<CountingPage>();
    page->scheduleRefresh();
    page.reset();
    // Would touch the deleted page if the queued call outlived it.
    QCoreApplication::processEvents();
}

TEST(PageTest, TheFirstPassRunsOnceShownAndEachChangeRedrawsThePage) {
    QWidget window;
    window.resize(static_cast<int>(Scale::kDesignWidth), 600);
    window.show();
    Scale::instance().watch(&window);
    auto* page = new CountingPage;
    page->setParent(&window);
    EXPECT_EQ(page->calls, "") << "the constructor is the page's; it is not built yet";

    page->show();
    EXPECT_EQ(page->calls, "tsr");
    page->hide();
    page->show();
    EXPECT_EQ(page->calls, "tsr");
    // One that stays hidden is current all the same from the next turn of the loop on.
    auto* hidden = new CountingPage;
    hidden->setParent(&window);
    QCoreApplication::processEvents();
    EXPECT_EQ(hidden->calls, "tsr");

    QEvent languageChange(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&window, &languageChange);
    EXPECT_EQ(page->calls, "tsrtr");

    window.resize(static_cast<int>(Scale::kDesignWidth / 2), 600);
    ASSERT_TRUE(test::waitUntil([&] { return page->calls == "tsrtrsr"; })) << page->calls;
    window.resize(static_cast<int>(Scale::kDesignWidth), 600);
    ASSERT_TRUE(test::waitUntil([&] { return page->calls == "tsrtrsrsr"; })) << page->calls;
}

}  // namespace
}  // namespace page_test_
}  // namespace tolvex
