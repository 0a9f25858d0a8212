#pragma once
// The launcher: a small window with a tray icon, one per desktop. It starts the
// program's other processes and unloads the SSH keys they loaded once no live process
// needs them.
#include "gui/kit/geom.h"
#include "ui_mainwindow.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QSystemTrayIcon>

class QMenu;
class QTimer;
class WindowMessageReceiver;

class MainWindow : public QMainWindow, public Geom, public Ui_MainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // False when the window could not take the launcher's title (another launcher runs).
    bool isListening() const;
    // Another launcher started at the same moment took the title: this one hands over.
    bool lostToAnotherLauncher() const;
    bool hasTrayIcon() const { return !trayIcon.isNull(); }

protected:
    void closeEvent(QCloseEvent *event) override;

public slots:
    void openLocalCml();
    void openLocalLog();
    void connectToFirewall();
    void exit();
    void about();
    void refreshQuickConnectMenu();
    void sysTrayIconActivated(QSystemTrayIcon::ActivationReason reason);
    void quickConnect();
    void showKeysInPageant();
    void refreshApplicationList();
    int autoUnloadKeysDelay();
    void autoUnloadKeyAfterTriggered(bool checked, bool ask);
    void autoUnloadKeyAfterTriggered(bool checked);
    void show_and_rise();

private:
    // The tray icon, where the desktop has a tray, and its menu: made once the window is up.
    void showTrayIcon();
    void buildTrayMenu();
    void keyUseMessage(quint32 kind, const QByteArray &bytes);
    void handleKeyUse(quint32 kind, const QString &text);
    void startChild(const QStringList &arguments);
    // Asks for a local file and opens it in a child started with the given option.
    void openLocalFile(const QString &caption, const QString &filter, const QString &option);

    QHash<QString, QString> applications; // "pid;exe" -> key file
    QHash<QString, int> keyUsage;
    QHash<QString, int> unloadOnIdle;
    QHash<QString, QElapsedTimer> idleSince;

    QPointer<QSystemTrayIcon> trayIcon;
    QPointer<QMenu> trayMenu;
    QPointer<QTimer> refreshTimer;
    QPointer<QMenu> quickConnectMenu;
    QPointer<QAction> autoUnloadAction;
    WindowMessageReceiver *receiver = nullptr;

    // The agent is waited for with the event loop running: messages that come meanwhile
    // wait until the bookkeeping is consistent again.
    bool busy = false;
    bool closing = false;
    QList<std::pair<quint32, QString>> deferred;
};
