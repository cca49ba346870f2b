// The Tolvex app: the window, the tray and the connection engine on one event loop.
#include <QCommandLineParser>

#include "ui/shell/guarded_application.h"
#include "ui/shell/start_up.h"

int main(int argc, char** argv) {
    tolvex::GuardedApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption shots(
        QStringLiteral("shots"),
        QStringLiteral("Photograph the window and each sidebar page into <folder>, then exit."),
        QStringLiteral("folder"));
    parser.addOption(shots);
    parser.process(app);

    tolvex::prepareProcess();
    tolvex::StartUp startUp({.shotsFolder = parser.value(shots)});
    startUp.begin();
    const int code = QCoreApplication::exec();
    startUp.end();
    return code;
}
