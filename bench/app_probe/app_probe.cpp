// A probe that bench/app_bench preloads into the Tolvex executable (LD_PRELOAD), so that the
// figures come from the product as shipped: nothing of it is built into the app. It samples the
// process, live QObjects included, with the road test's ProcessResources (counting from before
// the application is made), watches the events the application delivers
// (an event filter on the application sees them all and changes none), and writes what it saw
// as lines to the file named by TOLVEX_PROBE_OUT, each with the wall-clock time in
// microseconds since the epoch, the clock the driver takes the process's start from:
//
//   frame <us> <cpu> <class> <title>    the first frame of a window reached the display, and
//                                       the CPU time in microseconds the process (all its
//                                       threads) had used by then
//   nodes <us> <cpu> <rows>             the node list's first frame that shows lines
//   language <input> <begun> <relabelled> <frame> <widgets> <pages>
//                                       a language switch: the last mouse press or release
//                                       before it, the first LanguageChange, the end of the
//                                       relabelling, its first frame, how many widgets were
//                                       told, and the names of the pages among them (objectName
//                                       ending in Page or Navigator, comma-separated)
//   sample <tag> <fds> <threads> <rss KiB> <qobjects>
//   where <name> <x> <y> | where <name> none
//
// The last two answer commands, one a line, read from the FIFO named by TOLVEX_PROBE_IN:
// "sample <tag>" and "where <objectName>" (the global centre of the visible widget of that
// name, for X input). The probe holds two descriptors (the FIFO and the output) and two
// QObjects (itself and the FIFO's notifier), which the samples include.
#include <cstdlib>
#include <ctime>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QByteArray>
#include <QEvent>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QWidget>

#include "road/process_resources.h"

// Qt's hook for debugging tools on the application's construction (declared in its private
// qhooks_p.h, exported by Qt Core; its place is QHooks::Startup).
extern quintptr Q_CORE_EXPORT qtHookData[];

namespace {

constexpr int kStartupHook = 5;

// Microseconds: a millisecond clock is too coarse for a language switch.
qint64 wallUs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

// Beside the wall-clock time: on a loaded machine a start waits for the processor as well.
QByteArray timesNow() {
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return QByteArray::number(wallUs()) + ' ' +
           QByteArray::number(qint64(used.tv_sec) * 1'000'000 + used.tv_nsec / 1000);
}

class AppProbe : public QObject {
public:
    AppProbe(int out, int in) : _out(out), _commands(in, QSocketNotifier::Read, this) {
        connect(&_commands, &QSocketNotifier::activated, this, &AppProbe::readCommands);
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
                if (event->spontaneous() && receiver->isWidgetType()) {
                    _lastInput = wallUs();
                }
                break;
            case QEvent::LanguageChange:
                if (receiver->isWidgetType()) {
                    languageChange(receiver);
                }
                break;
            case QEvent::Paint:
                if (receiver->isWidgetType()) {
                    paint(static_cast<QWidget*>(receiver));
                }
                break;
            default:
                break;
        }
        return false;
    }

private:
    // A frame is on its way to the display once the paint that makes it has been flushed, which
    // the repaint does before the loop takes its next event.
    void afterThisTurn(std::function<void()> then) {
        QMetaObject::invokeMethod(this, std::move(then), Qt::QueuedConnection);
    }

    void paint(QWidget* widget) {
        if (!_framed && widget->isWindow()) {
            _framed = true;
            const QByteArray window = QByteArray(widget->metaObject()->className()) + ' ' +
                                      widget->windowTitle().toUtf8();
            afterThisTurn([this, window] { write("frame " + timesNow() + ' ' + window); });
        }
        if (!_nodesShown && widget->parentWidget() != nullptr &&
            widget->parentWidget()->objectName() == QLatin1String("nodeList")) {
            auto* view = qobject_cast<QAbstractItemView*>(widget->parentWidget());
            if (view != nullptr && view->model() != nullptr && view->model()->rowCount() > 0) {
                _nodesShown = true;
                const int rows = view->model()->rowCount();
                afterThisTurn([this, rows] {
                    write("nodes " + timesNow() + ' ' + QByteArray::number(rows));
                });
            }
        }
        if (_switch.relabelled != 0 && !_switch.painted) {
            _switch.painted = true;
            afterThisTurn([this] {
                const Switch& s = _switch;
                write("language " + QByteArray::number(s.input) + ' ' +
                      QByteArray::number(s.begun) + ' ' + QByteArray::number(s.relabelled) + ' ' +
                      QByteArray::number(wallUs()) + ' ' + QByteArray::number(s.widgets) + ' ' +
                      s.pages.join(QLatin1Char(',')).toUtf8());
                _switch = {};
            });
        }
    }

