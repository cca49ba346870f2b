// The least a Qt Widgets program like the app holds and takes to start on this machine: one
// frameless 500 x 700 window with a list of 200 text lines, nothing else. bench/app_bench runs
// it on the same display and in the same way as the app, so that the app's figures can be read
// against what Qt itself costs. The list is named as the app's node list, so that the probe
// reports its first frame with lines the same way.
#include <QApplication>
#include <QListView>
#include <QStringList>
#include <QStringListModel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QStringList lines;
    for (int i = 1; i <= 200; ++i) {
        lines.append(QStringLiteral("Line %1").arg(i));
    }
    QStringListModel model(lines);
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setFixedSize(500, 700);
    auto* list = new QListView(&window);
    list->setObjectName(QStringLiteral("nodeList"));
    list->setModel(&model);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(list);
    window.show();
    return application.exec();
}
