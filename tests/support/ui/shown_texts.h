#pragma once

#include <vector>

#include <QHash>
#include <QString>
#include <QStringList>

class QWidget;

namespace tolvex::test {

// One text a person sees or hears, and where: the widget's class and name, with its nearest
// named ancestor when it has no name of its own, and what of it holds the text.
struct ShownText {
    QString text;
    QString where;
};

// Every text of `root` and its shown descendants: what each paints (caught by painting it
// alone onto a device that keeps the texts, so a delegate's or a custom widget's own texts
// count), a label's, a button's and a field's text and placeholder, the tooltip, status tip and
// What's This, a window's title, the accessible name and description, the texts of an item
// view's model in every line (collapsed ones too), and of a widget's actions (menus).
std::vector<ShownText> shownTexts(QWidget* root);

// The texts `widget` paints itself, without its children's, as they are laid out on the screen
// (a text cut with an ellipsis is painted cut).
QStringList paintedTexts(QWidget* widget);

// The widget as failures name it: its class and object name, with the nearest named ancestor
// when it has none.
QString describeWidget(const QWidget* widget);

// The English table texts that the interface language `code` ("de") words otherwise, each with
// its key: what a screen in that language must not show.
QHash<QString, QString> englishTextsWordedOtherwiseIn(const QString& code);

}  // namespace tolvex::test
