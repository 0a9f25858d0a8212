#pragma once

#include "gui/kit/ownedloop.h"

#include <QDialog>
#include <QMessageBox>

class QAbstractButton;
class QCheckBox;
class QDialogButtonBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;

// A confirmation box the user may tell not to ask again, for the session (mode 1)
// or for good in the settings (mode 2), under a key the caller gives.
class ZEVMessageBox : public QDialog
{
    Q_OBJECT
public:
    ZEVMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                  QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
                  int rememberMode);

    bool doNotShowAgain() const;

    static QMessageBox::StandardButton message(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                               const QString &text, QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton, const QString &key,
                                               QMessageBox::StandardButtons rememberButtons, int rememberMode);
    static QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton, const QString &key,
                                                   QMessageBox::StandardButtons rememberButtons, int rememberMode);
    static QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton, const QString &key,
                                               QMessageBox::StandardButtons rememberButtons, int rememberMode);
    static QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton, const QString &key,
                                                QMessageBox::StandardButtons rememberButtons, int rememberMode);
    static QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton, const QString &key,
                                                QMessageBox::StandardButtons rememberButtons, int rememberMode);

public slots:
    void buttonClicked(QAbstractButton *button);

private:
    QLabel *iconLabel;
    QLabel *textLabel;
    QGridLayout *gridLayout;
    QHBoxLayout *rowLayout;
    QDialogButtonBox *buttonBox;
    QCheckBox *cbDoNotShowAgain;
};

class MessageBox : public QMessageBox
{
    Q_OBJECT
public:
    static QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                               QMessageBox::StandardButtons buttons = Ok,
                                               QMessageBox::StandardButton defaultButton = NoButton);
};

// A warning whose text may hold what the appliance or a tool printed: shown as plain text, in
// a box owned as execOwned's are.
void plainWarning(QWidget *parent, const QString &title, const QString &text);

// The standard boxes for a text that is the client's own rich text, whatever it takes from
// outside escaped in it; any other box shows its text as plain text.
class RichMessageBox : public StandardBoxes<RichMessageBox>
{
public:
    static QMessageBox::StandardButton show(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                            const QString &text, QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton);
};
