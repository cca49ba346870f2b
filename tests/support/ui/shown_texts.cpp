/*
 * Gathers every text a widget tree shows, so tests can check them. Painted texts are caught by
 * rendering each visible widget alone onto TextKeepingDevice, whose engine draws nothing and
 * records each text item. Collector reuses one device, draining it after each render, and adds
 * property texts such as tooltips, accessible names, field and action texts and every string role
 * of an item view's model. describeWidget names where each text was found.
 */
#include "support/ui/shown_texts.h"

#include <climits>
#include <utility>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPainter>
#include <QTextDocument>
#include <QWidget>

#include "generated/intl/messages_all.h"
#include "ui/widget/elided_text.h"

namespace tolvex::test {
namespace {

// A paint engine that draws nothing and keeps the text of every text item painted on it. It
// claims every feature, so no painter emulates one by turning the texts into paths.
class TextKeepingEngine : public QPaintEngine {
public:
    TextKeepingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
    }
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    // Records the item's text in painting order; every other draw call is dropped, so nothing is
    // rasterised.
    void drawTextItem(const QPointF&, const QTextItem& item) override {
        texts.push_back(item.text());
    }
    Type type() const override { return QPaintEngine::User; }

    QStringList texts;
};

// A device as large as any window, with the metrics of the widget it paints, so the texts are
// laid out (and cut with an ellipsis) as on the screen.
class TextKeepingDevice : public QPaintDevice {
public:
    explicit TextKeepingDevice(const QWidget* like) : _like(like) {}

    QPaintEngine* paintEngine() const override { return &_engine; }
    // Swaps in an empty list, so the next render on the same device starts with no texts left from
    // the previous widget.
    QStringList takeTexts() { return std::exchange(_engine.texts, {}); }

protected:
    // An 8000-pixel square leaves room for any window; its millimetre size follows from the
    // widget's logical DPI, e.g. at 96 DPI 8000 * 254 / 960 = 2116 mm.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
            case PdmHeight:
                return 8000;
            case PdmWidthMM:
            case PdmHeightMM:
                return 8000 * 254 / (10 * _like->logicalDpiX());
            case PdmNumColors:
                return INT_MAX;
            case PdmDepth:
                return 32;
            case PdmDpiX:
                return _like->logicalDpiX();
            case PdmDpiY:
                return _like->logicalDpiY();
            case PdmPhysicalDpiX:
                return _like->physicalDpiX();
            case PdmPhysicalDpiY:
                return _like->physicalDpiY();
            case PdmDevicePixelRatio:
                // Rounded because metric returns int, so a ratio of 1.5 reports 2; the scaled
                // variant keeps fractions by multiplying first.
                return qRound(_like->devicePixelRatio());
            case PdmDevicePixelRatioScaled:
                return qRound(_like->devicePixelRatio() * devicePixelRatioFScale());
        }
        return 0;
    }

private:
    const QWidget* _like;
    mutable TextKeepingEngine _engine;
};

class Collector {
public:
    // One device serves every visit; its texts are taken right after each render, so each belongs
    // to the widget just painted.
    explicit Collector(QWidget* root) : _device(root) {}

    void visit(QWidget* widget) {
        const QString where = describeWidget(widget);
        const auto add = [&](const QString& text, const char* what) {
            // Empty or whitespace-only texts are dropped; kept ones read like "QLabel title
            // (tooltip)".
            if (!text.trimmed().isEmpty()) {
                _texts.push_back(
                    {text, where + QStringLiteral(" (") + QLatin1String(what) + QLatin1Char(')')});
            }
        };
        // Alone, without its children: they are visited themselves.
        widget->render(&_device, QPoint(), QRegion(), QWidget::RenderFlags());
        for (const QString& painted : _device.takeTexts()) {
            add(painted, "painted");
        }
        if (widget->isWindow()) {
            add(widget->windowTitle(), "window title");
        }
        add(widget->toolTip(), "tooltip");
        add(widget->statusTip(), "status tip");
        add(widget->whatsThis(), "what's this");
        add(widget->accessibleName(), "accessible name");
        add(widget->accessibleDescription(), "accessible description");
        // A label's text may be HTML, so it is reduced to plain text before it is reported.
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            add(plain(label->text(), label->textFormat()), "text");
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            add(button->text(), "text");
        } else if (const auto* field = qobject_cast<const QLineEdit*>(widget)) {
            add(field->text(), "text");
            add(field->placeholderText(), "placeholder");
        } else if (const auto* line = qobject_cast<const ElidedText*>(widget)) {
            add(line->text(), "text");
        } else if (const auto* view = qobject_cast<const QAbstractItemView*>(widget)) {
            if (view->model() != nullptr) {
                visitLines(*view->model(), QModelIndex(), add);
            }
        }
        for (const QAction* action : widget->actions()) {
            add(action->text(), "action");
            if (action->toolTip() != action->text()) {
                add(action->toolTip(), "action tooltip");
            }
        }
    }

    std::vector<ShownText> take() { return std::move(_texts); }

