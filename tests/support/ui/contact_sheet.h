#pragma once

#include <utility>
#include <vector>

#include <QImage>
#include <QString>

namespace tolvex::test {

// Pictures of one screen in several languages side by side on one sheet, each under its
// language's code, so that a person sees at a glance where a translation does not fit.
class ContactSheet {
public:
    void add(const QString& label, const QImage& picture) {
        _pictures.emplace_back(label, picture);
    }
    bool empty() const { return _pictures.empty(); }

    // The pictures at full size in rows of `columns`, on a grey ground.
    QImage draw(int columns) const;

private:
    std::vector<std::pair<QString, QImage>> _pictures;
};

}  // namespace tolvex::test
