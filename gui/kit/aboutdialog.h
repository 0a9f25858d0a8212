/*
 * Declares the about dialog, whose widgets belong to it by parentage.
 */
#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLabel;

class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    AboutDialog();

    QLabel *label_3;
    QLabel *label_2;
    QLabel *version;
    QDialogButtonBox *buttonBox;
};
