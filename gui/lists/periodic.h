#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QProcess>

#include <QTextBrowser>

#include "gui/kit/findbox.h"
#include "gui/transport/sshconnection.h"

class FindBox;
class QAction;
class QTextBrowser;
class QTimer;
class RUVOWidget;
class SSHTaskEnBlock;
class TIRUVOBase;

// The two activation hooks of a window that can be a tab page or stand alone.
class Focusable
{
public:
    virtual ~Focusable() = default;
    virtual void focusIn() { active = true; }
    virtual void focusOut() { active = false; }
    bool active = false;
};

// A detached window that watches the appliance: its own connection, opened on activation
// and closed 5 s after it was left, a red look when that connection died, and the
// standard toolbar (frequency, start/stop, snapshot).
class DWPeriodic : public QMainWindow, public Focusable
{
    Q_OBJECT
    Q_PROPERTY(bool startStopIsEnabled READ isStartStopEnabled)
    Q_PROPERTY(bool startStop READ isStartStop WRITE setStartStop)
    Q_PROPERTY(bool frequencyIsEnabled READ isFrequencyEnabled)
    Q_PROPERTY(int frequencyLoBound READ frequencyLoBound)
    Q_PROPERTY(int frequencyHiBound READ frequencyHiBound)
    Q_PROPERTY(QString frequencySuffix READ frequencySuffix)
    Q_PROPERTY(int frequency READ getFrequency WRITE setFrequency)
    Q_PROPERTY(bool snapshotIsEnabled READ isSnapshotEnabled)

public:
    DWPeriodic(TIRUVOBase *item, bool useTearOffAction, int frequency, bool ownConnection,
               const SSHConnectionParameters &parameters, QWidget *owner);
    ~DWPeriodic() override;

    void focusIn() override;
    void focusOut() override;
    virtual void createToolBar(const QString &title, const QList<QObject *> &items);
    static QList<QObject *> periodicToolBarItems(QObject *owner);
    static QAction *lastStartStopAction;
    // The idle delay before the connection closes; tests shorten it.
    static int idleMilliseconds;

    SSHConnection *currentConnection() const { return connection; }
    QTimer *idleTimerObject() const { return idleTimer; }
    TIRUVOBase *ownerItem() const { return item; }

signals:
    void connected();

public slots:
    virtual void frequencyChanged(int value);
    virtual void startStop(bool on);
    virtual void tearOff() = 0;
    virtual bool isStartStopEnabled() { return true; }
    virtual void setStartStop(bool on) { startStop(on); }
    virtual bool isStartStop() { return running; }
    virtual bool isFrequencyEnabled() { return running; }
    virtual int frequencyLoBound() { return 1; }
    virtual int frequencyHiBound() { return 100; }
    virtual QString frequencySuffix() { return QStringLiteral("s"); }
    virtual void setFrequency(int value) { frequencyChanged(value); }
    virtual int getFrequency() { return frequency; }
    virtual void disconnectConnectionToFW();
    virtual void connectionDied(int exitCode, QProcess::ExitStatus status);
    virtual bool isSnapshotEnabled() { return false; }
    virtual void snapshot() {}

protected:
    void closeEvent(QCloseEvent *event) override;
    // A session of the window's own that died is opened anew, whose connected() runs the
    // task; true when so, and the run waits for it.
    bool reopenDeadConnection();

    QAction *tearOffAction = nullptr;
    bool running;
    int frequency;
    bool useTearOffAction;
    RUVOWidget *administrationWindow = nullptr;
    TIRUVOBase *item;
    QPointer<SSHConnection> connection;
    QTimer *idleTimer = nullptr;
    bool ownConnection;
    SSHConnectionParameters parameters;
};

// Adds a single-shot refresh timer: the next run starts one period after the last ended.
class DWPeriodicTimered : public DWPeriodic
{
    Q_OBJECT

public:
    DWPeriodicTimered(TIRUVOBase *item, bool useTearOffAction, bool carriedFlag, int frequency, bool ownConnection,
                      const SSHConnectionParameters &parameters, QWidget *owner, int unitSeconds);

    virtual void restartTimer();
    QTimer *refreshTimerObject() const { return refreshTimer; }

public slots:
    virtual void runTask() {}
    void frequencyChanged(int value) override;
    void startStop(bool on) override;
    // The next period tries again: a window nobody activates (torn off) reconnects so.
    void connectionDied(int exitCode, QProcess::ExitStatus status) override;

protected:
    QTimer *refreshTimer = nullptr;
    bool carriedFlag;
    int unitSeconds;
};

// Runs one remote command every period and shows its output as preformatted text.
class DWPeriodicCommand : public DWPeriodicTimered
{
    Q_OBJECT
    Q_PROPERTY(bool findIsEnabled READ isFindEnabled)
    Q_PROPERTY(bool findNextIsEnabled READ isFindNextEnabled)
    Q_PROPERTY(bool findPrevIsEnabled READ isFindPrevEnabled)

public:
    DWPeriodicCommand(TIRUVOBase *item, const QString &command, const QString &title,
                      const SSHConnectionParameters &parameters, bool carriedFlag, bool useTearOffAction,
                      int frequency, QWidget *owner, bool createView, bool escapeHtml);
    ~DWPeriodicCommand() override;

    void focusIn() override;
    QTextBrowser *textView() const { return view; }
    FindBox *findWindow() const { return findBox; }

public slots:
    void runTask() override;
    virtual void taskDone(const QStringList &output, int code);
    void tearOff() override;
    bool isFrequencyEnabled() override;
    bool isStartStopEnabled() override;
    bool isSnapshotEnabled() override { return true; }
    void snapshot() override;
    virtual bool isFindEnabled();
    virtual bool isFindNextEnabled();
    virtual bool isFindPrevEnabled();
    virtual void find();
    virtual void findNext(bool skipCurrent, bool backwards);
    void findNext(bool skipCurrent) { findNext(skipCurrent, false); }
    void findNext() { findNext(true, false); }
    virtual void findPrev() { findNext(true, true); }

private:
    QPointer<QTextBrowser> view;
    QString command;
    QString title;
    SSHTaskEnBlock *task;
    bool escapeHtml;
    QStringList headings;
    QPointer<FindBox> findBox;
};
