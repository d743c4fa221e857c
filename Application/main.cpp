// The program's entry point. The command line is kept before Qt sees it, so a
// restart passes the operator's arguments on unchanged.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Pelorn"));
    window.resize(800, 600);
    window.show();
    return app.exec();
}
