#include "gui/admin/tabwindows.h"

#include "gui/monitor/proxymonitors.h"
#include "gui/status/pslistwidget.h"

#include <QLabel>
#include <QVBoxLayout>

NotInThisBuildPage::NotInThisBuildPage(const QString &what, const QString &subject, QWidget *parent)
    : QWidget(parent), what(what), subject(subject)
{
    setObjectName(what);
    auto *layout = new QVBoxLayout(this);
    // The subject is the appliance's name for the component: plain text, never markup.
    auto *note = new QLabel(this);
    note->setTextFormat(Qt::PlainText);
    note->setText(QStringLiteral("The %1 of %2 is not available in this build of Velkor GUI.").arg(what, subject));
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch(1);
}

QWidget *createProcessListPage(TIRUVOBase *item, const SSHConnectionParameters &parameters, const QString &name,
                               int periodSeconds, bool rootUser, QWidget *parent)
{
    return new PSListWidget(item, parameters, name, periodSeconds, rootUser, parent);
}

QWidget *createSingleProxyMonitorPage(TIRUVOBase *item, QWidget *parent, SSHConnection *connection, const QString &name,
                                      bool rootUser)
{
    return new DWMonitorSingleAppl(item, parent, connection, name, rootUser);
}

QWidget *createGraphsPage(TIRUVOBase *, QWidget *parent, const SSHConnectionParameters &, RRDManager *,
                          const QList<int> &families, const QString &objectName)
{
    auto *page = new NotInThisBuildPage(QStringLiteral("graph window"), objectName, parent);
    page->families = families;
    return page;
}
