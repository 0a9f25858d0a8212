// Entry of the client. Until the launcher exists it shows a placeholder window.
#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velkor GUI"));
    QLabel label(QStringLiteral("Velkor GUI"));
    label.setWindowTitle(QStringLiteral("Velkor GUI"));
    label.setMinimumSize(320, 120);
    label.setAlignment(Qt::AlignCenter);
    label.show();
    return app.exec();
}
