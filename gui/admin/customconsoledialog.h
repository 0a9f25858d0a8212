#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

// The add and edit dialog of a custom console: its title, its command without the wait
// wrapper, and whether the console waits for Enter after the command.
class CustomConsoleDialog : public QDialog
{
    Q_OBJECT

public:
    CustomConsoleDialog(QWidget *parent, const QString &title, const QString &command);

    QString title() const;
    // The command as it runs: wrapped when the box is set.
    QString command() const;

    QLineEdit *titleEdit;
    QLineEdit *commandEdit;
    QCheckBox *waitForEnter;
};
