#pragma once

#include "controller/split_list_controller.h"

namespace tolvex {

// The website editor's list: the host names that the mode's connections send their own way
// (AppData::bypassSiteList for mode 1, routeSiteList otherwise).
class AddWebsiteController : public SplitListController {
    Q_OBJECT

public:
    AddWebsiteController();

    // Puts the trimmed text first when it is a host name (an internationalised one counts by its
    // ASCII form) that the list does not hold yet, in any letter case; otherwise a toast says
    // why and nothing changes. Entries stored earlier are compared trimmed and kept as they are.
    // True when the website went in, so the editor knows whether to keep the text for the user
    // to correct.
    bool addWeb(const QString& text);
    // Takes out the first entry equal to `text`.
    void remove(const QString& text);

    // A host name, and nothing that could end a core rule's field or name a page: no scheme,
    // path, port, comma, blank or line break.
    static bool isWebsite(const QString& trimmed);
};

}  // namespace tolvex
