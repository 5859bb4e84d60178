// Not a baseline but a yardstick for the start-up benchmark: the bare window of
// BareWindow.cpp with one line of text in it, i.e. what any window that draws text pays for
// font initialisation (fontconfig's configuration, the font database, one font file).

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Label");
    window.resize(900, 680);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel("Tests 0  Run 0  Failures 0  Errors 0"));
    window.show();
    return app.exec();
}
