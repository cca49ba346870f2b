#pragma once

#include <QImage>
#include <QList>
#include <QString>

namespace tolvex::test {

// Whether any pixel of the image can be seen (is not fully transparent).
bool hasVisiblePixels(const QImage& image);

// A page of drawings for a person to look at: each drawing as it shows at 1x and at 2x, once on
// the light page colour and once on the dark sidebar colour, with its name under it.
class ContactSheet {
public:
    // `at1x` and `at2x` are the same drawing for screens of device pixel ratio 1 and 2.
    void add(const QString& name, const QImage& at1x, const QImage& at2x);
    // Written under the tests' build folder; the path, or an empty text when it failed.
    QString save(const QString& fileName) const;

private:
    struct Entry {
        QString name;
        QImage at1x;
        QImage at2x;
    };
    QList<Entry> _entries;
};

}  // namespace tolvex::test
