// The OpenVPN wizards' device number on a display: the popup of free numbers goes with its
// page, and what is typed next never reaches the page left. Focus and popups need a real
// display; display_test.sh runs this program under its own Xvfb.
#include "gui/editor/gcmlwidget.h"
#include "gui/wizards/vpnwizards.h"
#include "gui/wizards/wizardrunner.h"
#include "tests/transport/scripted_answers.h"
#include "tests/wizards/wizard_fixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QtTest>

#include <memory>

namespace {

using namespace wizard_fixture;

// The whole display, popups included, among the artefacts of the run.
bool shootDisplay(const QString &name)
{
    const QString dir = qEnvironmentVariable("VELKOR_ARTEFACTS");
    QDir().mkpath(dir);
    QCoreApplication::processEvents();
    return QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Where a key the user types goes: the open popup, else the widget with the focus.
QWidget *keyTarget()
{
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup;
    return QApplication::focusWidget();
}

}  // namespace

class TestDevicePopup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void popupGoesWithItsPage_data();
    void popupGoesWithItsPage();
};

void TestDevicePopup::initTestCase()
{
    QVERIFY2(QGuiApplication::platformName() == "xcb", qPrintable(QGuiApplication::platformName()));
    installConfigWizards();
}

void TestDevicePopup::popupGoesWithItsPage_data()
{
    QTest::addColumn<bool>("remoteAccess");
    QTest::newRow("net-to-net") << false;
    QTest::newRow("remote access") << true;
}

void TestDevicePopup::popupGoesWithItsPage()
{
    QFETCH(bool, remoteAccess);
    Session s("vpn.cml");
    QVERIFY(s.editor.opened);
    std::unique_ptr<GCMLVPNWizardBase> wizard;
    if (remoteAccess)
        wizard = std::make_unique<GCMLVPNRASWizard>(s.editor.window);
    else
        wizard = std::make_unique<GCMLVPNP2PWizard>(s.editor.window);
    QVERIFY(showWizard(*wizard));
    wizard->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(wizard.get()));
    if (remoteAccess) {
        QVERIFY(type(*wizard, "Virtual server IP address and network mask", "[10.8.0.1/24]"));
        QVERIFY(type(*wizard, "Virtual client IP address", "[10.8.0.2]"));
    } else {
        QVERIFY(type(*wizard, "Local virtual IP address with mask", "[10.1.1.1/32]"));
        QVERIFY(type(*wizard, "Remote peer's virtual IP address", "[10.1.1.2]"));
    }
    auto *page = qobject_cast<GCMLVPNVirtualPage *>(wizard->currentPage());
    QVERIFY(page && page->deviceSelect);
    QLineEdit *number = page->deviceSelect->numberEdit;
    QVERIFY(number && number->completer());
    number->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(number->hasFocus());
    // Typed over, as the user would: the free numbers are offered.
    number->selectAll();
    QTest::keyClick(number, Qt::Key_0);
    QAbstractItemView *popup = number->completer()->popup();
    QTRY_VERIFY(popup->isVisible());
    QVERIFY(shootDisplay(QStringLiteral("device-popup-%1-open").arg(remoteAccess ? "ras" : "n2n")));
    const int first = wizard->currentId();
    QTest::keyClick(keyTarget(), Qt::Key_N, Qt::AltModifier);
    QTRY_COMPARE(wizard->currentId(), first + 1);
    QVERIFY(shootDisplay(QStringLiteral("device-popup-%1-next").arg(remoteAccess ? "ras" : "n2n")));
    QVERIFY(!popup->isVisible());
    // A key typed now belongs to the page shown.
    QTest::keyClick(keyTarget(), Qt::Key_7);
    QCOMPARE(number->text(), QString("0"));
    QCOMPARE(wizard->editorValue("Device name"), QString("tun0"));
    ScriptedAnswers sure({"Yes"});
    wizard->reject();
    QCOMPARE(wizard->result(), int(QDialog::Rejected));
}

QTEST_MAIN(TestDevicePopup)
#include "test_devicepopup.moc"
