#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include "di/app_exit.h"

namespace tolvex {

class TolApp;

// Photographs the app for its demo, into a folder: the window once the main page shows its
// data (the node list is in and the node controller's steps have ended), then the page of each
// further sidebar entry, tapped as a user would, and the sidebar expanded. Then the app ends
// through exitApp. Each picture is what the window system shows of the window when it can say,
// else the window drawn by itself. Every file written is named on stdout.
class ScreenshotTour : public QObject {
    Q_OBJECT

public:
    ScreenshotTour(QString folder, EndProcess endProcess = {}, QObject* parent = nullptr);

    // Starts once `app` is ready.
    void follow(TolApp& app);

    // The files written so far.
    const QStringList& written() const { return _written; }

signals:
    void finished();

private:
    QCoro::Task<> tour(QPointer<TolApp> app);
    void save(TolApp& app, const QString& name);

    QString _folder;
    EndProcess _endProcess;
    QStringList _written;
};

}  // namespace tolvex
