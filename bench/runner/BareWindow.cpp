// The baseline of the start-up benchmark: a bare Qt Widgets program with one empty window.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Bare");
    window.resize(900, 680);
    window.show();
    return app.exec();
}
