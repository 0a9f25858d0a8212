#pragma once
// The small modeless dialog of the editor window that lists the wizards, each behind an
// icon button that calls the window's wizard slot.

#include "ui_gcmlwizardoverview.h"

#include <QDialog>

class GCMLWidget;

class GCMLWizardOverview : public QDialog, public Ui_GCMLWizardOverview
{
    Q_OBJECT

public:
    explicit GCMLWizardOverview(GCMLWidget *editorWindow);

    GCMLWidget *editorWindow;
};
