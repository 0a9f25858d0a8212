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

    // Both as the console gets them (letters with marks composed as the appliance's set has them).
    QString title() const;
    // The command as it runs: wrapped when the box is set.
    QString command() const;

    // Each field reaches the appliance: one with a character its set lacks is refused here.
    void accept() override;

    QLineEdit *titleEdit;
    QLineEdit *commandEdit;
    QCheckBox *waitForEnter;
};
