// A bare Qt window, the yardstick of the program's start-up: it shows one window and
// then listens on the local socket named on its command line, as the launcher does.
#include <QApplication>
#include <QLocalServer>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.show();
    QLocalServer server;
    if (argc < 2 || !server.listen(QString::fromLocal8Bit(argv[1])))
        return 1;
    return app.exec();
}
