// Entry of the client. Until the launcher exists it shows a placeholder window.
#include <QApplication>
#include <QLabel>

#include "runtime/qt/hooks_qt.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The configuration library takes its regular expressions and service names from Qt.
    zev_install_qt_hooks();
    QApplication::setApplicationName(QStringLiteral("Velkor GUI"));
    QLabel label(QStringLiteral("Velkor GUI"));
    label.setWindowTitle(QStringLiteral("Velkor GUI"));
    label.setMinimumSize(320, 120);
    label.setAlignment(Qt::AlignCenter);
    label.show();
    return app.exec();
}
