#pragma once

#include <optional>

#include <QObject>
#include <QString>

namespace tolvex {

// Finds the privileged helper's installer package and hands it to the system's opener, whose
// installer takes over; the app installs nothing itself. One open at a time: a request while
// the opener still runs is ignored, so repeated taps do not start the installer twice.
//
// Owned by the settings page; for the event loop's thread only.
class HelperInstaller : public QObject {
    Q_OBJECT

public:
    // The same name on every build; this Linux build ships no such package.
    static inline const QString kPackageName = QStringLiteral("tolvex-helper.pkg");

    explicit HelperInstaller(QObject* parent = nullptr);

    // The application bundle's Resources folder: "Resources" beside the folder that holds the
    // running executable (links resolved).
    static QString macResourcesPath();

    // The package in the signed bundle when it is there, else a copy in the runtime folder
    // (which other programs of the user can write to, so it only stands in for a missing one);
    // none when neither holds it.
    static std::optional<QString> findPackage(const QString& resourcesPath,
                                              const QString& runtimeDir);

    bool isOpening() const { return _opening; }

    // Opens the package found for this app (the toast `installerNotFound` when there is none)
    // and signals finished() once the opener has ended. A failure to start the opener is logged
    // and signals nothing. Does nothing while an earlier open still runs.
    void open();

signals:
    // The installer was handed over, or found missing: the helper's state may have changed.
    void finished();

private:
    bool _opening = false;
};

}  // namespace tolvex