private:
    // With RichText, or AutoText that Qt::mightBeRichText judges rich, the HTML goes through
    // QTextDocument, so "<b>Save</b> now" becomes "Save now"; other text returns unchanged.
    static QString plain(const QString& text, Qt::TextFormat format) {
        if (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text))) {
            QTextDocument document;
            document.setHtml(text);
            return document.toPlainText();
        }
        return text;
    }

    // Every text of every line, the models' own roles included.
    template <typename Add>
    static void visitLines(const QAbstractItemModel& model, const QModelIndex& parent,
                           const Add& add) {
        // Walks the model rather than the view, so rows under collapsed parents are read too; each
        // cell recurses into its own children.
        for (int row = 0; row < model.rowCount(parent); ++row) {
            for (int column = 0; column < model.columnCount(parent); ++column) {
                const QModelIndex index = model.index(row, column, parent);
                // Roles 0 through Qt::UserRole + 32 (256 + 32 = 288) are tried; only QString
                // values count.
                for (int role = 0; role <= Qt::UserRole + 32; ++role) {
                    const QVariant value = model.data(index, role);
                    if (value.typeId() == QMetaType::QString) {
                        add(value.toString(), "line");
                    }
                }
                visitLines(model, index, add);
            }
        }
    }

    TextKeepingDevice _device;
    std::vector<ShownText> _texts;
};

}  // namespace

// Prefers the widget's own name unless it starts with "qt_"; otherwise it climbs to the nearest
// such named ancestor, e.g. an unnamed QLineEdit inside QWidget "loginForm" reads "QLineEdit in
// QWidget loginForm".
QString describeWidget(const QWidget* widget) {
    // Qt names the parts it makes itself ("qt_scrollarea_viewport"); those say little alone.
    const auto ours = [](const QWidget* w) {
        return !w->objectName().isEmpty() && !w->objectName().startsWith(u"qt_");
    };
    const auto named = [](const QWidget* w) {
        const QString name = QString::fromLatin1(w->metaObject()->className());
        return w->objectName().isEmpty() ? name : name + QLatin1Char(' ') + w->objectName();
    };
    if (ours(widget)) {
        return named(widget);
    }
    for (const QWidget* above = widget->parentWidget(); above != nullptr;
         above = above->parentWidget()) {
        if (ours(above)) {
            return named(widget) + QStringLiteral(" in ") + named(above);
        }
    }
    return named(widget);
}

// A fresh device per call, so the list holds only this widget's texts.
QStringList paintedTexts(QWidget* widget) {
    TextKeepingDevice device(widget);
    widget->render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
    return device.takeTexts();
}

std::vector<ShownText> shownTexts(QWidget* root) {
    Collector collector(root);
    // Hidden widgets are skipped; findChildren returns all descendants, so one loop covers the
    // tree.
    if (root->isVisible()) {
        collector.visit(root);
    }
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (widget->isVisible()) {
            collector.visit(widget);
        }
    }
    return collector.take();
}

// Keyed by English text so a test can look up a shown string; when two keys share one English
// text, the later key replaces the earlier. A key the translation lacks counts too, since an empty
// optional differs.
QHash<QString, QString> englishTextsWordedOtherwiseIn(const QString& code) {
    const intl::MessageLookup* english = intl::_findExact(QStringLiteral("en"));
    const intl::MessageLookup* translated = intl::_findExact(code);
    QHash<QString, QString> texts;
    for (const QString& key : english->keys()) {
        const std::optional<QString> text = english->message(key, {});
        if (text && text != translated->message(key, {})) {
            texts.insert(*text, key);
        }
    }
    return texts;
}

}  // namespace tolvex::test