    // The shell sends the event to every window at once, so the switch is over when the loop
    // takes its next event.
    void languageChange(const QObject* widget) {
        if (_switch.begun == 0) {
            _switch = {.input = _lastInput, .begun = wallUs()};
            afterThisTurn([this] { _switch.relabelled = wallUs(); });
        }
        ++_switch.widgets;
        const QString name = widget->objectName();
        if (name.endsWith(QLatin1String("Page")) || name.endsWith(QLatin1String("Navigator"))) {
            _switch.pages.append(name);
        }
    }

    void readCommands() {
        char chunk[512];
        const ssize_t got = ::read(int(_commands.socket()), chunk, sizeof chunk);
        if (got <= 0) {
            return;
        }
        _pending.append(chunk, got);
        for (qsizetype end = _pending.indexOf('\n'); end >= 0; end = _pending.indexOf('\n')) {
            const QByteArray line = _pending.left(end).trimmed();
            _pending.remove(0, end + 1);
            answer(line);
        }
    }

    void answer(const QByteArray& line) {
        const qsizetype space = line.indexOf(' ');
        const QByteArray verb = line.left(space);
        const QByteArray argument = space < 0 ? QByteArray() : line.mid(space + 1);
        if (verb == "sample") {
            const auto held = tolvex::test::ProcessResources::sample();
            write("sample " + argument + ' ' + QByteArray::number(held.descriptors) + ' ' +
                  QByteArray::number(held.threads) + ' ' + QByteArray::number(held.residentKiB) +
                  ' ' + QByteArray::number(held.qobjects.value_or(-1)));
        } else if (verb == "where") {
            write("where " + argument + ' ' + whereIs(QString::fromUtf8(argument)));
        } else {
            write("unknown command " + line);
        }
    }

    static QByteArray whereIs(const QString& name) {
        for (QWidget* widget : QApplication::allWidgets()) {
            if (widget->objectName() == name && widget->isVisible()) {
                const QPoint centre = widget->mapToGlobal(widget->rect().center());
                return QByteArray::number(centre.x()) + ' ' + QByteArray::number(centre.y());
            }
        }
        return "none";
    }

    void write(const QByteArray& line) {
        const QByteArray whole = line + '\n';
        if (::write(_out, whole.constData(), size_t(whole.size())) < 0) {
            // Nothing to report it to: the driver times out on the missing line.
        }
    }

    struct Switch {
        qint64 input = 0;
        qint64 begun = 0;
        qint64 relabelled = 0;
        int widgets = 0;
        QStringList pages;
        bool painted = false;
    };

    int _out;
    QSocketNotifier _commands;
    QByteArray _pending;
    qint64 _lastInput = 0;
    bool _framed = false;
    bool _nodesShown = false;
    Switch _switch;
};

void applicationStarted() {
    const QByteArray outPath = qgetenv("TOLVEX_PROBE_OUT");
    const QByteArray inPath = qgetenv("TOLVEX_PROBE_IN");
    // Read and write, so that the FIFO never reads as ended between two of the driver's writes.
    const int in = ::open(inPath.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    const int out = ::open(outPath.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (in < 0 || out < 0) {
        std::abort();  // the driver's own set-up is broken; better no run than a silent one
    }
    auto* probe = new AppProbe(out, in);
    probe->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(probe);
}

// Before the application exists, so that every QObject of the app is counted.
__attribute__((constructor)) void installHooks() {
    tolvex::test::ProcessResources::countQObjects();
    qtHookData[kStartupHook] = reinterpret_cast<quintptr>(&applicationStarted);
}

}  // namespace
