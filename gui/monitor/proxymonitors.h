#pragma once

#include "gui/kit/autotarget.h"
#include "gui/lists/periodic.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

class ListViewWidgetPeriodicCommand;
class MonitorListWidget;
class QComboBox;
class QLabel;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
class SSHConnection;
class SSHTaskEnBlock;
class TIRUVOBase;

// The "Monitor" tab of one proxy: checks that the proxy is monitored, again 5 s after each
// answer, and shows its session table while it is, an explanation while it is not.
class DWMonitorSingleAppl : public QMainWindow, public Focusable
{
    Q_OBJECT

public:
    DWMonitorSingleAppl(TIRUVOBase *proxyItem, QWidget *parent, SSHConnection *connection,
                        const QString &monitorName, bool killAllowed);
    ~DWMonitorSingleAppl() override;

    // "uvo monitor -c ... NAME 2>&1", the name one word.
    static QString checkCommand(const QString &monitorName);

    void focusIn() override;
    void focusOut() override;

    MonitorListWidget *table() const;
    QLabel *message() const;
    QStackedWidget *pageStack() const;
    SSHTaskEnBlock *check() const;

public slots:
    void runCheckTask();
    void checkTaskDone(const QStringList &output, int exitCode);

private:
    QString monitorName;
    bool killAllowed;
    QPointer<SSHConnection> connection;
    QPointer<SSHTaskEnBlock> checkTask;
    QPointer<QTimer> checkTimer;
    QPointer<QStackedWidget> pages;
    QPointer<QWidget> messagePage;
    QPointer<QLabel> messageLabel;
    QPointer<MonitorListWidget> sessionTable;
    TIRUVOBase *proxyItem;
};

// The "Monitor" tab of the proxies group: the sessions of every proxy that writes into the
// monitor directory chosen from those the appliance lists.
class DWMonitorSystem : public QMainWindow, public Focusable, public AutoTargetActionProxy
{
    Q_OBJECT

public:
    DWMonitorSystem(TIRUVOBase *rootItem, QWidget *parent, SSHConnection *connection);
    ~DWMonitorSystem() override;

    static const QString listCommand;
    // The sessions of one directory, the directory one word.
    static QString sessionsCommand(const QString &directory);

    void focusIn() override;
    void focusOut() override;
    QObject *targetForAction(const QString &name) override;

    ListViewWidgetPeriodicCommand *table() const;
    QComboBox *directories() const;
    QLabel *message() const;
    QStackedWidget *pageStack() const;
    QWidget *listPageWidget() const;
    SSHTaskEnBlock *list() const;

public slots:
    void refreshList();
    void refreshListTaskDone(const QStringList &output, int exitCode);
    void comboChanged();

private:
    TIRUVOBase *rootItem;
    QPointer<SSHConnection> connection;
    QPointer<QStackedWidget> pages;
    QPointer<QWidget> messagePage;
    QPointer<QLabel> messageLabel;
    QPointer<QWidget> listPage;
    QPointer<QVBoxLayout> listLayout;
    QPointer<QComboBox> directoryCombo;
    QPointer<ListViewWidgetPeriodicCommand> sessionsTable;
    QPointer<SSHTaskEnBlock> listTask;
};
