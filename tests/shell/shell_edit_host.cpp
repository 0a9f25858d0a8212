// The program's entry, as shell_host, showing a local log (-l), which once running opens an
// administration window on the appliance at 127.0.0.1:VELKOR_TEST_APPLIANCE_PORT and, once
// it is connected, the editor on the appliance's configuration through the window's own
// slot. Every box is answered Yes (Ok where it has no Yes); "locked" is printed once the
// editor shows the configuration's tree and holds its lock. With VELKOR_TEST_COMMIT set it
// then commits a change through the window's action, the generation left out; with
// VELKOR_TEST_GENERATE set too, generated (no system applied). "locked" waits for the
// opening's own steps (its questions included) to have returned. With VELKOR_TEST_ABORT set
// the client then raises SIGABRT itself, as abort() does for a failed assertion (no core
// file); unlike abort(), raise() goes on when a handler returns.
// With VELKOR_TEST_CA_START naming a file, once that file is there it finishes the certificate
// authority wizard with a passphrase (VELKOR_TEST_CA_PASSPHRASE) on /etc/ca.
#include "cml/llcfg.h"
#include "gui/admin/ruvowidget.h"
#include "gui/editor/commitdialog.h"
#include "gui/editor/gcmlwidget.h"
#include "gui/kit/inputdialogs.h"
#include "gui/shell/startup.h"
#include "gui/transport/configlock.h"
#include "gui/wizards/certswizard.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

static void openEditor()
{
    auto *timer = new QTimer(QCoreApplication::instance());
    auto *window = new QPointer<RUVOWidget>;
    auto *step = new int(0);
    QObject::connect(timer, &QTimer::timeout, [window, step] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (box && box->isVisible()) {
                std::printf("BOX %s\n", qPrintable(box->text().replace(QLatin1Char('\n'), QStringLiteral("\\n"))));
                std::fflush(stdout);
                if (QAbstractButton *answer = box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes)
                                                                             : box->button(QMessageBox::Ok))
                    answer->click();
                else
                    box->done(QMessageBox::Ok);
                return;
            }
            if (auto *input = qobject_cast<StringInputDialog *>(w); input && input->isVisible()) {
                input->textEdit->setPlainText(QStringLiteral("committed by the signal test"));
                input->accept();
                return;
            }
            auto *dialog = qobject_cast<CommitConfigurationDialog *>(w);
            if (dialog && dialog->isVisible() && *step == 4) {
                *step = 5;
                const bool generate = qEnvironmentVariableIsSet("VELKOR_TEST_GENERATE");
                dialog->cbGenerate->setChecked(generate);
                if (generate)
                    dialog->cbApply->setChecked(false);
                // Queued: this timer fires again only once its call returned.
                QMetaObject::invokeMethod(dialog->btnCommit, "click", Qt::QueuedConnection);
                return;
            }
        }
        if (*step == 0) {
            *step = 1;
            *window = new RUVOWidget(nullptr);
            (*window)->show();
            const SSHConnectionParameters parameters(QStringLiteral("127.0.0.1"),
                                                     qEnvironmentVariable("VELKOR_TEST_APPLIANCE_PORT"), QString(),
                                                     false);
            (*window)->connectToFW(&parameters);
        } else if (*step == 1 && *window && !(*window)->systemItems(true).isEmpty() && (*window)->isRootUser()) {
            *step = 2;
            QMetaObject::invokeMethod(*window, "remoteCML", Qt::QueuedConnection, Q_ARG(QVariant, true));
        } else if (*step == 2) {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *editor = qobject_cast<GCMLWidget *>(w);
                if (editor && editor->isVisible() && editor->rootItem() && editor->locker() && editor->locker()->isLocked()
                    && QThread::currentThread()->loopLevel() == 1) {
                    *step = 3;
                    std::printf("locked\n");
                    std::fflush(stdout);
                    if (qEnvironmentVariableIsSet("VELKOR_TEST_ABORT")) {
                        const rlimit none{0, 0};
                        ::setrlimit(RLIMIT_CORE, &none);
                        ::raise(SIGABRT);
                    }
                    if (qEnvironmentVariableIsSet("VELKOR_TEST_COMMIT")) {
                        *step = 4;
                        llcfg.setModified(true);
                        QMetaObject::invokeMethod(editor->commitAction, "trigger", Qt::QueuedConnection);
                    } else if (qEnvironmentVariableIsSet("VELKOR_TEST_CA_START")) {
                        *step = 6;
                    }
                }
            }
        } else if (*step == 6 && QFile::exists(qEnvironmentVariable("VELKOR_TEST_CA_START"))) {
            *step = 7;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *editor = qobject_cast<GCMLWidget *>(w); editor && editor->isVisible()) {
                    auto *wizard = new GCMLGenCertsWizard(editor);
                    wizard->show();
                    // The files as the choosers would have given them.
                    auto *ca = qobject_cast<GCMLGenCertsCAPage *>(wizard->page(0));
                    ca->certificateSelected = ca->keySelected = true;
                    wizard->setField(QStringLiteral("directory_ca"), QStringLiteral("/etc/ca"));
                    wizard->setField(QStringLiteral("certificate_ca"), QStringLiteral("cut.pem"));
                    wizard->setField(QStringLiteral("key_ca"), QStringLiteral("cutkey.pem"));
                    const QString passphrase = qEnvironmentVariable("VELKOR_TEST_CA_PASSPHRASE");
                    wizard->setField(QStringLiteral("pw_ca"), passphrase);
                    wizard->setField(QStringLiteral("pw2_ca"), passphrase);
                    QMetaObject::invokeMethod(wizard, "buttonClicked", Qt::QueuedConnection,
                                              Q_ARG(int, int(QWizard::CustomButton2)));
                    break;
                }
        }
    });
    timer->start(20);
}

int main(int argc, char **argv)
{
    qAddPreRoutine(openEditor);
    return velkorMain(argc, argv);
}
