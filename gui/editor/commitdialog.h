#pragma once

#include "gui/kit/geom.h"

#include <QDialog>
#include <QString>

#include <functional>

struct cml_node;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

class Ui_CommitConfigurationDialog
{
public:
    void setupUi(QDialog *dialog);

    QGroupBox *cbSave;
    QTreeWidget *tvSave;
    QPushButton *btnDiff;
    QPushButton *btnRCS;
    QCheckBox *cbGenerate;
    QGroupBox *cbApply;
    QTreeWidget *tvApply;
    QLabel *label;
    QComboBox *cbSynchronization;
    QCheckBox *chbSaveDefault;
    QTextBrowser *log;
    QPushButton *btnCommit;
    QPushButton *cancelButton;
};

// What will be written back to the appliance (the configuration and the changed shared
// files) and the choices for the rest of the commit. The commit itself runs inside.
class CommitConfigurationDialog : public QDialog, public Geom, public Ui_CommitConfigurationDialog
{
    Q_OBJECT

public:
    // systemName: the system the editor is connected to, empty when not known.
    CommitConfigurationDialog(cml_node *rootNode, const QString &configPath, QWidget *parent,
                              const QString &systemName, bool notInSync);
    ~CommitConfigurationDialog() override;

    // The procedure commit() runs; without one the dialog says that it cannot commit.
    using Procedure = std::function<void(CommitConfigurationDialog *)>;
    static void installProcedure(Procedure procedure);

    QTreeWidgetItem *currentFileItem();

    cml_node *rootNode;
    QString configPath;
    QString systemName;
    bool commitRunning = false;
    bool abortRequested = false;
    bool notInSync;
    // Set by the procedure once the configuration is on the appliance; the editor window
    // clears its modified flag only then.
    bool committed = false;
    // Set when the client's end by a signal came while the commit ran: a step of it may
    // still run on the appliance, under the lock.
    bool cutBySignal = false;

    // Marks the shared-file sections of the appliance path in the tree as changed now.
    void stampSharedFile(const QString &path);

public slots:
    void generateToggled(bool on);
    void applyToggled(bool on);
    void commit();
    void showDiff(QTreeWidgetItem *item, int column);
    void showDiff();
    void showRCS(QTreeWidgetItem *item, int column);
    void showRCS();
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
};
