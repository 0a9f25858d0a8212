#pragma once

// The statistics browser: the reports the appliance keeps under /data/statistics/, by
// kind and date, shown in a web view over the window's own connection.

#include "gui/monitor/webdocumentwindow.h"
#include "gui/transport/changeform.h"
#include "gui/transport/sshconnection.h"

#include "ui_statbrowser.h"

#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QStringList>

class RUVOWidget;

class StatBrowser : public WebDocumentWindow, public Ui_StatBrowser
{
    Q_OBJECT

public:
    StatBrowser(const SSHConnectionParameters &parameters, RUVOWidget *parent);
    ~StatBrowser() override;

    // The command whose output the tree is built from.
    static QString listCommand();
    // "Generate today": the report generator, given the date of the following day as the
    // appliance's date command prints it.
    static ChangeForm generateTodayForm();

private slots:
    void connected();
    void connectionError(QString message);
    void gotList(QStringList output, int retCode);
    void on_webView_titleChanged(QString title);
    void fillHistoryMenu();
    void historyNavigate();
    void generateTodayStats();

protected:
    bool &historyClearedOnce() override;

private:
    QPointer<RUVOWidget> owner;
    QPointer<SSHTaskEnBlock> listTask;
    // Today's generation while it runs.
    QPointer<ChangingCommand> generation;
    QPointer<QMenu> backMenu;
    QPointer<QMenu> forwardMenu;
    // Tree path (/kind/date/file.html) of every node of the current tree.
    QMap<QString, QTreeWidgetItem *> itemMap;
};
