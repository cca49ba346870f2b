/*
 * Checks where HelperInstaller::findPackage looks for the helper package. A copy in the bundle's
 * Resources folder wins over the one in the runtime folder, the runtime copy is used when only it
 * exists, and nothing is found when neither has it. PackageFolders lays out both folders in one
 * temporary folder, which is removed with the object.
 */
#include "controller/helper_installer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/qt_printers.h"

namespace tolvex {
namespace {

// A bundle's Resources folder and a runtime folder side by side, each with or without the
// package.
class PackageFolders {
public:
    // Both folders are always created, so cases differ only in whether the package file exists.
    PackageFolders(bool inBundle, bool inRuntime) {
        QDir(_root.path()).mkpath(QStringLiteral("Resources"));
        QDir(_root.path()).mkpath(QStringLiteral("runtime"));
        if (inBundle) {
            touch(resources());
        }
        if (inRuntime) {
            touch(runtime());
        }
    }
    QString resources() const { return _root.filePath(QStringLiteral("Resources")); }
    QString runtime() const { return _root.filePath(QStringLiteral("runtime")); }
    QString packageIn(const QString& folder) const {
        return QDir(folder).filePath(HelperInstaller::kPackageName);
    }

private:
    // Opening for writing creates an empty file. A failed ASSERT here returns from touch only, and
    // the constructor carries on.
    void touch(const QString& folder) {
        QFile file(packageIn(folder));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QTemporaryDir _root;
};

TEST(HelperInstallerTest, TheBundlesPackageComesBeforeTheRuntimeFoldersCopy) {
    struct Case {
        bool inBundle;
        bool inRuntime;
        const char* found;  // "bundle", "runtime" or none
    };
    const Case cases[] = {{true, true, "bundle"},
                          {true, false, "bundle"},
                          {false, true, "runtime"},
                          {false, false, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inBundle << c.inRuntime);
        const PackageFolders folders(c.inBundle, c.inRuntime);
        const std::optional<QString> found =
            HelperInstaller::findPackage(folders.resources(), folders.runtime());
        if (c.found == nullptr) {
            EXPECT_FALSE(found.has_value());
            continue;
        }
        ASSERT_TRUE(found.has_value());
        // `c.found` is a C string, so it is compared as a string_view; `==` on the bare pointers
        // would compare addresses.
        EXPECT_EQ(*found,
                  folders.packageIn(std::string_view(c.found) == "bundle" ? folders.resources()
                                                                          : folders.runtime()));
    }
}

}  // namespace
}  // namespace tolvex
